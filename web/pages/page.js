// A program's page: the controls in the bar, what to do and what is going on
// beside the window, the address's figure, and window.curves (run.js).  This
// module opens the page; each of the others does one job:
//
//   program.js   the program's facts and the limits of what the page accepts
//   status.js    the status beside the window and the message under the bar
//   pace.js      the pace of the program's messages and the stored speed
//   controls.js  the speed menu and the step button
//   view.js      the view's scale, the zoom menu, full screen, the layout
//   input.js     the window's keys on the view
//   link.js      the figure in the address and the share link
//   save.js      Save PNG
//   run.js       a run of the program, and window.curves
//
// A value in the address that the page cannot use is shown as a message,
// and nothing is drawn.
//
// The program itself runs in web workers, which need a cross-origin isolated
// page.  Where the server does not isolate the page, coi-serviceworker does
// and the page reloads once; where it cannot (plain http to another
// machine), the page says how to serve it and runs nothing.  A browser loads
// no module from a file: there file.js says how to serve the page instead.
import {readAddress} from './link.js';
import {setPace, storedPace} from './pace.js';
import {kMaxExtent, program} from './program.js';
import {start, startAgain} from './run.js';
import {say, unwarn, warn} from './status.js';
import {store} from './store.js';
import {whole} from './text.js';
import {chooseZoom} from './view.js';
import './input.js';
import './save.js';

// Whether the program can run here; if not, the page says why and how.
function isolated() {
  if (window.crossOriginIsolated)
    return true;
  const headers = '"Cross-Origin-Opener-Policy: same-origin" and "Cross-Origin-Embedder-Policy: require-corp"';
  if (location.protocol === 'file:') {
    // file.js has said it.
  } else if (!window.isSecureContext || !navigator.serviceWorker) {
    warn(`This page needs cross-origin isolation, which this browser gives only over https or on localhost: ` +
         `serve it there, or send ${headers} with every file.`, 'isolation');
    say(`${program} does not run here.`);
  } else if (navigator.serviceWorker.controller) {
    warn(`This page could not isolate itself on this server: it must send ${headers} with every file.`,
         'isolation');
    say(`${program} does not run here.`);
  } else {
    // coi-serviceworker reloads the page once it is in place.
    say(`Getting ${program} ready: the page reloads once to run on this server…`);
    navigator.serviceWorker.register('coi-serviceworker.js').catch((error) => {
      warn(`This page could not start its service worker (${error.message}); the server must send ${headers} ` +
           'with every file.', 'isolation');
      say(`${program} does not run here.`);
    });
  }
  return false;
}

// The view's size kept from the last visit ([width, height]), or null; a
// kept value that is not a size the page accepts is dropped.  Every size it
// accepts draws.
function storedSize() {
  const stored = store.get('size');
  if (stored === null)
    return null;
  const parts = stored.split(',');
  if (parts.length === 2 && parts.every((v) => whole(v, 4) && Number(v) >= 1 && Number(v) <= kMaxExtent))
    return parts.map(Number);
  store.forget('size');
  return null;
}

function open() {
  if (!isolated())
    return;
  const wanted = readAddress(location.search);
  if (wanted.errors.length)
    warn(`This address draws nothing: ${wanted.errors.join(' ')}`, 'address');
  const ok = !wanted.errors.length;
  // A figure from the address is drawn as it was: at the address's size and
  // rate only.  Otherwise the page starts as it was left.
  const figure = ok && wanted.press !== null;
  if (ok && wanted.scale !== null)
    chooseZoom(wanted.scale);
  const stored = figure ? null : storedPace();
  if (ok && wanted.rate !== null)
    setPace(wanted.rate, false, false);
  else if (stored)
    setPace(stored.rate, stored.paused, false);
  else
    setPace(0, false, false);
  const size = figure ? wanted.size : ok && wanted.size ? wanted.size : storedSize();

  document.getElementById('again').addEventListener('click', () => {
    unwarn('address');
    startAgain();
  });

  const script = document.createElement('script');
  script.src = `${program}.js`;
  script.onload = () => start(size, figure ? wanted : null);
  script.onerror = () => say(`${program}.js could not be loaded.`);
  document.body.appendChild(script);
}

open();
