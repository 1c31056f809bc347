// make web's own server (web/serve.mjs) as a real process on a real socket,
// against a small folder of its own: what a single request must not do to
// it (a file it cannot read, a download the client leaves, a path made to
// forge the log, a link out of the folder) and what it must send (the
// headers of the pages, ranges, precompressed files).
//
//   node tests/web/server.mjs CASE
//
// ctest runs each case as web.server.CASE (tests/web/CMakeLists.txt).  Exit
// status 0 when the case passes, 77 when this machine cannot run it (said on
// stderr), 1 with what went wrong on stderr.
//
// Run as root, the server is started without the capabilities that let
// root read any file (setpriv), so that a file of mode 000 is as unreadable
// to it as to anyone else.
import {spawn, spawnSync} from 'node:child_process';
import {
  chmodSync, mkdirSync, mkdtempSync, openSync, closeSync, ftruncateSync, readdirSync, rmSync, symlinkSync,
  writeFileSync,
} from 'node:fs';
import {request} from 'node:http';
import {request as httpsRequest} from 'node:https';
import {createRequire} from 'node:module';
import {connect, createServer as createNetServer} from 'node:net';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {gunzipSync, gzipSync} from 'node:zlib';

const serveScript = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'serve.mjs');
// A watchdog only: a state that does not come fails here instead of at
// ctest's timeout.
const kWatchdogMs = 30_000;

class Failure extends Error {}
class Skip extends Error {}
function check(condition, message) {
  if (!condition)
    throw new Failure(message);
}

const scratch = mkdtempSync(join(tmpdir(), 'curves-server-'));
const site = join(scratch, 'site');
mkdirSync(site);
const servers = [];

// The server on a free port, with an address to ask and what it has
// written to standard error so far.  `shell` runs first in a shell that
// then becomes the server (a limit on descriptors).
async function startServer({shell = ''} = {}) {
  const node = [process.execPath, serveScript, site];
  let argv = shell ? ['sh', '-c', `${shell} && exec "$@"`, 'sh', ...node] : node;
  if (process.getuid() === 0)
    argv = ['setpriv', '--bounding-set', '-dac_override,-dac_read_search', ...argv];
  const child = spawn(argv[0], argv.slice(1), {env: {...process.env, PORT: '0'}, stdio: ['ignore', 'pipe', 'pipe']});
  const server = {child, err: '', exited: null};
  servers.push(server);
  child.stderr.on('data', (data) => (server.err += data));
  child.on('exit', (code, signal) => (server.exited = signal ?? code));
  server.origin = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (data) => {
      out += data;
      const match = /^curves: serving .* at (http:\/\/127\.0\.0\.1:\d+)\/\n/.exec(out);
      if (match)
        resolve(match[1]);
    });
    child.on('error', (error) => reject(new Failure(`the server cannot start: ${error.message}`)));
    child.on('exit', () => reject(new Failure(`the server ended before it listened: ${out}${server.err}`)));
  });
  server.port = Number(new URL(server.origin).port);
  return server;
}

// One request on a connection of its own: {status, headers, body}.
function get(server, path, headers = {}, method = 'GET') {
  return new Promise((resolve, reject) => {
    const req = request({host: '127.0.0.1', port: server.port, path, method, headers, agent: false}, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks)}));
      res.on('error', reject);
    });
    req.on('error', (error) => reject(new Failure(`${method} ${path}: ${error.message}${alive(server)}`)));
    req.end();
  });
}

function alive(server) {
  return server.exited === null ? '' : ` (the server has ended with ${server.exited}: ${server.err})`;
}

function descriptors(server) {
  return readdirSync(`/proc/${server.child.pid}/fd`).length;
}

// A port no one listens on now.
function freePort() {
  return new Promise((resolve) => {
    const probe = createNetServer().listen(0, '127.0.0.1', () => {
      const {port} = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Whether something accepts connections on the port: set by a look that
// has ended, for until().
const listeningPorts = new Set();
function listening(port) {
  const socket = connect(port, '127.0.0.1', () => {
    listeningPorts.add(port);
    socket.destroy();
  });
  socket.on('error', () => {});
  return listeningPorts.has(port);
}

async function until(predicate) {
  const giveUp = Date.now() + kWatchdogMs;
  while (!predicate() && Date.now() < giveUp)
    await new Promise((resolve) => setTimeout(resolve, 20));
  return predicate();
}

const cases = {
  // A file the server may not read is refused, and the server goes on
  // serving the next request.
  async unreadable() {
    writeFileSync(join(site, 'locked.txt'), 'secret\n');
    chmodSync(join(site, 'locked.txt'), 0o000);
    writeFileSync(join(site, 'open.txt'), 'hello\n');
    const server = await startServer();
    for (let n = 0; n < 3; ++n) {
      const locked = await get(server, '/locked.txt');
      check(locked.status === 500, `an unreadable file came back with status ${locked.status}`);
      check(!locked.body.includes('secret'), 'the unreadable file was sent');
      const open = await get(server, '/open.txt');
      check(open.status === 200 && open.body.toString() === 'hello\n',
            `after an unreadable file the server answers ${open.status}${alive(server)}`);
    }
    const said = 'serve: 500 /locked.txt (EACCES)\n'.repeat(3);
    check(await until(() => server.err.length >= said.length) && server.err === said,
          `the log holds ${JSON.stringify(server.err)}`);
  },

  // Downloads that the client leaves after 100 bytes give their files
  // back: with the server held to 256 descriptors, 300 of them, 25 at a
  // time, leave it as many descriptors open as before, and serving.
  async abandoned() {
    const big = openSync(join(site, 'big.bin'), 'w');
    ftruncateSync(big, 200 * 1024 * 1024);
    closeSync(big);
    writeFileSync(join(site, 'small.txt'), 'small\n');
    const server = await startServer({shell: 'ulimit -n 256'});
    check((await get(server, '/small.txt')).status === 200, 'the first request failed');
    const baseline = descriptors(server);
    const abandon = () => new Promise((resolve, reject) => {
      const socket = connect(server.port, '127.0.0.1', () => socket.write('GET /big.bin HTTP/1.1\r\nHost: x\r\n\r\n'));
      let got = 0;
      socket.on('data', (data) => {
        got += data.length;
        if (got >= 100) {
          socket.destroy();
          resolve();
        }
      });
      socket.on('error', (error) => reject(new Failure(`a download failed: ${error.message}${alive(server)}`)));
      socket.on('close', () => got < 100 && reject(new Failure(`a download ended after ${got} bytes${alive(server)}`)));
    });
    for (let batch = 0; batch < 12; ++batch)
      await Promise.all(Array.from({length: 25}, abandon));
    const back = await until(() => server.exited !== null || descriptors(server) <= baseline);
    check(server.exited === null, `the server ended${alive(server)}`);
    check(back, `the server holds ${descriptors(server)} descriptors ${kWatchdogMs / 1000} s after the last ` +
                `download was left, ${baseline} before the first`);
    check((await get(server, '/small.txt')).status === 200, `the server no longer serves${alive(server)}`);
  },

  // Each failed request is one line of the log, with every byte of its
  // path that is not printable ASCII written as \xNN.
  async log() {
    const server = await startServer();
    const paths = [
      ['/%1b%5b31mRED%0aserve:%20fake%20line', '/\\x1b[31mRED\\x0aserve: fake line'],
      ['/nul%00byte.html', '/nul\\x00byte.html'],
      ['/back%5cslash%7f%c3%a9', '/back\\x5cslash\\x7f\\xc3\\xa9'],
      ['/missing.html', '/missing.html'],
    ];
    for (const [path] of paths)
      check((await get(server, path)).status === 404, `${path} was found`);
    const expected = paths.map(([, shown]) => `serve: 404 ${shown}\n`).join('');
    check(await until(() => server.err.split('\n').length > paths.length),
          `the log holds only ${JSON.stringify(server.err)}`);
    check(server.err === expected, `the log holds ${JSON.stringify(server.err)}, not ${JSON.stringify(expected)}`);
  },

  // A link that leads out of the folder is not followed, whether it names
  // a file or a folder; one that stays inside is.
  async links() {
    writeFileSync(join(scratch, 'secret.txt'), 'secret\n');
    mkdirSync(join(scratch, 'private'));
    writeFileSync(join(scratch, 'private', 'key.txt'), 'secret\n');
    writeFileSync(join(site, 'page.txt'), 'inside\n');
    symlinkSync('../secret.txt', join(site, 'link.txt'));
    symlinkSync('../private', join(site, 'folder'));
    symlinkSync(join(scratch, 'secret.txt'), join(site, 'absolute.txt'));
    symlinkSync('page.txt', join(site, 'inside.txt'));
    const server = await startServer();
    for (const path of ['/link.txt', '/folder/key.txt', '/absolute.txt']) {
      const answer = await get(server, path);
      check(answer.status === 404 && !answer.body.includes('secret'), `${path} came back with ${answer.status}`);
    }
    const inside = await get(server, '/inside.txt');
    check(inside.status === 200 && inside.body.toString() === 'inside\n', `/inside.txt came back ${inside.status}`);
  },

  // The headers of cross-origin isolation on every answer, found or not,
  // the pages' types, and no sniffing of them.
  async headers() {
    writeFileSync(join(site, 'index.html'), '<!doctype html>\n');
    writeFileSync(join(site, 'a.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
    writeFileSync(join(site, 'a.js'), '1;\n');
    const server = await startServer();
    const types = [
      ['/', 'text/html; charset=utf-8'],
      ['/a.wasm', 'application/wasm'],
      ['/a.js', 'text/javascript; charset=utf-8'],
      ['/missing.js', 'text/plain; charset=utf-8'],
    ];
    for (const [path, type] of types)
      for (const method of ['GET', 'HEAD']) {
        const {headers} = await get(server, path, {}, method);
        const what = `${method} ${path}`;
        check(headers['content-type'] === type, `${what}: Content-Type ${headers['content-type']}`);
        check(headers['x-content-type-options'] === 'nosniff', `${what}: no X-Content-Type-Options: nosniff`);
        check(headers['cross-origin-opener-policy'] === 'same-origin', `${what}: no Cross-Origin-Opener-Policy`);
        check(headers['cross-origin-embedder-policy'] === 'require-corp', `${what}: no Cross-Origin-Embedder-Policy`);
      }
    const post = await get(server, '/', {}, 'POST');
    check(post.status === 405, `a POST came back with ${post.status}`);
  },

  // A range of the file, from the start, to the end, or past it.
  async range() {
    const bytes = Buffer.from(Array.from({length: 1000}, (_, n) => n % 251));
    writeFileSync(join(site, 'data.bin'), bytes);
    const server = await startServer();
    const ranges = [
      ['bytes=10-19', 206, 10, 20],
      ['bytes=990-', 206, 990, 1000],
      ['bytes=-5', 206, 995, 1000],
      ['bytes=0-0', 206, 0, 1],
    ];
    for (const [range, status, from, to] of ranges) {
      const answer = await get(server, '/data.bin', {Range: range});
      check(answer.status === status, `${range}: status ${answer.status}`);
      check(answer.headers['content-range'] === `bytes ${from}-${to - 1}/1000`,
            `${range}: Content-Range ${answer.headers['content-range']}`);
      check(answer.body.equals(bytes.subarray(from, to)), `${range}: ${answer.body.length} bytes, not those asked for`);
    }
    const past = await get(server, '/data.bin', {Range: 'bytes=2000-3000'});
    check(past.status === 416, `a range past the end came back with ${past.status}`);
    const whole = await get(server, '/data.bin');
    check(whole.status === 200 && whole.body.equals(bytes), 'the whole file did not come back');
    check(whole.headers['accept-ranges'] === 'bytes', `Accept-Ranges: ${whole.headers['accept-ranges']}`);
  },

  // A file with a precompressed X.gz beside it goes out compressed to a
  // browser that takes gzip, as it is to one that does not; either way the
  // answer says that it varies with Accept-Encoding.
  async gzip() {
    const script = 'console.log("a script that compresses well");\n'.repeat(100);
    writeFileSync(join(site, 'big.js'), script);
    writeFileSync(join(site, 'big.js.gz'), gzipSync(script));
    writeFileSync(join(site, 'plain.js'), script);
    const server = await startServer();
    const asks = [
      ['gzip, deflate, br', true],
      ['br;q=1.0, gzip;q=0.8', true],
      ['*', true],
      ['', false],
      ['deflate', false],
      ['gzip;q=0', false],
      [null, false],
    ];
    for (const [accept, compressed] of asks) {
      const what = accept === null ? 'no Accept-Encoding' : `Accept-Encoding: ${accept}`;
      const answer = await get(server, '/big.js', accept === null ? {} : {'Accept-Encoding': accept});
      check(answer.status === 200, `${what}: status ${answer.status}`);
      check(answer.headers['content-type'] === 'text/javascript; charset=utf-8',
            `${what}: Content-Type ${answer.headers['content-type']}`);
      check(/\baccept-encoding\b/i.test(answer.headers.vary ?? ''), `${what}: Vary: ${answer.headers.vary}`);
      check((answer.headers['content-encoding'] === 'gzip') === compressed,
            `${what}: Content-Encoding: ${answer.headers['content-encoding']}`);
      const body = compressed ? gunzipSync(answer.body) : answer.body;
      check(body.toString() === script, `${what}: the body is not the script`);
    }
    const plain = await get(server, '/plain.js', {'Accept-Encoding': 'gzip'});
    check(plain.status === 200 && plain.headers['content-encoding'] === undefined && plain.body.toString() === script,
          'a file without a .gz beside it did not come back as it is');
  },

  // A server whose standard output or error fails (a full device, a pipe
  // whose reader has gone) loses its lines and goes on serving: at start-up
  // as after a request it refuses.
  async ['lost-log']() {
    writeFileSync(join(site, 'page.txt'), 'inside\n');
    const outputs = [['closed', 'closed'], ['full', 'full'], ['closed', 'full'], ['full', 'closed']];
    for (const [out, err] of outputs) {
      const what = `standard output ${out}, standard error ${err}`;
      const port = await freePort();
      const full = openSync('/dev/full', 'w');
      const stream = (kind) => (kind === 'full' ? full : 'pipe');
      const child = spawn(process.execPath, [serveScript, site],
                          {env: {...process.env, PORT: String(port)}, stdio: ['ignore', stream(out), stream(err)]});
      closeSync(full);
      const server = {child, err: '', exited: null, port};
      servers.push(server);
      child.on('exit', (code, signal) => (server.exited = signal ?? code));
      // The reading ends go at once: each write of the server then meets a
      // closed pipe.
      child.stdout?.destroy();
      child.stderr?.destroy();
      check(await until(() => server.exited !== null || listening(port)) && server.exited === null,
            `${what}: the server ended as it started (${server.exited})`);
      for (let n = 0; n < 3; ++n) {
        const missing = await get(server, '/missing.txt');
        check(missing.status === 404, `${what}: a missing file came back with ${missing.status}`);
        const page = await get(server, '/page.txt');
        check(page.status === 200 && page.body.toString() === 'inside\n',
              `${what}: after a refusal the server answers ${page.status}${alive(server)}`);
      }
    }
  },

  // A folder inside swapped again and again, by another process while
  // requests come, for a link to a folder outside that holds a file of the
  // same name: what is sent is the file that was opened, checked once
  // open, so nothing from outside ever goes out, whenever the swap comes.
  async swapped() {
    mkdirSync(join(scratch, 'private'));
    writeFileSync(join(scratch, 'private', 'page.txt'), 'secret\n');
    mkdirSync(join(site, 'folder'));
    writeFileSync(join(site, 'folder', 'page.txt'), 'inside\n');
    const server = await startServer();
    const swapper = spawn(process.execPath, ['-e', `
      const {renameSync, symlinkSync} = require('node:fs');
      const folder = ${JSON.stringify(join(site, 'folder'))};
      symlinkSync('../private', folder + '.link');
      for (;;) {
        renameSync(folder, folder + '.real');
        renameSync(folder + '.link', folder);
        renameSync(folder, folder + '.link');
        renameSync(folder + '.real', folder);
      }`], {stdio: 'ignore'});
    servers.push({child: swapper});
    try {
      for (let round = 0; round < 50; ++round) {
        const answers = await Promise.all(Array.from({length: 10}, () => get(server, '/folder/page.txt')));
        for (const answer of answers) {
          check(!answer.body.includes('secret'), `a file outside the folder was sent (status ${answer.status})`);
          check(answer.status === 200 || answer.status === 404, `an answer came back with ${answer.status}`);
        }
      }
      check(server.exited === null, `the server ended${alive(server)}`);
    } finally {
      swapper.kill('SIGKILL');
    }
  },

  // What the command line and PORT are refused with: one line, status 1,
  // with the bytes of a folder's name that are not printable ASCII as \xNN.
  async ['command-line']() {
    const run = (args, port) => spawnSync(process.execPath, [serveScript, ...args],
                                          {env: {...process.env, PORT: port}, encoding: 'utf8', timeout: kWatchdogMs});
    const busy = await startServer();
    const refusals = [
      [[site], 'eighty', /^serve: PORT must be a port number from 0 to 65535, not "eighty"\n$/],
      [[site], '65536', /^serve: PORT must be a port number/],
      [[join(scratch, 'nowhere')], '0', /^serve: .*nowhere does not exist; run make web-build first\n$/],
      [[join(scratch, 'no\x1b[2J\rwhere\x9b')], '0',
       /^serve: .*no\\x1b\[2J\\x0dwhere\\xc2\\x9b does not exist; run make web-build first\n$/],
      [[join(site, 'file')], '0', /^serve: .*file is not a folder\n$/],
      [[site], String(busy.port), /^serve: cannot listen on 127\.0\.0\.1:\d+: .*\n$/],
    ];
    writeFileSync(join(site, 'file'), '');
    for (const [args, port, message] of refusals) {
      const result = run(args, port);
      const what = `${args.join(' ')} with PORT=${port}`;
      check(result.status === 1, `${what}: status ${result.status ?? result.signal}`);
      check(message.test(result.stderr) && result.stderr.split('\n').length === 2,
            `${what}: ${JSON.stringify(result.stderr)}`);
    }
  },

  // make web for a phone: HOST picks the address it listens on (here
  // another loopback address, so that nothing leaves the machine), with
  // TLS_CERT and TLS_KEY it speaks https, a taken port says what to do, and
  // a HOST that is no address is one line.
  async host() {
    const listen = (env) => new Promise((resolve, reject) => {
      const child = spawn(process.execPath, [serveScript, site], {env: {...process.env, PORT: '0', ...env},
                                                                   stdio: ['ignore', 'pipe', 'pipe']});
      const server = {child, exited: null};
      servers.push(server);
      let out = '', err = '';
      child.stdout.on('data', (data) => {
        out += data;
        const match = /^curves: serving .* at (https?):\/\/([0-9.]+):(\d+)\/\n/.exec(out);
        if (match)
          resolve({...server, scheme: match[1], address: match[2], port: Number(match[3])});
      });
      child.stderr.on('data', (data) => (err += data));
      child.on('exit', () => reject(new Failure(`the server ended before it listened: ${out}${err}`)));
    });
    writeFileSync(join(site, 'page.html'), '<p>a page</p>');
    const other = await listen({HOST: '127.0.0.2'});
    check(other.address === '127.0.0.2', `with HOST=127.0.0.2 the server says it serves at ${other.address}`);
    const answer = await new Promise((resolve) => {
      request({host: '127.0.0.2', port: other.port, path: '/page.html', agent: false}, (res) => {
        res.resume();
        resolve(res.statusCode);
      }).on('error', (error) => resolve(error.code)).end();
    });
    check(answer === 200, `on 127.0.0.2 the server answers ${answer}`);
    const refused = await new Promise((resolve) => {
      const socket = connect(other.port, '127.0.0.1', () => {
        socket.destroy();
        resolve('connected');
      });
      socket.on('error', (error) => resolve(error.code));
    });
    check(refused === 'ECONNREFUSED', `with HOST=127.0.0.2, 127.0.0.1 gets ${refused}`);

    const bad = spawnSync(process.execPath, [serveScript, site], {env: {...process.env, PORT: '0', HOST: 'phone'},
                                                                encoding: 'utf8', timeout: kWatchdogMs});
    check(bad.status === 1 && /^serve: HOST must be an IP address .*"phone"\n$/.test(bad.stderr),
          `HOST=phone: status ${bad.status}, ${JSON.stringify(bad.stderr)}`);
    const taken = spawnSync(process.execPath, [serveScript, site],
                            {env: {...process.env, PORT: String(other.port), HOST: '127.0.0.2'}, encoding: 'utf8',
                             timeout: kWatchdogMs});
    check(taken.status === 1 && /taken .* PORT=\d+ .*PORT=0 picks a free one/.test(taken.stderr) &&
          taken.stderr.split('\n').length === 2, `a taken port: ${JSON.stringify(taken.stderr)}`);

    const cert = join(scratch, 'cert.pem'), key = join(scratch, 'key.pem');
    const made = spawnSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert,
                                       '-days', '1', '-subj', '/CN=127.0.0.1'], {encoding: 'utf8'});
    if (made.error)
      throw new Skip('no openssl to make a certificate with');
    const secure = await listen({TLS_CERT: cert, TLS_KEY: key});
    check(secure.scheme === 'https', `with TLS_CERT and TLS_KEY the server serves ${secure.scheme}`);
    const headers = await new Promise((resolve, reject) => {
      httpsRequest({host: '127.0.0.1', port: secure.port, path: '/page.html', rejectUnauthorized: false, agent: false},
                   (res) => {
                     res.resume();
                     resolve(res.headers);
                   }).on('error', reject).end();
    });
    check(headers['cross-origin-opener-policy'] === 'same-origin', `over https: ${JSON.stringify(headers)}`);
  },
};

const caseName = process.argv[2];
let status = 0;
try {
  if (!(caseName in cases))
    throw new Failure(`no case "${caseName}"; the cases are ${Object.keys(cases).join(', ')}`);
  // The server's modules (web/package-lock.json) come with make test, not
  // with the build: a build that has them not (a package's) skips.
  for (const module of ['send', 'negotiator']) {
    try {
      createRequire(serveScript).resolve(module);
    } catch {
      throw new Skip(`the page server's module ${module} is not installed in web/node_modules ` +
                     '(make test installs it: cd web && npm ci)');
    }
  }
  if (process.getuid() === 0 &&
      spawnSync('setpriv', ['--bounding-set', '-dac_override,-dac_read_search', 'true']).status !== 0)
    throw new Skip('run as root, and setpriv cannot drop the capabilities to read any file');
  await cases[caseName]();
} catch (error) {
  status = error instanceof Skip ? 77 : 1;
  process.stderr.write(`web.server.${caseName}: ${error instanceof Skip ? 'skipped: ' : ''}` +
                       `${error instanceof Failure || error instanceof Skip ? error.message : error.stack}\n`);
} finally {
  for (const server of servers)
    server.child.kill('SIGKILL');
  rmSync(scratch, {recursive: true, force: true});
}
process.exit(status);
