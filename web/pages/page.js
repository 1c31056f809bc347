// A program's page: the controls in the bar, what to do and what is going on
// beside the window, the address's figure, and window.curves (run.js).  This
// module opens the page; each of the others does one job:
//
//   program.js    the program's facts and the limits of what the page takes
//   text.js       numbers, times and quotes as the page writes and reads them
//   status.js     the status beside the window and the message under the bar
//   store.js      the settings kept for the next visit
//   isolation.js  where the program can run, and the service worker
//   pace.js       the pace of the program's messages and the stored speed
//   progress.js   what the window is doing: ready, drawing, finished
//   controls.js   the speed menu and the step button
//   view.js       the view's scale, the zoom menu, full screen, the layout
//   input.js      the keys on the view, its crosshair, the fields to press
//   link.js       the figure in the address, the share link, the address bar
//   save.js       Save PNG
//   record.js     Save animation
//   run.js        a run of the program, clear, and window.curves
//
// A value in the address that the page cannot use is shown as a message,
// and nothing is drawn.  A browser loads no module from a file: there
// file.js says how to serve the page instead.
import {isolated} from './isolation.js';
import {readAddress} from './link.js';
import {setPace, storedPace} from './pace.js';
import {kMaxExtent, program} from './program.js';
import {clear, start, startAgain} from './run.js';
import {say, warn} from './status.js';
import {store} from './store.js';
import {whole} from './text.js';
import {chooseZoom} from './view.js';
import './save.js';
import './record.js';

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
  const figure = ok && wanted.items !== null;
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

  document.getElementById('again').addEventListener('click', startAgain);
  document.getElementById('clear').addEventListener('click', clear);

  const script = document.createElement('script');
  script.src = `${program}.js`;
  script.onload = () => start(size, figure ? wanted.items : null);
  script.onerror = () => say(`${program}.js could not be loaded.`);
  document.body.appendChild(script);
}

open();
