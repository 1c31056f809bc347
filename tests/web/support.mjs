// What the browser tests share: make web's own server, a plain static one,
// Debian's Chromium driven by puppeteer-core (as a desktop browser and as a
// phone), the native programs on the headless display for the expected
// pixels, and a PNG reader for their snapshots and the pages' pictures.
import {spawn, spawnSync} from 'node:child_process';
import {mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {delimiter, extname, join, resolve, sep} from 'node:path';
import {inflateSync} from 'node:zlib';

// A scratch folder for the run, removed at the end.
export const scratch = mkdtempSync(join(tmpdir(), 'curves-web-'));
const cleanups = [() => rmSync(scratch, {recursive: true, force: true})];
export async function cleanUp() {
  for (const cleanup of cleanups.reverse())
    await cleanup();
}

// The processes a run started (servers, browsers).  A watchdog that gives
// up on a run kills them before it exits: one left behind keeps the test's
// output open, and ctest would wait for it for ever.
const children = [];
export function killChildren() {
  for (const child of children)
    if (child.exitCode === null && child.signalCode === null)
      child.kill('SIGKILL');
}

// Starts web/serve.mjs on a free port; resolves to its address.
export function startServer(serveScript, site, {quiet = false} = {}) {
  const child = spawn(process.execPath, [serveScript, site], {
    env: {...process.env, PORT: '0'},
    stdio: ['ignore', 'pipe', quiet ? 'ignore' : 'inherit'],
  });
  children.push(child);
  cleanups.push(() => child.kill('SIGTERM'));
  return new Promise((resolve, reject) => {
    let output = '';
    child.stdout.on('data', (data) => {
      output += data;
      const match = /(http:\/\/127\.0\.0\.1:\d+\/)/.exec(output);
      if (match)
        resolve(match[1]);
    });
    child.on('exit', (code) => reject(new Error(`the server ended with status ${code} before it listened: ${output}`)));
  });
}

// A static server as plain as they come, on 127.0.0.1: the files of `site`
// with their types, and no other header (no isolation).  Resolves to its
// address; `stopped` (when given) gets a function that stops it.
export async function startPlainServer(site, stopped = null) {
  const root = resolve(site);
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
                 '.svg': 'image/svg+xml', '.png': 'image/png', '.json': 'application/json'};
  const server = createServer((request, response) => {
    const file = join(root, decodeURIComponent(new URL(request.url, 'http://host').pathname));
    try {
      if (!file.startsWith(root + sep))
        throw new Error('outside');
      const bytes = readFileSync(file);
      response.writeHead(200, {'Content-Type': types[extname(file)] ?? 'application/octet-stream'});
      response.end(bytes);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const stop = () => new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();
  });
  cleanups.push(() => server.listening && stop());
  if (stopped)
    stopped.stop = stop;
  return `http://127.0.0.1:${server.address().port}/`;
}

// Chromium as Debian installs it: CURVES_CHROMIUM, or chromium on the PATH.
function findChromium() {
  if (process.env.CURVES_CHROMIUM)
    return process.env.CURVES_CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter))
    for (const name of ['chromium', 'chromium-browser'])
      if (spawnSync('test', ['-x', join(dir, name)]).status === 0)
        return join(dir, name);
  throw new Error('no chromium on the PATH (make test installs Debian\'s; CURVES_CHROMIUM names another)');
}

// A headless Chromium with a profile of its own; it reaches nothing but
// what the pages ask for.
// `args` are more of Chromium's switches.
export async function launchBrowser(modules, {args: more = []} = {}) {
  const puppeteer = createRequire(join(modules, 'package.json'))('puppeteer-core');
  const profile = join(scratch, `profile-${cleanups.length}`);
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', `--user-data-dir=${profile}`, ...more];
  if (process.getuid && process.getuid() === 0)
    args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(), headless: true, pipe: true, args, userDataDir: profile,
    defaultViewport: {width: 1024, height: 768}, protocolTimeout: 900_000,
  });
  if (browser.process())
    children.push(browser.process());
  cleanups.push(() => browser.close());
  return browser;
}

// A phone held upright: 390 x 844 CSS pixels, three device pixels each,
// a touch screen and a mobile browser's layout.
export const phone = {
  viewport: {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
             'Chrome/124.0 Mobile Safari/537.36',
};

// Opens a page and records every address it asks for.
// Unless `quiet`, what the page logs goes to stderr.  `device` (`phone`)
// is emulated from the start.
export async function openPage(browser, url, {quiet = false, device = null} = {}) {
  const page = await browser.newPage();
  if (device)
    await page.emulate(device);
  const asked = [];
  page.on('request', (request) => asked.push(request.url()));
  if (!quiet) {
    page.on('console', (message) => message.text() && process.stderr.write(`page: ${message.text()}\n`));
    page.on('pageerror', (error) => process.stderr.write(`page error: ${error.message}\n`));
  }
  await page.goto(url, {waitUntil: 'load'});
  page.asked = asked;
  return page;
}

// Every address the page and its workers loaded, from the page's own count.
export async function loadedAddresses(page) {
  const loaded = await page.evaluate(() => performance.getEntriesByType('resource').map((entry) => entry.name));
  return [...new Set([...page.asked, ...loaded])];
}

// Runs a native program on the headless display with `commands`, and reads
// the snapshot that the script's last command writes.
export function headlessSnapshot(bin, program, commands) {
  const png = join(scratch, `${program}-${cleanups.length}-${Date.now()}.png`);
  const script = join(scratch, `${program}.script`);
  writeFileSync(script, [...commands, 'wait idle 600', `snapshot ${png}`, 'close', ''].join('\n'));
  const run = spawnSync(join(bin, program), [], {
    env: {...process.env, CURVES_DISPLAY: 'headless', CURVES_SCRIPT: script},
    encoding: 'utf8',
    timeout: 900_000,
  });
  if (run.status !== 0)
    throw new Error(`${program} on the headless display ended with ${run.status ?? run.signal}: ${run.stderr}`);
  return readPng(readFileSync(png));
}

// An 8-bit RGB or RGBA PNG without interlacing, as the kit writes them:
// {width, height, rgb} with three bytes a pixel.
export function readPng(bytes) {
  if (bytes.subarray(0, 8).toString('latin1') !== '\x89PNG\r\n\x1a\n')
    throw new Error('not a PNG');
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.subarray(at + 4, at + 8).toString('latin1');
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      channels = {2: 3, 6: 4}[colour];
      if (depth !== 8 || !channels || interlace !== 0)
        throw new Error(`a PNG of depth ${depth}, colour type ${colour}, interlace ${interlace}`);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      rows[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let n = 0; n < width * height; ++n)
    rows.copy(rgb, n * 3, n * channels, n * channels + 3);
  return {width, height, rgb};
}

// The view's pixels as the page shows them: {width, height, rgb}, or an
// error when a pixel is not opaque.
export async function viewPixels(page) {
  const {width, height, rgba} = await page.$eval('#view', (canvas) => {
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return {width: canvas.width, height: canvas.height, rgba: Array.from(data)};
  });
  const rgb = Buffer.alloc(width * height * 3);
  for (let n = 0; n < width * height; ++n) {
    if (rgba[n * 4 + 3] !== 255)
      throw new Error(`the view's pixel (${n % width}, ${Math.floor(n / width)}) is not opaque`);
    rgb[n * 3] = rgba[n * 4];
    rgb[n * 3 + 1] = rgba[n * 4 + 1];
    rgb[n * 3 + 2] = rgba[n * 4 + 2];
  }
  return {width, height, rgb};
}

// Nothing when the two images are the same, else what differs.
export function compareImages(shown, expected) {
  if (shown.width !== expected.width || shown.height !== expected.height)
    return `the view is ${shown.width} x ${shown.height}, the headless snapshot ${expected.width} x ${expected.height}`;
  let count = 0, first = -1;
  for (let n = 0; n < shown.width * shown.height; ++n)
    if (shown.rgb.compare(expected.rgb, n * 3, n * 3 + 3, n * 3, n * 3 + 3) !== 0) {
      if (first < 0)
        first = n;
      ++count;
    }
  if (count === 0)
    return '';
  const x = first % shown.width, y = Math.floor(first / shown.width);
  const hex = (image) => image.rgb.subarray(first * 3, first * 3 + 3).toString('hex');
  return `${count} pixels differ from the headless snapshot, the first at (${x}, ${y}): ` +
         `#${hex(shown)} on the page, #${hex(expected)} headless`;
}

// The page's CSS pixels per view pixel, from the view's sizes.
export async function viewScale(page) {
  return page.$eval('#view', (canvas) => canvas.getBoundingClientRect().width / canvas.width);
}

// Page coordinates of the view's pixel (x, y): the middle of that pixel,
// or `at` of the way across it.
export async function viewPoint(page, x, y, at = 0.5) {
  const box = await page.$eval('#view', (canvas) => {
    const r = canvas.getBoundingClientRect();
    return {left: r.left, top: r.top, scale: r.width / canvas.width};
  });
  return [box.left + (x + at) * box.scale, box.top + (y + at) * box.scale];
}

// The files the browser downloads from now on go to a folder of their own;
// resolves to a function that waits for the next download and returns its
// bytes.
export async function catchDownloads(browser) {
  const folder = join(scratch, `downloads-${cleanups.length}`);
  mkdirSync(folder, {recursive: true});
  const session = await browser.target().createCDPSession();
  const started = new Map();  // guid: the name the page gave it
  const finished = [];
  let waiting = null;
  session.on('Browser.downloadWillBegin', (event) => started.set(event.guid, event.suggestedFilename));
  session.on('Browser.downloadProgress', (event) => {
    if (event.state !== 'completed' && event.state !== 'canceled')
      return;
    finished.push(event);
    if (waiting)
      waiting();
  });
  await session.send('Browser.setDownloadBehavior', {behavior: 'allowAndName', downloadPath: folder,
                                                      eventsEnabled: true});
  return async () => {
    while (finished.length === 0)
      await new Promise((resolve) => { waiting = resolve; });
    const event = finished.shift();
    if (event.state !== 'completed')
      throw new Error('a download was cancelled');
    return {name: started.get(event.guid), bytes: readFileSync(join(folder, event.guid))};
  };
}
