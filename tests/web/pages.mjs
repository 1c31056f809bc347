// The pages of build/web in Debian's Chromium, against make web's own
// server (web/serve.mjs); the pixels they must show come from the native
// programs on the headless display, run with the same input.
//
//   node tests/web/pages.mjs CASE SITE BIN MODULES
//
// SITE is build/web, BIN the native build's bin/ (curve-sweep, curve-dots,
// curve-lines), MODULES the folder where npm installed puppeteer-core from
// tests/web/package-lock.json.  CASE
// is one of the names in `cases` below; ctest runs each as web.CASE
// (tests/web/CMakeLists.txt).  Exit status 0 when the case passes, 1 with
// what went wrong on stderr.
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {createServer} from 'node:http';
import {readFileSync} from 'node:fs';

import {
  cleanUp, compareImages, headlessSnapshot, launchBrowser, loadedAddresses, openPage, startServer, viewPixels,
  viewPoint,
} from './support.mjs';

const [caseName, site, bin, modules] = process.argv.slice(2).map((arg, n) => (n > 0 ? resolve(arg) : arg));
const serveScript = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'serve.mjs');
// A watchdog only: a hang fails here instead of at ctest's timeout.
const kWatchdogSeconds = 600;

class Failure extends Error {}
function check(condition, message) {
  if (!condition)
    throw new Failure(message);
}

async function waitFor(page, predicate, what) {
  try {
    await page.waitForFunction(predicate, {timeout: kWatchdogSeconds * 1000, polling: 'raf'});
  } catch (error) {
    throw new Failure(`${what}: ${error.message}`);
  }
}

// A program's page, open and with its window shown.
async function open(browser, origin, program) {
  const page = await openPage(browser, `${origin}${program}.html`);
  await waitFor(page, () => window.curves.ready || window.curves.exitStatus !== null, `${program} shows its window`);
  check(await page.evaluate(() => window.curves.exitStatus) === null, `${program} ended before its window was shown`);
  return page;
}

async function press(page, x, y) {
  await page.mouse.move(...await viewPoint(page, x, y));
  await page.mouse.down();
}
async function release(page, x, y) {
  await page.mouse.move(...await viewPoint(page, x, y));
  await page.mouse.up();
}
async function click(page, x, y) {
  await press(page, x, y);
  await release(page, x, y);
}

async function expectView(page, bin, program, commands) {
  await page.evaluate(() => window.curves.idle());
  const difference = compareImages(await viewPixels(page), headlessSnapshot(bin, program, commands));
  check(difference === '', `${program} after ${commands.join('; ')}: ${difference}`);
}

async function expectOnlyOwnServer(page, origin) {
  const foreign = (await loadedAddresses(page)).filter((url) => !url.startsWith(origin));
  check(foreign.length === 0, `the page loaded from other addresses: ${foreign.join(', ')}`);
}

// The close box ends the program with status 0, and the page says so.
async function expectClosed(page, program) {
  await page.click('#close');
  await waitFor(page, () => window.curves.exitStatus !== null, `${program} ends after its close box`);
  check(await page.evaluate(() => window.curves.exitStatus) === 0, `${program} did not end with status 0`);
  const said = await page.$eval('#status', (e) => e.textContent);
  check(said.includes('ended') && said.includes('status 0'), `the page says "${said}" once ${program} has ended`);
  // Once the program has ended, idle() has nothing to wait for.
  await page.evaluate(() => window.curves.idle());
}

// Each program: its title, a figure from a real press (curve-lines: a press
// and a release elsewhere), pixel for pixel the headless display's, and the
// close box.
const figures = {
  'curve-sweep': {title: 'Vell', input: [['click', 87, 41]]},
  'curve-dots': {title: 'Vell 2', input: [['click', 30, 45]]},
  'curve-lines': {title: 'Vell 2.1', input: [['press', 5, 4], ['release', 120, 33]]},
};

function programCase(program) {
  const {title, input} = figures[program];
  return async (browser, origin) => {
    const page = await open(browser, origin, program);
    check(await page.$eval('#title', (e) => e.textContent) === title, `the title of ${program} is not "${title}"`);
    const size = await page.$eval('#view', (c) => [c.width, c.height, c.clientWidth, c.clientHeight]);
    check(size.join() === '151,151,151,151', `the view of ${program} is ${size} (pixels, then CSS pixels)`);
    for (const [what, x, y] of input)
      await {click, press, release}[what](page, x, y);
    await expectView(page, bin, program, input.map(([what, x, y]) => `${what} ${x} ${y}`));
    await expectClosed(page, program);
    await expectOnlyOwnServer(page, origin);
  };
}

const cases = {
  'curve-sweep': programCase('curve-sweep'),
  'curve-dots': programCase('curve-dots'),
  'curve-lines': programCase('curve-lines'),

  // A second press while a figure of curve-dots is under way: the speed
  // control holds the figure after a first press, the step button lets 2000
  // of its dots through, and a second press comes before full speed again.
  'second-press': async (browser, origin) => {
    const page = await open(browser, origin, 'curve-dots');
    await page.select('#speed', 'paused');
    await click(page, 30, 45);
    await page.$eval('#steps', (e) => { e.value = '2000'; });
    await page.click('#step');
    await click(page, 120, 30);
    await page.select('#speed', '0');
    await expectView(page, bin, 'curve-dots',
                     ['step 0', 'click 30 45', 'step 2000', 'click 120 30', 'rate 0']);
  },

  // Dragging the lower right corner draws an outline and resizes the window
  // when the button comes up; the view follows, and a figure then spans the
  // new extents.
  'resize': async (browser, origin) => {
    const page = await open(browser, origin, 'curve-sweep');
    const corner = await page.$eval('.corner', (e) => {
      const r = e.getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    });
    await page.mouse.move(...corner);
    await page.mouse.down();
    await page.mouse.move(corner[0] + 60, corner[1] + 30, {steps: 3});
    await page.mouse.move(corner[0] + 100, corner[1] + 50, {steps: 3});
    const during = await page.evaluate(() => {
      const outline = document.querySelector('.outline');
      return [document.querySelector('#view').width, outline ? outline.offsetWidth : 0];
    });
    check(during[0] === 151 && during[1] >= 251, `while dragging, the view is ${during[0]} wide and the outline ${during[1]}`);
    await page.mouse.up();
    await page.evaluate(() => window.curves.idle());
    const size = await page.$eval('#view', (c) => [c.width, c.height, c.clientWidth, c.clientHeight]);
    check(size.join() === '251,201,251,201', `after the drag the view is ${size} (pixels, then CSS pixels)`);
    await click(page, 240, 190);
    await expectView(page, bin, 'curve-sweep', ['resize 250 200', 'click 240 190']);
  },

  // Served without the two headers, a page says in one line what the server
  // must send, and starts nothing.
  'isolation': async (browser) => {
    const server = createServer((request, response) => {
      const file = join(site, new URL(request.url, 'http://host').pathname);
      try {
        response.end(readFileSync(file));
      } catch {
        response.writeHead(404).end();
      }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const origin = `http://127.0.0.1:${server.address().port}/`;
    try {
      const page = await openPage(browser, `${origin}curve-dots.html`);
      const said = await page.$eval('#status', (e) => e.textContent);
      check(said.includes('Cross-Origin-Opener-Policy: same-origin') &&
            said.includes('Cross-Origin-Embedder-Policy: require-corp') && !said.includes('\n'),
            `without isolation the page says "${said}"`);
      check(await page.evaluate(() => window.curves.ready === false && window.curves.exitStatus === null),
            'without isolation the page reports a program');
      const loaded = await loadedAddresses(page);
      check(!loaded.some((url) => url.endsWith('.wasm') || url.endsWith('curve-dots.js')),
            `without isolation the page loaded ${loaded.join(', ')}`);
    } finally {
      server.close();
    }
  },
};

async function main() {
  const run = cases[caseName];
  if (!run || !site || !bin || !modules) {
    process.stderr.write(`usage: node pages.mjs ${Object.keys(cases).join('|')} SITE BIN MODULES\n`);
    return 2;
  }
  const watchdog = setTimeout(() => {
    process.stderr.write(`web.${caseName}: still running after ${kWatchdogSeconds} s\n`);
    process.exit(1);
  }, kWatchdogSeconds * 1000);
  try {
    const origin = await startServer(serveScript, site);
    const browser = await launchBrowser(modules);
    await run(browser, origin);
    return 0;
  } catch (error) {
    process.stderr.write(`web.${caseName}: ${error instanceof Failure ? error.message : error.stack}\n`);
    return 1;
  } finally {
    clearTimeout(watchdog);
    await cleanUp();
  }
}

process.exitCode = await main();
