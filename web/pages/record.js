// Save animation: the figure's growth as a lossless animated WebP, made by
// the program's own display with the C++ of the window's Ctrl+Shift+S and
// libwebp, built for the page: a frame per frame the page draws, each shown
// as long as it was on the page, from now until the figure ends (a press
// starts one) or the button is pressed again; then it is downloaded, named
// after the figure.
import {pictureName} from './link.js';
import {download} from './save.js';
import {session} from './session.js';
import {unwarn, warn} from './status.js';

const button = document.getElementById('record');
const idleLabel = button.textContent;
let recording = null;  // the display that records, while it does

function show(display) {
  recording = display;
  button.textContent = display ? 'Stop and save' : idleLabel;
  button.setAttribute('aria-pressed', String(display !== null));
}

button.addEventListener('click', () => {
  const display = session.display;
  const w = display && display.first();
  if (!w)
    return;
  if (recording === display) {
    display.record(w, false);
    return;
  }
  display.onRecorded = (_, blob) => {
    unwarn('record');
    show(null);
    download(blob, pictureName().replace(/\.png$/, '.webp'));
  };
  display.onRecordFailed = (_, why) => {
    show(null);
    warn(`The animation could not be made: ${why}.`, 'record');
  };
  display.record(w, true);
  show(display);
});
