// The picture of a page for the README (`make gallery`): curve-lines in
// headless Chromium on make web's own server, after a press at (5, 4) and a
// release at (4, 5), once the figure is done.
//
//   node tools/web-screenshot.mjs SITE MODULES FIGURE FILE
//
// Writes FILE as a PNG of the page's bar and window, once the view holds the
// pixels of FIGURE, the headless display's PNG of the same input; exit
// status 1 with the reason on stderr when it cannot.
import {readFileSync, renameSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {
  cleanUp, compareImages, launchBrowser, openPage, readPng, startServer, viewPixels, viewPoint,
} from '../tests/web/support.mjs';

const [site, modules, figure, file] = process.argv.slice(2).map((arg) => resolve(arg));
const serveScript = join(dirname(fileURLToPath(import.meta.url)), '..', 'web', 'serve.mjs');

try {
  const origin = await startServer(serveScript, site, {quiet: true});
  const browser = await launchBrowser(modules);
  const page = await openPage(browser, `${origin}curve-lines.html`, {quiet: true});
  await page.setViewport({width: 860, height: 310});
  await page.waitForFunction(() => window.curves.ready, {timeout: 120_000});
  await page.mouse.move(...await viewPoint(page, 5, 4));
  await page.mouse.down();
  await page.mouse.move(...await viewPoint(page, 4, 5), {steps: 5});
  await page.mouse.up();
  await page.evaluate(() => window.curves.idle());
  const difference = compareImages(await viewPixels(page), readPng(readFileSync(figure)));
  if (difference)
    throw new Error(`the page does not show the figure of ${figure}: ${difference}`);
  // The picture of the page as it is first seen, without the focus frame
  // the press gave the view.
  await page.evaluate(() => document.activeElement.blur());
  // Written whole or not at all.
  const part = `${file}.part.png`;
  await page.screenshot({path: part});
  renameSync(part, file);
} catch (error) {
  process.stderr.write(`web-screenshot: ${error.message}\n`);
  process.exitCode = 1;
} finally {
  await cleanUp();
}
