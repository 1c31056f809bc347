// One curve-dots figure in headless Chromium, for the benchmarks
// (bench/BrowserFigure.cpp): opens build/web's curve-dots page on make web's
// own server, presses at (30, 40) and prints the seconds from the press to
// the moment window.curves.idle() resolves, both taken in the page.
//
//   node bench/web/figure.mjs SITE MODULES
//
// Exit status 0 with "seconds S" on stdout, 1 with the reason on stderr.
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {cleanUp, launchBrowser, openPage, startServer, viewPoint} from '../../tests/web/support.mjs';

const [site, modules] = process.argv.slice(2).map((arg) => resolve(arg));
const serveScript = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'serve.mjs');

try {
  const origin = await startServer(serveScript, site, {quiet: true});
  const browser = await launchBrowser(modules);
  const page = await openPage(browser, `${origin}curve-dots.html`, {quiet: true});
  await page.waitForFunction(() => window.curves.ready, {timeout: 120_000});
  await page.evaluate(() => {
    window.pressedAt = null;
    document.querySelector('#view').addEventListener('mousedown', () => { window.pressedAt = performance.now(); },
                                                     {capture: true, once: true});
  });
  await page.mouse.move(...await viewPoint(page, 30, 40));
  await page.mouse.down();
  const seconds = await page.evaluate(async () => {
    await window.curves.idle();
    return (performance.now() - window.pressedAt) / 1000;
  });
  await page.mouse.up();
  process.stdout.write(`seconds ${seconds}\n`);
} catch (error) {
  process.stderr.write(`figure: ${error.message}\n`);
  process.exitCode = 1;
} finally {
  await cleanUp();
}
