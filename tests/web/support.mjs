// What the browser tests share: make web's own server, Debian's Chromium
// driven by puppeteer-core, the native programs on the headless display for
// the expected pixels, and a PNG reader for their snapshots.
import {spawn, spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {delimiter, join} from 'node:path';
import {inflateSync} from 'node:zlib';

// A scratch folder for the run, removed at the end.
export const scratch = mkdtempSync(join(tmpdir(), 'curves-web-'));
const cleanups = [() => rmSync(scratch, {recursive: true, force: true})];
export async function cleanUp() {
  for (const cleanup of cleanups.reverse())
    await cleanup();
}

// Starts web/serve.mjs on a free port; resolves to its address.
export function startServer(serveScript, site, {quiet = false} = {}) {
  const child = spawn(process.execPath, [serveScript, site], {
    env: {...process.env, PORT: '0'},
    stdio: ['ignore', 'pipe', quiet ? 'ignore' : 'inherit'],
  });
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
export async function launchBrowser(modules) {
  const puppeteer = createRequire(join(modules, 'package.json'))('puppeteer-core');
  const profile = join(scratch, 'profile');
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0)
    args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(), headless: true, pipe: true, args, userDataDir: profile,
    defaultViewport: {width: 1024, height: 768}, protocolTimeout: 900_000,
  });
  cleanups.push(() => browser.close());
  return browser;
}

// Opens a page and records every address it asks for.
// Unless `quiet`, what the page logs goes to stderr.
export async function openPage(browser, url, {quiet = false} = {}) {
  const page = await browser.newPage();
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

// Page coordinates of the view's pixel (x, y): the middle of that pixel.
export async function viewPoint(page, x, y) {
  const box = await page.$eval('#view', (canvas) => {
    const r = canvas.getBoundingClientRect();
    return {left: r.left, top: r.top};
  });
  return [box.left + x + 0.5, box.top + y + 0.5];
}
