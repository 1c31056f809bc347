// Serves a folder of static files on 127.0.0.1 with the two headers that
// make the pages cross-origin isolated, which the programs' threads need:
//
//   node web/serve.mjs [FOLDER]     FOLDER defaults to build/web
//
// PORT sets the port (8000; 0 picks a free one).  HOST sets the address it
// listens on (127.0.0.1; 0.0.0.0 or :: for every address of the machine, so
// that a phone on the same network can open the pages); TLS_CERT and
// TLS_KEY, files in PEM, make it https, which a browser on another machine
// needs to run the programs.  Prints the address once
// it listens, then one line per request that fails, its path with every
// byte that is not printable ASCII (and the backslash) written as \xNN.
// Only GET and HEAD of regular files inside FOLDER are served: a symbolic
// link is followed only as far as it stays inside, and what is sent is the
// file that was opened, checked once open, so that a link or a name swapped
// in between the look and the opening sends nothing from outside.  A log
// line that cannot be written (standard error full or a closed pipe) is
// lost, and the server goes on.  A file with a
// precompressed FILE.gz beside it goes out as that, with
// Content-Encoding: gzip, to a client that takes gzip.  Exit status 1 with
// one line on stderr when the folder, the port or the modules cannot be
// used.
//
// The sending itself is `send` (the file sender of serve-static and
// express.static), pinned by web/package-lock.json and installed into
// web/node_modules by the Makefile: it answers ranges and conditional
// requests, gives every file back when its download ends or is abandoned,
// and reports a file that cannot be opened instead of throwing.
import {createServer} from 'node:http';
import {createServer as createSecureServer} from 'node:https';
import {readFileSync} from 'node:fs';
import {isIP} from 'node:net';
import {networkInterfaces} from 'node:os';
import {constants, promises as fs, realpathSync, statSync} from 'node:fs';
import {extname, join, resolve, sep} from 'node:path';

// What the server says goes to its standard output and error as well as
// they take it: a stream that fails (a full disk, a pipe nobody reads) is
// not the server's end.
for (const stream of [process.stdout, process.stderr])
  stream.on('error', () => {});
function say(stream, line) {
  try {
    stream.write(line);
  } catch {
    // Lost, as the stream's own errors are.
  }
}

// Text for the log: printable ASCII as it is, every other byte of its UTF-8
// and the backslash as \xNN, so that no request can write a control byte or
// a line of its own to the terminal.
function printable(text) {
  let out = '';
  for (const byte of Buffer.from(text, 'utf8'))
    out += byte >= 0x20 && byte < 0x7f && byte !== 0x5c ? String.fromCharCode(byte)
                                                         : `\\x${byte.toString(16).padStart(2, '0')}`;
  return out;
}

function fail(message) {
  say(process.stderr, `serve: ${printable(message)}\n`);
  process.exit(1);
}

let send, Negotiator;
try {
  send = (await import('send')).default;
  Negotiator = (await import('negotiator')).default;
} catch (error) {
  fail(`its modules are missing (${error.code ?? error.message}); make web installs them into web/node_modules`);
}

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.gz': 'application/gzip',
};

// Every answer carries these, a refusal too.
const common = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cross-Origin-Resource-Policy': 'same-origin',
  'X-Content-Type-Options': 'nosniff',
  'Cache-Control': 'no-cache',
};

const root = resolve(process.argv[2] ?? 'build/web');
const portText = process.env.PORT ?? '8000';
const port = Number(portText);
if (!/^\d+$/.test(portText) || port > 65535)
  fail(`PORT must be a port number from 0 to 65535, not "${portText}"`);
const host = process.env.HOST || '127.0.0.1';
if (!isIP(host))
  fail(`HOST must be an IP address to listen on (127.0.0.1, or 0.0.0.0 for every address), not "${printable(host)}"`);
let tls = null;
if (process.env.TLS_CERT || process.env.TLS_KEY) {
  if (!process.env.TLS_CERT || !process.env.TLS_KEY)
    fail('TLS_CERT and TLS_KEY go together: the certificate and its key, files in PEM');
  try {
    tls = {cert: readFileSync(process.env.TLS_CERT), key: readFileSync(process.env.TLS_KEY)};
  } catch (error) {
    fail(`cannot read ${printable(error.path ?? process.env.TLS_CERT)}: ${error.code ?? error.message}`);
  }
}
let realRoot;
try {
  if (!statSync(root).isDirectory())
    fail(`${root} is not a folder`);
  realRoot = realpathSync(root);
} catch {
  fail(`${root} does not exist; run make web-build first`);
}

// The regular file that `file` names, opened: {handle, real}, with `real`
// its path with every link resolved, or null when there is none or it lies
// outside the folder.  What is checked is the file the descriptor holds
// (its path as the kernel knows it, and its type), not the name before it
// was opened, which another process could have swapped for a link out of
// the folder meanwhile.  The look at the name first only keeps the server
// from opening what it would refuse anyway (a pipe, a device); it opens
// without waiting and never makes a terminal its own.
async function openInside(file) {
  try {
    const named = realpathSync(file);
    if (!named.startsWith(realRoot + sep) || !statSync(named).isFile())
      return null;
  } catch {
    return null;
  }
  let handle;
  try {
    handle = await fs.open(file, constants.O_RDONLY | constants.O_NONBLOCK | constants.O_NOCTTY);
  } catch (error) {
    // Gone between the look and the opening: not found; anything else (a
    // file that cannot be read) is told as send would tell it.
    return error.code === 'ENOENT' ? null : {error};
  }
  try {
    const real = await fs.readlink(`/proc/self/fd/${handle.fd}`);
    if (real.startsWith(realRoot + sep) && (await handle.stat()).isFile())
      return {handle, real};
  } catch {
    // Refused below, as a file outside is.
  }
  await handle.close();
  return null;
}

const server = (tls ? (handler) => createSecureServer(tls, handler) : createServer)(async (request, response) => {
  let shown = request.url;
  const refuse = (status, text, reason = '', headers = {}) => {
    say(process.stderr, `serve: ${status} ${printable(shown)}${reason ? ` (${reason})` : ''}\n`);
    if (response.headersSent)
      return response.destroy();
    for (const name of response.getHeaderNames())
      response.removeHeader(name);
    response.writeHead(status, {...common, ...headers, 'Content-Type': 'text/plain; charset=utf-8'});
    response.end(request.method === 'HEAD' ? undefined : `${text}\n`);
  };
  try {
    await answer(request, response, refuse, (text) => (shown = text));
  } catch (error) {
    // Whatever goes wrong with one request is that request's alone.
    refuse(500, 'cannot send the file', error.code ?? error.message);
  }
});

async function answer(request, response, refuse, show) {
  if (request.method !== 'GET' && request.method !== 'HEAD')
    return refuse(405, 'only GET and HEAD', '', {Allow: 'GET, HEAD'});
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, 'http://host').pathname);
  } catch {
    return refuse(400, 'bad address');
  }
  show(path);
  if (path.endsWith('/'))
    path += 'index.html';
  const file = join(root, path);
  const plain = file.startsWith(root + sep) ? await openInside(file) : null;
  if (plain === null)
    return refuse(404, 'not found');
  if (plain.error)
    return refuse(500, 'cannot send the file', plain.error.code ?? plain.error.message);

  for (const [name, value] of Object.entries(common))
    response.setHeader(name, value);
  response.setHeader('Content-Type', types[extname(plain.real)] ?? 'application/octet-stream');
  let chosen = plain;
  const compressed = await openInside(file + '.gz');
  if (compressed?.handle) {
    response.setHeader('Vary', 'Accept-Encoding');
    if (new Negotiator(request).encoding(['gzip', 'identity']) === 'gzip') {
      chosen = compressed;
      response.setHeader('Content-Encoding', 'gzip');
    }
  }
  for (const opened of [plain, compressed])
    if (opened?.handle && opened !== chosen)
      await opened.handle.close();
  // send() reads the open file through its own name in /proc, which stays
  // that file whatever happens to the names in the folder; the file is
  // given back once the answer ends, sent or abandoned.  A file that cannot
  // be read is refused here; so is a range past its end.
  response.on('close', () => chosen.handle.close().catch(() => {}));
  send(request, `/${chosen.handle.fd}`,
       {root: '/proc/self/fd', dotfiles: 'allow', index: false, redirect: false, cacheControl: false})
    .on('error', (error) => refuse(error.status ?? 500, error.status === 404 ? 'not found' : 'cannot send the file',
                                   error.status === 404 ? '' : error.code ?? error.message, error.headers))
    .pipe(response);
}

// Where the pages are, for this machine and, when the server listens on
// every address, for another on the network.
const scheme = tls ? 'https' : 'http';
const url = (address, port) => `${scheme}://${address.includes(':') ? `[${address}]` : address}:${port}/`;
function sayWhere(port) {
  const everywhere = host === '0.0.0.0' || host === '::';
  const here = everywhere ? '127.0.0.1' : host;
  say(process.stdout, `curves: serving ${printable(root)} at ${url(here, port)}\n`);
  if (!everywhere)
    return;
  const addresses = Object.values(networkInterfaces()).flat()
    .filter((a) => !a.internal && (a.family === 'IPv4' || host === '::') && !a.address.startsWith('fe80:'))
    .map((a) => url(a.address, port));
  say(process.stdout, addresses.length
    ? `curves: from another machine on this network: ${addresses.join(', ')}\n`
    : 'curves: this machine has no address on a network for another machine to use\n');
  if (!tls)
    say(process.stdout, 'curves: a browser on another machine runs the programs only over https (TLS_CERT and ' +
                        `TLS_KEY) or on its own localhost (a phone by USB: adb reverse tcp:${port} tcp:${port}, then ` +
                        `http://localhost:${port}/ on the phone)\n`);
}

// Before the server listens, an error ends it; after, it is told and the
// server goes on (a descriptor limit reached by many clients at once).
server.on('error', (error) => fail(error.code === 'EADDRINUSE'
  ? `cannot listen on ${host}:${port}: the port is taken (another make web, or another server, is on it): stop ` +
    `that one, or choose another port: make web PORT=${port === 8000 ? 8001 : 8000} (PORT=0 picks a free one)`
  : `cannot listen on ${host}:${port}: ${error.message}`));
server.listen(port, host, () => {
  server.removeAllListeners('error');
  server.on('error', (error) => say(process.stderr, `serve: ${printable(error.message)}\n`));
  sayWhere(server.address().port);
});
for (const signal of ['SIGINT', 'SIGTERM'])
  process.on(signal, () => server.close(() => process.exit(0)) && setTimeout(() => process.exit(0), 500).unref());
