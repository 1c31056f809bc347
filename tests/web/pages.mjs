// The pages of build/web in Debian's Chromium, against make web's own
// server (web/serve.mjs), a plain static server and the files themselves,
// as a desktop browser and as a phone; the pixels they must show come from
// the native programs on the headless display, run with the same input.
//
//   node tests/web/pages.mjs CASE SITE BIN MODULES
//
// SITE is build/web, BIN the native build's bin/ (curve-sweep, curve-dots,
// curve-lines), MODULES the folder where npm installed puppeteer-core from
// tests/web/package-lock.json.  CASE
// is one of the names in `cases` below; ctest runs each as web.CASE
// (tests/web/CMakeLists.txt).  Exit status 0 when the case passes, 1 with
// what went wrong on stderr.
import {existsSync, readdirSync, readFileSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {gunzipSync} from 'node:zlib';

import {
  catchDownloads, cleanUp, compareImages, headlessSnapshot, killChildren, launchBrowser, loadedAddresses, openPage, phone,
  readPng, startPlainServer, startServer, viewPixels, viewPoint, viewScale,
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

async function waitFor(page, predicate, what, ...args) {
  try {
    await page.waitForFunction(predicate, {timeout: kWatchdogSeconds * 1000, polling: 'raf'}, ...args);
  } catch (error) {
    throw new Failure(`${what}: ${error.message}`);
  }
}

// As waitFor, on a page that may load again meanwhile (a page that reloads
// itself, or moves to another process, as a page with another
// Cross-Origin-Opener-Policy does).
async function waitAcrossLoads(page, predicate, what) {
  const until = Date.now() + kWatchdogSeconds * 1000;
  for (;;) {
    try {
      await page.mainFrame().waitForFunction(predicate, {timeout: Math.max(1, until - Date.now()), polling: 'raf'});
      return;
    } catch (error) {
      if (Date.now() >= until || !/detached|destroyed|navigat|Target closed/i.test(error.message))
        throw new Failure(`${what}: ${error.message}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

// A program's page, open and with its window shown; `query` is the
// address's (`?press=5,4`), `device` one to emulate (`phone`).
async function open(browser, origin, program, {query = '', device = null} = {}) {
  const page = await openPage(browser, `${origin}${program}.html${query}`, {device});
  await shown(page, program);
  return page;
}
async function shown(page, program) {
  await waitAcrossLoads(page, () => window.curves && (window.curves.ready || window.curves.exitStatus !== null),
                        `${program} shows its window`);
  check(await page.evaluate(() => window.curves.exitStatus) === null, `${program} ended before its window was shown`);
}
const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const visible = (page, selector) => page.$eval(selector, (e) => !e.hidden && e.getClientRects().length > 0);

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

// A finger: a tap at the view's pixel (x, y), `at` of the way across it,
// and a drag from one pixel to another through a few points between.
async function tap(page, x, y, at = 0.5) {
  await page.touchscreen.tap(...await viewPoint(page, x, y, at));
}
async function drag(page, [x0, y0], [x1, y1], at = 0.5) {
  const [ax, ay] = await viewPoint(page, x0, y0, at);
  const [bx, by] = await viewPoint(page, x1, y1, at);
  await fingerDrag(page, [ax, ay], [bx, by]);
}
async function fingerDrag(page, [ax, ay], [bx, by]) {
  await page.touchscreen.touchStart(ax, ay);
  for (let n = 1; n <= 4; ++n)
    await page.touchscreen.touchMove(ax + (bx - ax) * n / 4, ay + (by - ay) * n / 4);
  await page.touchscreen.touchEnd();
}
const centre = (page, selector) => page.$eval(selector, (e) => {
  const r = e.getBoundingClientRect();
  return [r.left + r.width / 2, r.top + r.height / 2];
});

async function expectView(page, bin, program, commands) {
  await page.evaluate(() => window.curves.idle());
  const difference = compareImages(await viewPixels(page), headlessSnapshot(bin, program, commands));
  check(difference === '', `${program} after ${commands.join('; ')}: ${difference}`);
}

// The same for a view of any size: its pixels come out of the page as a
// PNG of the canvas, far less to carry than the array of a large one.
async function expectLargeView(page, program, commands) {
  await page.evaluate(() => window.curves.idle());
  const url = await page.$eval('#view', (canvas) => canvas.toDataURL('image/png'));
  const shownPixels = readPng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
  const difference = compareImages(shownPixels, headlessSnapshot(bin, program, commands));
  check(difference === '', `${program} after ${commands.join('; ')}: ${difference}`);
}

async function expectOnlyOwnServer(page, origin) {
  const foreign = (await loadedAddresses(page)).filter((url) => !url.startsWith(origin));
  check(foreign.length === 0, `the page loaded from other addresses: ${foreign.join(', ')}`);
}

// On curve-dots: the speed control holds the figure of a first press, the
// step button lets 2000 of its dots through, and a second press comes before
// full speed again; resolves to the same as the headless display's commands.
async function pressStepPress(page) {
  await page.select('#speed', 'paused');
  await click(page, 30, 45);
  await page.$eval('#steps', (e) => { e.value = '2000'; });
  await page.click('#step');
  await click(page, 120, 30);
  await page.select('#speed', '0');
  return ['step 0', 'click 30 45', 'step 2000', 'click 120 30', 'rate 0'];
}

// The page's link ends with `query` and, opened anew (as `device`), draws
// what `commands` draw on the headless display; resolves to the link.
async function expectLinkDraws(browser, page, query, commands, {device = null} = {}) {
  await page.evaluate(() => window.curves.idle());
  const link = await page.$eval('#share', (a) => a.href);
  check(link.endsWith(query), `the link is ${link}, not ...${query}`);
  const again = await openPage(browser, link, {device});
  await shown(again, new URL(link).pathname.split('/').pop().replace('.html', ''));
  check(!await visible(again, '#message'), `the link says "${await text(again, '#message')}"`);
  await expectView(again, bin, new URL(link).pathname.split('/').pop().replace('.html', ''), commands);
  await again.close();
  return link;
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
  // A case for each program of cmake/Programs.cmake, which ctest runs
  // (tests/web/CMakeLists.txt): one without its figure above fails.
  ...Object.fromEntries(Object.keys(figures).map((program) => [program, programCase(program)])),

  // A second press while a figure of curve-dots is under way: the speed
  // control holds the figure after a first press, the step button lets 2000
  // of its dots through, and a second press comes before full speed again.
  'second-press': async (browser, origin) => {
    const page = await open(browser, origin, 'curve-dots');
    await expectView(page, bin, 'curve-dots', await pressStepPress(page));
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

  // Where no isolation can be had (plain http to another host: no service
  // worker either), the page says in one wrapped line how to serve it,
  // disables its controls and loads no program.
  'isolation': async () => {
    const origin = (await startPlainServer(site)).replace('127.0.0.1', 'curves.test');
    const browser = await launchBrowser(modules, {args: ['--host-resolver-rules=MAP curves.test 127.0.0.1']});
    const page = await openPage(browser, `${origin}curve-dots.html`);
    await expectNotRun(page, 'without isolation', ['Cross-Origin-Opener-Policy: same-origin',
                                                   'Cross-Origin-Embedder-Policy: require-corp', 'https']);
  },

  // Opened from a file, the page says how to serve it, and runs nothing.
  'file': async (browser) => {
    const page = await openPage(browser, pathToFileURL(join(site, 'curve-lines.html')).href);
    await expectNotRun(page, 'from a file', ['make web', 'static']);
  },

  // A static server that sends no isolation headers: the page isolates
  // itself with its service worker (the first visit reloads once), then
  // draws what the headless display draws.
  'static-host': async (browser) => {
    const origin = await startPlainServer(site);
    const page = await open(browser, origin, 'curve-dots');
    check(await page.evaluate(() => window.crossOriginIsolated), 'the page on a plain server is not isolated');
    await click(page, 30, 45);
    await expectView(page, bin, 'curve-dots', ['click 30 45']);
    // Reached from the list of programs, a page needs no reload.
    const index = await openPage(browser, `${origin}index.html`);
    await Promise.all([index.waitForNavigation(), index.click('a[href="curve-lines.html"]')]);
    await shown(index, 'curve-lines');
    await click(index, 3, 2);
    await expectView(index, bin, 'curve-lines', ['click 3 2']);
  },

  // A phone: the page is as wide as the screen, the view is scaled by a
  // whole number to fill most of it, and fingers draw.  Taps near the close
  // box draw and close nothing; a drag in curve-lines presses where it
  // starts and releases where it ends; the corner resizes by finger.  Each
  // lands on the view pixel under the finger, at its start or half across
  // it (the browser puts a finger on a whole CSS pixel).
  'phone': async (browser, origin) => {
    const index = await openPage(browser, `${origin}index.html`, {device: phone});
    const indexWidth = await index.evaluate(() => document.documentElement.scrollWidth);
    check(indexWidth <= 390, `on a phone the list of programs is ${indexWidth} CSS pixels wide`);

    const lines = await open(browser, origin, 'curve-lines', {device: phone});
    const layout = await lines.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      view: document.querySelector('#view').getBoundingClientRect().width,
      pixels: document.querySelector('#view').width,
    }));
    check(layout.page <= 390 && layout.view >= 300 && layout.view % layout.pixels === 0,
          `on a 390-wide phone the page is ${layout.page} wide and the view of ${layout.pixels} pixels ${layout.view}`);
    const taps = [[3, 2, 0.5], [5, 4, 0], [10, 10, 0.5], [20, 5, 0]];
    const commands = [];
    for (const [x, y, at] of taps) {
      await tap(lines, x, y, at);
      await lines.evaluate(() => window.curves.idle());
      check(await lines.evaluate(() => window.curves.exitStatus) === null, `a tap at (${x}, ${y}) closed curve-lines`);
      commands.push(`click ${x} ${y}`, 'wait idle');
    }
    await expectView(lines, bin, 'curve-lines', commands);
    await drag(lines, [5, 4], [120, 33]);
    commands.push('press 5 4', 'release 120 33');
    await expectView(lines, bin, 'curve-lines', commands);

    const sweep = await open(browser, origin, 'curve-sweep', {device: phone});
    const scale = await viewScale(sweep);
    const [cx, cy] = await centre(sweep, '.corner');
    await fingerDrag(sweep, [cx, cy], [cx + 15 * scale, cy + 20 * scale]);
    await sweep.evaluate(() => window.curves.idle());
    const size = await sweep.$eval('#view', (c) => [c.width, c.height]);
    check(size.join() === '166,171', `after a finger drags the corner the view is ${size}`);
    await tap(sweep, 160, 165);
    await expectView(sweep, bin, 'curve-sweep', ['resize 165 170', 'click 160 165']);
  },

  // The page says what was pressed, and its link draws the same figure
  // anew; an address with a figure, a size and a rate draws it at that size.
  'share-link': async (browser, origin) => {
    const page = await open(browser, origin, 'curve-lines');
    await press(page, 5, 4);
    await release(page, 120, 33);
    const input = ['press 5 4', 'release 120 33'];
    await expectView(page, bin, 'curve-lines', input);
    const said = await text(page, '#last');
    check(said.includes('(5, 4)') && said.includes('(120, 33)'), `after a drag the page says "${said}"`);
    const link = await page.$eval('#share', (a) => a.href);
    check(link === `${origin}curve-lines.html?press=5,4&release=120,33`, `the share link is ${link}`);
    const again = await openPage(browser, link);
    await shown(again, 'curve-lines');
    await expectView(again, bin, 'curve-lines', input);

    const sized = await open(browser, origin, 'curve-sweep', {query: '?press=190,170&size=200,180&rate=1000000'});
    await expectView(sized, bin, 'curve-sweep', ['rate 1000000', 'resize 199 179', 'click 190 170']);
    const status = await text(sized, '#status');
    check(status.includes('1,000,000 messages a second'), `at ?rate=1000000 the page says "${status}"`);
    const sizedLink = await sized.$eval('#share', (a) => a.href);
    check(sizedLink.endsWith('curve-sweep.html?press=190,170&size=200,180&rate=1000000'),
          `the share link of a resized view is ${sizedLink}`);
  },

  // A zoomed view: whole page pixels per view pixel, a press lands on the
  // pixel under it, and Save PNG is the view at one pixel per view pixel,
  // the headless display's snapshot.
  'save-png': async (browser, origin) => {
    const downloaded = await catchDownloads(browser);
    const page = await open(browser, origin, 'curve-dots', {query: '?zoom=3'});
    const shownAt = await page.$eval('#view', (c) => [c.width, c.getBoundingClientRect().width]);
    check(shownAt.join() === '151,453', `at ?zoom=3 the view of ${shownAt[0]} pixels is ${shownAt[1]} wide`);
    await press(page, 30, 45);
    await page.mouse.up();
    await expectView(page, bin, 'curve-dots', ['click 30 45']);
    await page.select('#zoom', '2');
    await click(page, 120, 30);
    const input = ['click 30 45', 'wait idle', 'click 120 30'];
    await expectView(page, bin, 'curve-dots', input);
    await page.click('#save');
    const {name, bytes} = await downloaded();
    check(name === 'curve-dots-120-30.png', `the picture is called ${name}`);
    const difference = compareImages(readPng(bytes), headlessSnapshot(bin, 'curve-dots', input));
    check(difference === '', `the saved picture: ${difference}`);
  },

  // Save animation: from the click, the page records the figure the press
  // then draws until it ends, and downloads a lossless animated WebP named
  // after the figure, which the browser's own decoder (ImageDecoder) reads:
  // its first frame the white view, its last the figure as the headless
  // display draws it for the same press, every frame opaque and shown
  // longer than 10 ms.  As a phone too, by touch.
  'save-animation': async (browser, origin) => {
    for (const device of [null, phone]) {
      const downloaded = await catchDownloads(browser);
      const page = await open(browser, origin, 'curve-dots', {device});
      const label = () => text(page, '#record');
      check(await label() === 'Save animation', `the button says "${await label()}"`);
      if (device) {
        await page.tap('#record');
        await tap(page, 30, 40);
      } else {
        await page.click('#record');
        await click(page, 30, 40);
      }
      const {name, bytes} = await downloaded();
      check(name === 'curve-dots-30-40.webp', `the animation is called ${name}`);
      const decoded = await page.evaluate(async (base64) => {
        const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const decoder = new ImageDecoder({data, type: 'image/webp'});
        await decoder.tracks.ready;
        await decoder.completed;
        const count = decoder.tracks.selectedTrack.frameCount;
        const frames = [];
        let shortest = Infinity;
        for (let index = 0; index < count; ++index) {
          const {image} = await decoder.decode({frameIndex: index});
          shortest = Math.min(shortest, image.duration / 1000);
          if (index === 0 || index === count - 1) {
            const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
            const context = canvas.getContext('2d');
            context.drawImage(image, 0, 0);
            frames.push({width: canvas.width, height: canvas.height,
                         rgba: Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data)});
          }
          image.close();
        }
        return {count, shortest, frames};
      }, bytes.toString('base64'));
      check(decoded.count >= 2, `the animation has ${decoded.count} frames`);
      check(decoded.shortest > 10, `a frame of the animation lasts ${decoded.shortest} ms`);
      const [first, last] = decoded.frames.map(({width, height, rgba}) => {
        const rgb = Buffer.alloc(width * height * 3);
        for (let n = 0; n < width * height; ++n) {
          check(rgba[n * 4 + 3] === 255, `a frame's pixel (${n % width}, ${Math.floor(n / width)}) is not opaque`);
          rgba.slice(n * 4, n * 4 + 3).forEach((v, c) => { rgb[n * 3 + c] = v; });
        }
        return {width, height, rgb};
      });
      check(first.rgb.every((v) => v === 255), 'the first frame is not the white view');
      const difference = compareImages(last, headlessSnapshot(bin, 'curve-dots', ['click 30 40']));
      check(difference === '', `the last frame: ${difference}`);
      await waitFor(page, () => document.querySelector('#record').textContent === 'Save animation',
                    'the button says Save animation again');
    }
  },

  // The close box, then "run again" without a reload, at the size and pace
  // of the run before; a reload keeps both too.
  'run-again': async (browser, origin) => {
    const page = await open(browser, origin, 'curve-sweep');
    const [cx, cy] = await centre(page, '.corner');
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(cx + 50, cy + 20, {steps: 3});
    await page.mouse.up();
    await page.select('#speed', '100000');
    await expectClosed(page, 'curve-sweep');
    check(await visible(page, '#again'), 'no "run again" once the program has ended');
    await page.click('#again');
    await shown(page, 'curve-sweep');
    await page.evaluate(() => window.curves.idle());
    const size = await page.$eval('#view', (c) => [c.width, c.height]);
    check(size.join() === '201,171', `run again, the view is ${size}`);
    await click(page, 190, 160);
    await expectView(page, bin, 'curve-sweep', ['resize 200 170', 'click 190 160']);
    await expectClosed(page, 'curve-sweep');

    await page.reload();
    await shown(page, 'curve-sweep');
    await page.evaluate(() => window.curves.idle());
    const kept = await page.evaluate(() => [document.querySelector('#speed').value,
                                            document.querySelector('#status').textContent,
                                            document.querySelector('#view').width]);
    check(kept[0] === '100000' && kept[1].includes('100,000 messages a second') && kept[2] === 201,
          `after a reload the speed is ${kept[0]}, the status "${kept[1]}" and the view ${kept[2]} wide`);
  },

  // Bad values in the address: one message that names the value, nothing
  // drawn, nothing of it in the document as markup; and a step of a count
  // that is not a whole number of 1 or more.
  'bad-input': async (browser, origin) => {
    const addresses = [
      ['curve-lines', 'press=abc', 'press'],
      ['curve-lines', 'press=151,3', 'press'],
      ['curve-lines', 'press=3', 'press'],
      ['curve-lines', 'press=-1,2', 'press'],
      ['curve-lines', 'press=1.5.0,2', 'press'],
      ['curve-lines', 'press=1.2345,2', 'press'],
      ['curve-lines', 'press=3,2&release=4,1e3', 'release'],
      ['curve-lines', 'press=3,2&release=4', 'release'],
      ['curve-lines', 'release=3,2', 'release'],
      ['curve-dots', 'press=5,4&rate=-5', 'rate'],
      ['curve-dots', 'press=5,4&rate=fast', 'rate'],
      ['curve-dots', 'press=5,4&zoom=0', 'zoom'],
      ['curve-dots', 'press=5,4&zoom=2.5', 'zoom'],
      ['curve-sweep', 'press=190,170&size=0,180', 'size'],
      ['curve-sweep', 'press=5,4&press=6,6', 'press'],
      ['curve-sweep', 'press=%3Cimg%20src%3Dx%20onerror%3D%22window.pwned%3D1%22%3E,1', 'press'],
      ['curve-sweep', 'input=press:5,4;press:151,3', 'item 2'],
      ['curve-sweep', 'input=press:5,4;jump:3,3', 'item 2'],
      ['curve-sweep', 'input=release:5,4', 'item 1'],
      ['curve-dots', 'input=messages:5;press:5,4', 'item 1'],
      ['curve-dots', 'input=press:5,4;messages:-1', 'item 2'],
      ['curve-dots', 'input=size:200,180;press:190,170;size:0,3', 'item 3'],
      ['curve-lines', 'press=5,4&input=press:5,4', 'input'],
    ];
    const white = headlessSnapshot(bin, 'curve-sweep', []);
    for (const [program, query, name] of addresses) {
      const page = await open(browser, origin, program, {query: `?${query}`});
      await page.evaluate(() => window.curves.idle());
      const said = await text(page, '#message');
      check(await visible(page, '#message') && said.includes(name), `at ?${query} the page says "${said}"`);
      const difference = compareImages(await viewPixels(page), white);
      check(difference === '', `at ?${query} the view is not blank: ${difference}`);
      check(await page.evaluate(() => !document.querySelector('img') && window.pwned === undefined),
            `at ?${query} the address reached the document`);
      await page.close();
    }

    const page = await open(browser, origin, 'curve-dots');
    await page.select('#speed', 'paused');
    await click(page, 30, 45);
    for (const count of ['', '0', '2.5', 'abc', '1e3', '-4']) {
      await page.$eval('#steps', (e, value) => { e.value = value; }, count);
      await page.click('#step');
      const said = await text(page, '#message');
      check(await visible(page, '#message') && said.includes('whole number'), `a step of "${count}" says "${said}"`);
    }
    // None of them let a message through: the first figure has exactly the
    // dots of the one good step when the second press comes.
    await page.$eval('#steps', (e) => { e.value = '1000'; });
    await page.click('#step');
    check(!await visible(page, '#message'), 'the message stays after a good step');
    await click(page, 120, 30);
    await page.select('#speed', '0');
    await expectView(page, bin, 'curve-dots', ['step 0', 'click 30 45', 'step 1000', 'click 120 30', 'rate 0']);
  },

  // The keys of the desktop's window on the focused view: - + 0 pace the
  // program as its status says, from no limit to 1,048,576 and by halves
  // down to 1/64 a second; 1 to 5 choose the speed menu's speeds (and the
  // menu shows them), 6 none; Escape is the close box.
  'keys': async (browser, origin) => {
    const page = await open(browser, origin, 'curve-dots');
    const paceIs = async (words, what) => {
      const said = await text(page, '#status');
      check(said.includes(words), `after ${what} the status says "${said}"`);
    };
    await paceIs('ready at full speed', 'opening');
    await page.focus('#view');
    const steps = [['-', '1,048,576 messages a second'], ['-', '524,288 messages a second'],
                   ['+', '1,048,576 messages a second'], ['=', '2,097,152 messages a second'],
                   ['0', 'full speed'], ['+', 'full speed'], ['3', '10,000 messages a second', '10000'],
                   ['6', '10,000 messages a second', '10000'], ['5', '1,000 messages a second', '1000'],
                   ['1', '1,000,000 messages a second', '1000000'], ['0', 'full speed', '0']];
    for (const [key, words, menu] of steps) {
      await page.keyboard.press(key);
      await paceIs(words, `the key ${key}`);
      if (menu !== undefined) {
        const shown = await page.$eval('#speed', (e) => e.value);
        check(shown === menu, `after the key ${key} the speed menu shows ${shown}`);
      }
    }
    for (let n = 0; n < 28; ++n)
      await page.keyboard.press('-');
    await paceIs('0.015625 messages a second', '28 presses of -');
    check(await page.$eval('#speed', (e) => e.value) === String(1 / 64), 'the speed control does not follow the keys');
    // At 1/64 a second a figure barely starts: whatever the machine, a
    // second gives it a dot or two, not thousands.
    await click(page, 30, 45);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const {rgb} = await viewPixels(page);
    let drawn = 0;
    for (let n = 0; n < rgb.length; n += 3)
      drawn += rgb[n] !== 255 || rgb[n + 1] !== 255 || rgb[n + 2] !== 255 ? 1 : 0;
    check(drawn <= 4, `at 1/64 a second ${drawn} pixels were drawn in a second`);
    await page.focus('#view');
    await page.keyboard.press('0');
    await expectView(page, bin, 'curve-dots', ['click 30 45']);
    await page.select('#speed', 'paused');
    await paceIs('paused', 'choosing paused');
    await page.focus('#view');
    await page.keyboard.press('Escape');
    await waitFor(page, () => window.curves.exitStatus !== null, 'curve-dots ends after Escape');
    check(await page.evaluate(() => window.curves.exitStatus) === 0, 'Escape did not end curve-dots with status 0');
  },

  // Every size the page takes draws, large views too (a canvas of 2 MiB or
  // more drew nothing, for ever): from the address, by the corner, and at
  // the size kept from the last visit.
  'big-view': async (browser, origin) => {
    for (const [w, h] of [[1024, 512], [725, 725], [4096, 4096]]) {
      const page = await open(browser, origin, 'curve-sweep', {query: `?press=5,4&size=${w},${h}`});
      await expectLargeView(page, 'curve-sweep', [`resize ${w - 1} ${h - 1}`, 'click 5 4']);
      await expectClosed(page, 'curve-sweep');
      await page.close();
    }
    const page = await open(browser, origin, 'curve-sweep');
    await page.setViewport({width: 1500, height: 1500});
    const [cx, cy] = await centre(page, '.corner');
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(cx + 1086, cy + 1086, {steps: 5});
    await page.mouse.up();
    await page.evaluate(() => window.curves.idle());
    const size = await page.$eval('#view', (c) => [c.width, c.height]);
    check(size.join() === '1237,1237', `after the corner's drag the view is ${size}`);
    await click(page, 600, 600);
    await expectLargeView(page, 'curve-sweep', ['resize 1236 1236', 'click 600 600']);
    // A visit without a figure in the address (a reload now draws the
    // address bar's figure again).
    await page.goto(`${origin}curve-sweep.html`);
    await shown(page, 'curve-sweep');
    await click(page, 100, 100);
    await expectLargeView(page, 'curve-sweep', ['resize 1236 1236', 'click 100 100']);
    await expectClosed(page, 'curve-sweep');
  },

  // What the page keeps between visits never spoils one: a kept speed or
  // size that the page would not take is dropped, and the page opens as on
  // a first visit, at full speed and the program's size; one it takes is
  // used and kept.
  'stored': async (browser, origin) => {
    const page = await open(browser, origin, 'curve-dots');
    const keep = (key, value) => page.evaluate((k, v) => localStorage.setItem(`curves.curve-dots.${k}`, v), key, value);
    const kept = (key) => page.evaluate((k) => localStorage.getItem(`curves.curve-dots.${k}`), key);
    const visit = async () => {
      await page.reload();
      await shown(page, 'curve-dots');
      await page.evaluate(() => window.curves.idle());
      return [await text(page, '#status'), (await page.$eval('#view', (c) => [c.width, c.height])).join()];
    };
    const speeds = [['Infinity', null], ['9'.repeat(400), null], ['1e-400', null], ['-5', null], ['abc', null],
                    ['1073741825', null], ['', null], ['0.015625', '0.015625 messages a second'],
                    ['1073741824', '1,073,741,824 messages a second'], ['paused', 'paused']];
    for (const [value, words] of speeds) {
      await keep('speed', value);
      const [said] = await visit();
      check(said.includes(words ?? 'full speed'), `with a kept speed of "${value.slice(0, 20)}" the page says "${said}"`);
      check(await kept('speed') === (words ? value : null), `a kept speed of "${value.slice(0, 20)}" is still kept`);
    }
    await keep('speed', '0');
    for (const [value, taken] of [['0,5', false], ['4097,10', false], ['abc', false], ['10', false], ['1,2,3', false],
                                  ['300,200', true]]) {
      await keep('size', value);
      const [, size] = await visit();
      check(size === (taken ? value : '151,151'), `with a kept size of "${value}" the view is ${size}`);
      check(await kept('size') === (taken ? value : null), `a kept size of "${value}" is still kept`);
    }
  },

  // A rate is read as the kit reads CURVES_RATE and the script's `rate`,
  // with the same range: a rate the address gives that the page takes, the
  // program takes too (the page hands it on as CURVES_RATE), and one it
  // refuses, the kit refuses.  The keys stop at the range's end, and the
  // share link written there reads back.
  'rates': async (browser, origin) => {
    const taken = [['1e-46', '1e-46'], ['4.9e-324', '5e-324'], ['1073741824', '1,073,741,824'], ['2.5', '2.5'],
                   ['1.5e3', '1,500']];
    for (const [value, words] of taken) {
      const page = await open(browser, origin, 'curve-dots', {query: `?rate=${value}`});
      const said = await text(page, '#status');
      check(said.includes(`at ${words} messages a second`), `at ?rate=${value} the page says "${said}"`);
      check(!(await visible(page, '#message')), `at ?rate=${value} the page says "${await text(page, '#message')}"`);
      check(await page.evaluate(() => window.curves.exitStatus) === null, `at ?rate=${value} the program has ended`);
      await page.close();
    }
    for (const value of ['1073741825', '1e10', '1e-400', '.5', '5.', '-5', 'Infinity', '1e999', '9'.repeat(400), '0x10',
                         '%2B5']) {
      const page = await open(browser, origin, 'curve-dots', {query: `?press=5,4&rate=${value}`});
      const said = await text(page, '#message');
      check(said.includes('rate must be a number of messages a second from 0 to 1073741824'),
            `at ?rate=${value.slice(0, 20)} the page says "${said}"`);
      await page.close();
    }
    // From a rate slower than the keys go, - is past the end of their range.
    const slow = await open(browser, origin, 'curve-dots', {query: '?rate=1e-46'});
    await slow.focus('#view');
    await slow.keyboard.press('-');
    const slowSaid = await text(slow, '#status');
    check(slowSaid.includes('at 1e-46 messages a second'), `at ?rate=1e-46, after - the page says "${slowSaid}"`);
    await slow.close();
    const page = await open(browser, origin, 'curve-sweep');
    await page.focus('#view');
    await page.keyboard.press('-');
    for (let n = 0; n < 12; ++n)
      await page.keyboard.press('+');
    const said = await text(page, '#status');
    check(said.includes('at 1,073,741,824 messages a second'), `after twelve + the page says "${said}"`);
    await click(page, 87, 41);
    await page.evaluate(() => window.curves.idle());
    const link = await page.$eval('#share', (a) => a.href);
    check(link.endsWith('curve-sweep.html?press=87,41&rate=1073741824'), `the share link is ${link}`);
    const again = await openPage(browser, link);
    await shown(again, 'curve-sweep');
    const againSaid = await text(again, '#status');
    check(againSaid.includes('at 1,073,741,824 messages a second'), `the share link's page says "${againSaid}"`);
    await expectView(again, bin, 'curve-sweep', ['rate 1073741824', 'click 87 41']);
  },

  // Watching a figure grow: before any press the status says the page is
  // ready and at what pace; the speed menu offers speeds at which the
  // growth itself can be seen, each saying what it shows; while a figure
  // runs the status says how far it has got and how long it has to go,
  // and when it ends, that it has (curve-sweep too, whose figure is drawn
  // at once).
  'watch': async (browser, origin) => {
    const page = await open(browser, origin, 'curve-dots');
    const first = await text(page, '#status');
    check(first.includes('ready at full speed') && !first.includes('running'),
          `before any press the status says "${first}"`);
    const options = await page.$$eval('#speed option', (all) => all.map((o) => [o.value, o.textContent]));
    const watchable = options.filter(([value, words]) => Number(value) > 0 && Number(value) <= 10000 &&
                                                         /shape in [0-9.]+ s/.test(words));
    check(watchable.length >= 2, `the speed menu offers ${JSON.stringify(options)}`);
    await page.select('#speed', '3000');
    const says = await text(page, '#pace-says');
    check(says.includes('shape in 12 s') && says.includes('58 min 38 s'), `at 3,000 a second the page says "${says}"`);
    await click(page, 30, 45);
    await waitFor(page, () => /drawing at 3,000 messages a second: [0-9.]+ s so far, [0-9]+ % of the figure, about .* to go/
      .test(document.querySelector('#status').textContent), 'the status tells how far the figure has got');
    await page.select('#speed', '0');
    await waitFor(page, () => document.querySelector('#status').textContent.includes('has finished its figure'),
                  'the status says the figure has ended');
    await expectView(page, bin, 'curve-dots', ['click 30 45']);

    const sweep = await open(browser, origin, 'curve-sweep');
    await click(sweep, 87, 41);
    await waitFor(sweep, () => document.querySelector('#status').textContent.includes('has finished its figure'),
                  'curve-sweep says its figure has ended');
  },

  // A drag of curve-lines that ends outside the view, by mouse and by a
  // finger sliding past the edge of a phone's view: the page draws what
  // the headless display draws for a release there, and its link draws it
  // again.
  'drag-outside': async (browser, origin) => {
    const page = await open(browser, origin, 'curve-lines');
    await press(page, 100, 100);
    await release(page, 161, -20);
    const input = ['press 100 100', 'release 161 -20'];
    await expectView(page, bin, 'curve-lines', input);
    await expectLinkDraws(browser, page, '?press=100,100&release=161,-20', input);

    const touch = await open(browser, origin, 'curve-lines', {device: phone});
    await drag(touch, [20, 30], [155, 60]);
    const drawn = ['press 20 30', 'release 155 60'];
    await expectView(touch, bin, 'curve-lines', drawn);
    await expectLinkDraws(browser, touch, '?press=20,30&release=155,60', drawn, {device: phone});
  },

  // Figures that pile up: two presses of curve-sweep show both figures, and
  // so do the page's link, the address bar (a reload draws them again)
  // and the link's zoom; a figure of curve-dots held and stepped under a
  // second press keeps its count of messages in the link, and so does one
  // of curve-lines, in the link and the address bar from the step on,
  // while a drag over it is not yet let go, and with a step during that
  // drag, and a link that holds its figure keeps its count in the address
  // bar once replayed.  A press while a figure runs at a rate, at a count
  // the page cannot know, is said.
  'history': async (browser, origin) => {
    const page = await open(browser, origin, 'curve-sweep');
    await click(page, 5, 4);
    await page.evaluate(() => window.curves.idle());
    await click(page, 87, 41);
    const input = ['click 5 4', 'wait idle', 'click 87 41'];
    await expectView(page, bin, 'curve-sweep', input);
    const link = await expectLinkDraws(browser, page, '?input=press:5,4;press:87,41', input);
    const address = await page.evaluate(() => location.href);
    check(address === link, `the address bar says ${address}, the link ${link}`);
    await page.reload();
    await shown(page, 'curve-sweep');
    await expectView(page, bin, 'curve-sweep', input);
    await page.select('#zoom', '3');
    const zoomed = await expectLinkDraws(browser, page, '?input=press:5,4;press:87,41&zoom=3', input);
    const other = await openPage(browser, zoomed);
    await shown(other, 'curve-sweep');
    check(await viewScale(other) === 3, `the link ${zoomed} shows the view at ${await viewScale(other)}`);

    const dots = await open(browser, origin, 'curve-dots');
    const stepped = await pressStepPress(dots);
    await expectView(dots, bin, 'curve-dots', stepped);
    await expectLinkDraws(browser, dots, '?input=press:30,45;messages:2000;press:120,30', stepped);
    check(!await visible(dots, '#inexact'), 'an exact history is said to be cut short');

    const lines = await open(browser, origin, 'curve-lines');
    await lines.select('#speed', 'paused');
    await click(lines, 5, 4);
    await lines.$eval('#steps', (e) => { e.value = '2000'; });
    await lines.click('#step');
    const counted = '?input=press:5,4;release:5,4;messages:2000';
    const links = () => lines.evaluate(() => [document.querySelector('#share').href, location.href]);
    // The next drag by the keys (the crosshair starts at the view's
    // middle), with a step while it is held.
    for (const when of ['after the step', 'while the next drag is held']) {
      if (when !== 'after the step') {
        await lines.focus('#view');
        await lines.keyboard.press('Enter');
        await lines.keyboard.press('Enter');
      }
      const [shared, address] = await links();
      check(shared.endsWith(counted) && address === shared, `${when} the link is ${shared}, the address ${address}`);
    }
    await lines.$eval('#steps', (e) => { e.value = '500'; });
    await lines.click('#step');
    await lines.focus('#view');
    await lines.keyboard.press('ArrowDown');
    await lines.keyboard.press('Enter');
    await lines.select('#speed', '0');
    await expectLinkDraws(browser, lines, '?input=press:5,4;release:5,4;messages:2500;press:75,75;release:75,76',
                          ['step 0', 'press 5 4', 'release 5 4', 'step 2000', 'press 75 75', 'step 500',
                           'release 75 76', 'rate 0']);

    // A link that holds its last figure at a count keeps it in the address
    // bar and the link once the page has replayed it, so a reload holds it
    // there again.
    for (const held of ['curve-dots.html?input=press:30,45;messages:2000',
                        'curve-lines.html?input=press:5,4;release:4,5;messages:2000']) {
      const opened = await openPage(browser, `${origin}${held}`);
      await shown(opened, held.split('.')[0]);
      await waitFor(opened, () => document.querySelector('#status').textContent.includes('is paused'),
                    `${held} holds its figure`);
      const [shared, address] = await opened.evaluate(() => [document.querySelector('#share').href, location.href]);
      check(address === `${origin}${held}` && shared === address,
            `${held}, replayed, shows the address ${address} and the link ${shared}`);
      await opened.close();
    }

    await dots.select('#speed', '1000');
    await click(dots, 75, 50);
    await click(dots, 12, 99);
    const said = await text(dots, '#inexact');
    check(await visible(dots, '#inexact') && said.includes('(12, 99)'),
          `a press while a figure runs at a rate says "${said}"`);
  },

  // The link's buttons: "copy link" puts it on the clipboard; on a phone
  // "share…" hands it to the phone's share sheet; "clear" leaves a white
  // view and an address without a figure, and the next press draws alone.
  'share-buttons': async (browser, origin) => {
    await browser.defaultBrowserContext().overridePermissions(origin, ['clipboard-read', 'clipboard-write',
                                                                       'clipboard-sanitized-write']);
    const page = await open(browser, origin, 'curve-dots');
    check(!await visible(page, '#copy') && !await visible(page, '#send'), 'link buttons before anything is drawn');
    await click(page, 30, 45);
    await page.evaluate(() => window.curves.idle());
    const link = await page.$eval('#share', (a) => a.href);
    await page.click('#copy');
    await waitFor(page, () => document.querySelector('#copied').textContent !== '', 'the page says the link is copied');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    check(copied === link, `the clipboard has ${copied}, not ${link}`);

    await page.click('#clear');
    await shown(page, 'curve-dots');
    await page.evaluate(() => window.curves.idle());
    await expectView(page, bin, 'curve-dots', []);
    const address = await page.evaluate(() => location.search);
    check(address === '' && !await visible(page, '#share'), `after clear the address has "${address}"`);
    await click(page, 120, 30);
    await expectView(page, bin, 'curve-dots', ['click 120 30']);

    const touch = await browser.newPage();
    await touch.emulate(phone);
    await touch.evaluateOnNewDocument(() => {
      window.shared = [];
      navigator.share = (data) => {
        window.shared.push(data.url);
        return Promise.resolve();
      };
    });
    await touch.goto(`${origin}curve-lines.html`);
    await shown(touch, 'curve-lines');
    await drag(touch, [5, 4], [120, 33]);
    await touch.evaluate(() => window.curves.idle());
    await touch.tap('#send');
    const sent = await touch.evaluate(() => window.shared);
    check(sent.length === 1 && sent[0] === `${origin}curve-lines.html?press=5,4&release=120,33`,
          `the phone's share sheet got ${JSON.stringify(sent)}`);
  },

  // A hard reload on a plain static server bypasses the service worker
  // that isolates the page: the page reloads itself once, and while it
  // still is not isolated (the reload bypassed it too) it says what to do;
  // doing it, a normal reload, runs the program.
  'hard-reload': async (browser) => {
    const origin = await startPlainServer(site);
    const page = await open(browser, origin, 'curve-dots');
    const session = await page.createCDPSession();
    await session.send('Network.setBypassServiceWorker', {bypass: true});
    await session.send('Page.reload', {ignoreCache: true});
    await waitAcrossLoads(page, () => {
      const message = document.querySelector('#message');
      return message && !message.hidden && message.textContent.includes('reload it');
    }, 'after a hard reload the page says what to do');
    await session.send('Network.setBypassServiceWorker', {bypass: false});
    await page.reload();
    await shown(page, 'curve-dots');
    await click(page, 30, 45);
    await expectView(page, bin, 'curve-dots', ['click 30 45']);
  },

  // A phone at zoom 3×, where the view is wider than the screen: a finger
  // dragging the desktop beside the view pans it, so that the view's last
  // column and the resize corner can be reached, and both work.
  'phone-zoom': async (browser, origin) => {
    const page = await open(browser, origin, 'curve-sweep', {device: phone});
    await page.select('#zoom', '3');
    await page.evaluate(() => window.curves.idle());
    check(await viewScale(page) === 3, `at zoom 3× the view is at ${await viewScale(page)}`);
    // Above the window, beside its tab, is the desktop's own.
    const top = await page.$eval('#desktop', (e) => e.getBoundingClientRect().top);
    await fingerDrag(page, [300, top + 20], [20, top + 20]);
    const right = await page.$eval('.corner', (e) => e.getBoundingClientRect().right);
    check(right <= 390, `panned, the resize corner ends at ${right} on a 390-wide screen`);
    await tap(page, 150, 75);
    await page.evaluate(() => window.curves.idle());
    const [cx, cy] = await centre(page, '.corner');
    await fingerDrag(page, [cx, cy], [cx - 30, cy - 60]);
    await page.evaluate(() => window.curves.idle());
    const size = await page.$eval('#view', (c) => [c.width, c.height]);
    check(size.join() === '141,131', `after the corner is dragged back the view is ${size}`);
    await expectView(page, bin, 'curve-sweep', ['click 150 75', 'resize 140 130']);
  },

  // Precise input on every device: the keys move a crosshair over the
  // view's pixels and Enter presses at it (a drag of curve-lines: Enter,
  // move, Enter), here the gallery's one-pixel drag (5, 4) to (4, 5); the
  // fields beside the window press at numbers, by finger on a phone and
  // with decimals.
  'precise': async (browser, origin) => {
    const page = await open(browser, origin, 'curve-lines');
    await page.focus('#view');
    const keys = async (key, count, shift = false) => {
      if (shift)
        await page.keyboard.down('Shift');
      for (let n = 0; n < count; ++n)
        await page.keyboard.press(key);
      if (shift)
        await page.keyboard.up('Shift');
    };
    await keys('ArrowLeft', 1);  // the crosshair appears in the middle, (75, 75)
    await keys('ArrowLeft', 7, true);
    await keys('ArrowUp', 7, true);
    await keys('ArrowUp', 1);
    const at = await text(page, '#crosshair-at');
    check(at.includes('(5, 4)') && await visible(page, '.crosshair'), `the crosshair says "${at}"`);
    await keys('Enter', 1);
    await keys('ArrowLeft', 1);
    await keys('ArrowDown', 1);
    await keys('Enter', 1);
    await expectView(page, bin, 'curve-lines', ['press 5 4', 'release 4 5']);

    const touch = await open(browser, origin, 'curve-lines', {device: phone});
    for (const [field, value] of [['#press-x', '1'], ['#press-y', '1'], ['#release-x', '149'], ['#release-y', '149']]) {
      await touch.tap(field);
      await touch.keyboard.type(value);
    }
    await touch.tap('#draw');
    await expectView(touch, bin, 'curve-lines', ['press 1 1', 'release 149 149']);

    const dots = await open(browser, origin, 'curve-dots');
    await dots.type('#press-x', '75.5');
    await dots.type('#press-y', '50.25');
    await dots.keyboard.press('Enter');
    await expectView(dots, bin, 'curve-dots', ['press 75.5 50.25', 'release 75.5 50.25']);
    await dots.$eval('#press-x', (e) => { e.value = '151'; });
    await dots.click('#draw');
    const said = await text(dots, '#message');
    check(await visible(dots, '#message') && said.includes('x of the press'), `a press at x 151 says "${said}"`);
  },

  // Everything a person presses is at least 24 x 24 CSS pixels, as WCAG
  // 2.2 asks, on a desktop; on a phone the window's close box, the bar's
  // controls and the resize corner are larger still.
  'targets': async (browser, origin) => {
    for (const device of [null, phone]) {
      const page = await open(browser, origin, 'curve-lines', {device});
      if (device) {
        await drag(page, [5, 4], [120, 33]);
      } else {
        await press(page, 5, 4);
        await release(page, 120, 33);
      }
      await page.evaluate(() => window.curves.idle());
      const sizes = await page.$$eval('button, select, input, a, .corner', (all) => all
        .filter((e) => !e.hidden && e.getClientRects().length > 0)
        .map((e) => {
          const r = e.getBoundingClientRect();
          return {what: e.id || e.className || e.tagName, width: r.width, height: r.height,
                  large: e.matches('.close, .corner, .bar *')};
        }));
      const least = device ? 32 : 24;
      const small = sizes.filter((s) => s.width < 24 || s.height < 24 || (s.large && (s.width < least ||
                                                                                      s.height < least)));
      check(sizes.length >= 15 && small.length === 0,
            `${device ? 'on a phone' : 'on a desktop'} these are too small: ${JSON.stringify(small)}`);
    }
  },

  // The page explains itself: its keys, its regions and its close box by
  // name; the keys' focus stays on what follows after Escape and "run
  // again"; "fit" fits a desktop too, and a chosen zoom is kept; the list
  // of programs opened from a file says how to serve it.
  'explains': async (browser, origin) => {
    const page = await open(browser, origin, 'curve-dots');
    const keys = await text(page, '#keys');
    check(['arrows', 'Enter', '-', '+', '0', 'Escape'].every((key) => keys.includes(key)), `the keys: "${keys}"`);
    const names = await page.evaluate(() => {
      const close = document.querySelector('#close');
      return [close.getAttribute('aria-label'), document.querySelector('#info').getAttribute('aria-label')];
    });
    check(names[0].includes('Vell 2') && names[1].includes('curve-dots'), `the names are ${names}`);
    const tree = await page.accessibility.snapshot();
    const found = [];
    const walk = (node) => {
      found.push(`${node.role}:${node.name}`);
      (node.children ?? []).forEach(walk);
    };
    walk(tree);
    check(found.some((n) => /^button:Close.*Vell 2/.test(n)) && found.some((n) => /^complementary:about curve-dots/.test(n)),
          `the accessibility tree has ${found.join(', ')}`);
    await page.focus('#view');
    await page.keyboard.press('Escape');
    await waitFor(page, () => window.curves.exitStatus !== null, 'curve-dots ends after Escape');
    check(await page.evaluate(() => document.activeElement.id) === 'again', 'after Escape the focus is not on "run again"');
    await page.keyboard.press('Enter');
    await shown(page, 'curve-dots');
    check(await page.evaluate(() => document.activeElement.id) === 'view', 'after "run again" the view has no focus');

    await page.setViewport({width: 1280, height: 800});
    await page.select('#zoom', 'fit');
    await page.evaluate(() => window.curves.idle());
    const fit = await viewScale(page);
    check(fit >= 3, `"fit" on a 1280 x 800 desktop shows the view at ${fit}`);
    await page.select('#zoom', '2');
    await page.reload();
    await shown(page, 'curve-dots');
    const kept = [await page.$eval('#zoom', (e) => e.value), await viewScale(page)];
    check(kept.join() === '2,2', `after a reload the zoom is ${kept}`);

    const index = await openPage(browser, pathToFileURL(join(site, 'index.html')).href);
    const said = await text(index, '#message');
    check(await visible(index, '#message') && said.includes('make web'), `the list from a file says "${said}"`);
  },

  // The gallery's nine figures a click away on the list of programs, each
  // drawing the README's picture, pixel for pixel; three on each page.
  'presets': async (browser, origin) => {
    const index = await openPage(browser, `${origin}index.html`);
    const figures = await index.$$eval('.figures a', (all) => all.map((a) => [a.href, a.querySelector('img').src]));
    check(figures.length === 9, `the list has ${figures.length} figures`);
    for (const [href, image] of figures) {
      const url = new URL(href);
      const program = url.pathname.split('/').pop().replace('.html', '');
      const page = await openPage(browser, href);
      await shown(page, program);
      const presets = await page.$$eval('#presets a', (all) => all.length);
      check(presets === 3, `${program}'s page has ${presets} figures to try`);
      await page.evaluate(() => window.curves.idle());
      const picture = readPng(readFileSync(join(site, new URL(image).pathname)));
      const difference = compareImages(await viewPixels(page), picture);
      check(difference === '', `${href} against the gallery's ${image}: ${difference}`);
      await page.close();
    }
  },

  // Installable and offline: the manifest and the service worker are what
  // the browser asks of an app; once a page has been visited, every file of
  // the site is kept, and with the server gone the pages still run.
  'offline': async (browser) => {
    const server = {};
    const origin = await startPlainServer(site, server);
    const page = await open(browser, origin, 'curve-lines');
    const session = await page.createCDPSession();
    const {errors} = await session.send('Page.getAppManifest');
    check(errors.length === 0, `the manifest: ${JSON.stringify(errors)}`);
    const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
    check(installabilityErrors.length === 0, `not installable: ${JSON.stringify(installabilityErrors)}`);
    // The worker's list of files holds every file the page loaded.
    const kept = JSON.parse(/const kFiles = (\[.*\]);/.exec(readFileSync(join(site, 'service-worker.js'), 'utf8'))[1]
      .replace(/'/g, '"'));
    const loaded = (await loadedAddresses(page)).map((url) => new URL(url).pathname.slice(1))
      .filter((file) => file !== 'service-worker.js');
    const missing = loaded.filter((file) => !kept.includes(file));
    check(missing.length === 0, `the service worker keeps no ${missing.join(', ')}`);
    await waitFor(page, async (count) => (await (await caches.open('curves')).keys()).length >= count,
                  'the service worker keeps every file', kept.length);
    // Opened again with the server gone (DevTools' reload would skip the
    // worker, as a hard reload does).
    await server.stop();
    await page.goto(`${origin}curve-lines.html`, {waitUntil: 'load'});
    await shown(page, 'curve-lines');
    await press(page, 3, 2);
    await release(page, 3, 2);
    await expectView(page, bin, 'curve-lines', ['press 3 2', 'release 3 2']);
    const index = await openPage(browser, `${origin}index.html`);
    check(await index.$$eval('.figures a', (all) => all.length) === 9, 'the list of programs is not there offline');
  },
};

// The pages' scripts and modules go out gzipped beside themselves too: the
// same bytes, with no name and no time stamp, so that a build makes the
// same files each time.
function compressed() {
  const files = readdirSync(site).filter((name) => /\.(js|wasm)$/.test(name));
  check(files.length >= 12, `build/web has only ${files.join(', ')}`);
  for (const name of files) {
    const gz = join(site, `${name}.gz`);
    check(existsSync(gz), `${name} has no ${name}.gz beside it`);
    const packed = readFileSync(gz);
    check(packed[0] === 0x1f && packed[1] === 0x8b && (packed[3] & 0x08) === 0 && packed.readUInt32LE(4) === 0,
          `${name}.gz carries a name or a time stamp`);
    check(gunzipSync(packed).equals(readFileSync(join(site, name))), `${name}.gz does not hold ${name}`);
  }
}

// The page that runs no program: one message, whole within the page's
// width, with every one of `words`; every control disabled; no program.
async function expectNotRun(page, where, words) {
  const said = await text(page, '#message');
  check(await visible(page, '#message') && words.every((word) => said.includes(word)),
        `${where} the page says "${said}"`);
  const fits = await page.$eval('#message', (e) => e.scrollWidth <= e.clientWidth &&
                                                   e.getBoundingClientRect().right <= window.innerWidth);
  check(fits, `${where} the message is cut off at the page's edge`);
  const enabled = await page.$$eval('header button, header select, header input',
                                    (all) => all.filter((e) => !e.disabled).map((e) => e.id || e.tagName));
  check(enabled.length === 0, `${where} these controls are enabled: ${enabled.join(', ')}`);
  check(await page.evaluate(() => window.curves.ready === false && window.curves.exitStatus === null),
        `${where} the page reports a program`);
  const loaded = await loadedAddresses(page);
  check(!loaded.some((url) => /curve-[a-z]+\.(js|wasm)$/.test(url)), `${where} the page loaded ${loaded.join(', ')}`);
}

async function main() {
  const run = cases[caseName] ?? (caseName === 'compressed' ? compressed : null);
  if (!run || !site || !bin || !modules) {
    process.stderr.write(`usage: node pages.mjs ${[...Object.keys(cases), 'compressed'].join('|')} SITE BIN MODULES\n`);
    return 2;
  }
  const watchdog = setTimeout(() => {
    process.stderr.write(`web.${caseName}: still running after ${kWatchdogSeconds} s\n`);
    killChildren();
    process.exit(1);
  }, kWatchdogSeconds * 1000);
  try {
    if (caseName === 'compressed') {
      compressed();
      return 0;
    }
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
