// Serves a folder of static files on 127.0.0.1 with the two headers that
// make the pages cross-origin isolated, which the programs' threads need:
//
//   node web/serve.mjs [FOLDER]     FOLDER defaults to build/web
//
// PORT sets the port (8000; 0 picks a free one).  Prints the address once
// it listens, then one line per request that fails, its path with every
// byte that is not printable ASCII (and the backslash) written as \xNN.
// Only GET and HEAD of regular files inside FOLDER are served: a symbolic
// link is followed only as far as it stays inside.  A file with a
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
import {realpathSync, statSync} from 'node:fs';
import {extname, join, relative, resolve, sep} from 'node:path';

function fail(message) {
  process.stderr.write(`serve: ${message}\n`);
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
let realRoot;
try {
  if (!statSync(root).isDirectory())
    fail(`${root} is not a folder`);
  realRoot = realpathSync(root);
} catch {
  fail(`${root} does not exist; run make web-build first`);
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

// The regular file that `file` names, as a path relative to the folder with
// every link resolved; null when there is none or it lies outside.
function lookUp(file) {
  try {
    const real = realpathSync(file);
    if (!real.startsWith(realRoot + sep) || !statSync(real).isFile())
      return null;
    return relative(realRoot, real);
  } catch {
    return null;
  }
}

// A relative path as the address send() expects, each part encoded.
const address = (path) => '/' + path.split(sep).map(encodeURIComponent).join('/');

const server = createServer((request, response) => {
  let shown = request.url;
  const refuse = (status, text, reason = '', headers = {}) => {
    process.stderr.write(`serve: ${status} ${printable(shown)}${reason ? ` (${reason})` : ''}\n`);
    if (response.headersSent)
      return response.destroy();
    for (const name of response.getHeaderNames())
      response.removeHeader(name);
    response.writeHead(status, {...common, ...headers, 'Content-Type': 'text/plain; charset=utf-8'});
    response.end(request.method === 'HEAD' ? undefined : `${text}\n`);
  };
  if (request.method !== 'GET' && request.method !== 'HEAD')
    return refuse(405, 'only GET and HEAD', '', {Allow: 'GET, HEAD'});
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, 'http://host').pathname);
  } catch {
    return refuse(400, 'bad address');
  }
  shown = path;
  if (path.endsWith('/'))
    path += 'index.html';
  const file = join(root, path);
  const plain = file.startsWith(root + sep) ? lookUp(file) : null;
  if (plain === null)
    return refuse(404, 'not found');

  for (const [name, value] of Object.entries(common))
    response.setHeader(name, value);
  response.setHeader('Content-Type', types[extname(plain)] ?? 'application/octet-stream');
  let chosen = plain;
  const compressed = lookUp(file + '.gz');
  if (compressed !== null) {
    response.setHeader('Vary', 'Accept-Encoding');
    if (new Negotiator(request).encoding(['gzip', 'identity']) === 'gzip') {
      chosen = compressed;
      response.setHeader('Content-Encoding', 'gzip');
    }
  }
  // A file that cannot be read, or that went between the look and the
  // opening, is refused here; so is a range past its end.
  send(request, address(chosen), {root: realRoot, dotfiles: 'allow', index: false, redirect: false, cacheControl: false})
    .on('error', (error) => refuse(error.status ?? 500, error.status === 404 ? 'not found' : 'cannot send the file',
                                   error.status === 404 ? '' : error.code ?? error.message, error.headers))
    .pipe(response);
});

// Before the server listens, an error ends it; after, it is told and the
// server goes on (a descriptor limit reached by many clients at once).
server.on('error', (error) => fail(`cannot listen on 127.0.0.1:${port}: ${error.message}`));
server.listen(port, '127.0.0.1', () => {
  server.removeAllListeners('error');
  server.on('error', (error) => process.stderr.write(`serve: ${printable(error.message)}\n`));
  process.stdout.write(`curves: serving ${root} at http://127.0.0.1:${server.address().port}/\n`);
});
for (const signal of ['SIGINT', 'SIGTERM'])
  process.on(signal, () => server.close(() => process.exit(0)) && setTimeout(() => process.exit(0), 500).unref());
