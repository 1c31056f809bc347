// Serves a folder of static files on 127.0.0.1 with the two headers that
// make the pages cross-origin isolated, which the programs' threads need:
//
//   node web/serve.mjs [FOLDER]     FOLDER defaults to build/web
//
// PORT sets the port (8000; 0 picks a free one).  Prints the address once
// it listens, then one line per request that fails.  Only GET and HEAD of
// files inside FOLDER are served.  Exit status 1 with one line on stderr
// when the folder or the port cannot be used.
import {createServer} from 'node:http';
import {createReadStream, statSync} from 'node:fs';
import {extname, join, resolve, sep} from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
};

function fail(message) {
  process.stderr.write(`serve: ${message}\n`);
  process.exit(1);
}

const root = resolve(process.argv[2] ?? 'build/web');
const portText = process.env.PORT ?? '8000';
const port = Number(portText);
if (!/^\d+$/.test(portText) || port > 65535)
  fail(`PORT must be a port number from 0 to 65535, not "${portText}"`);
try {
  if (!statSync(root).isDirectory())
    fail(`${root} is not a folder`);
} catch {
  fail(`${root} does not exist; run make web-build first`);
}

const server = createServer((request, response) => {
  const headers = {
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
    'Cross-Origin-Resource-Policy': 'same-origin',
    'Cache-Control': 'no-cache',
  };
  const refuse = (code, text) => {
    response.writeHead(code, {...headers, 'Content-Type': 'text/plain; charset=utf-8'});
    response.end(request.method === 'HEAD' ? undefined : `${text}\n`);
  };
  if (request.method !== 'GET' && request.method !== 'HEAD')
    return refuse(405, 'only GET and HEAD');
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, 'http://host').pathname);
  } catch {
    return refuse(400, 'bad address');
  }
  if (path.endsWith('/'))
    path += 'index.html';
  const file = join(root, path);
  if (file !== root && !file.startsWith(root + sep))
    return refuse(404, 'not found');
  let stat;
  try {
    stat = statSync(file);
  } catch {
    stat = null;
  }
  if (!stat || !stat.isFile()) {
    process.stderr.write(`serve: 404 ${path}\n`);
    return refuse(404, 'not found');
  }
  response.writeHead(200, {
    ...headers,
    'Content-Type': types[extname(file)] ?? 'application/octet-stream',
    'Content-Length': stat.size,
  });
  if (request.method === 'HEAD')
    return response.end();
  createReadStream(file).pipe(response);
});

server.on('error', (error) => fail(`cannot listen on 127.0.0.1:${port}: ${error.message}`));
server.listen(port, '127.0.0.1', () => {
  process.stdout.write(`curves: serving ${root} at http://127.0.0.1:${server.address().port}/\n`);
});
for (const signal of ['SIGINT', 'SIGTERM'])
  process.on(signal, () => server.close(() => process.exit(0)) && setTimeout(() => process.exit(0), 500).unref());
