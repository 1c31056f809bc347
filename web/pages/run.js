// A run of the program, and window.curves, for people and tests that
// script the page:
//
//   curves.ready       true once the window is shown
//   curves.exitStatus  null while the program runs, its exit status after
//   curves.idle()      resolves when the window has nothing waiting and is
//                      handling nothing, with what it drew on the page
import {setControls, showPace} from './controls.js';
import {forgetPressed, pressedAt, showPressed} from './link.js';
import {pace} from './pace.js';
import {kMaxExtent, program} from './program.js';
import {session} from './session.js';
import {say} from './status.js';
import {store} from './store.js';
import {layout, rescale} from './view.js';

const desktop = document.getElementById('desktop');
const again = document.getElementById('again');

let shown = [];  // resolves of curves.idle() calls made before the window was shown
export const curves = {
  ready: false,
  exitStatus: null,
  idle() {
    if (curves.exitStatus !== null)
      return Promise.resolve();
    if (!curves.ready)
      return new Promise((resolve) => shown.push(resolve)).then(() => curves.idle());
    return session.display.idle();
  },
};
window.curves = curves;

// The first window's content size ([width, height]) for the next run, or
// null for the program's own.
let lastSize = null;

// Starts the program with the window's content at `size` ([width,
// height], or the program's own when null), then does `replay` ({press,
// release}) as a person would.
export function start(size, replay) {
  lastSize = size;
  curves.ready = false;
  curves.exitStatus = null;
  again.hidden = true;
  forgetPressed();
  say(`Loading ${program}…`);
  let lastError = '';
  let display = null;
  const ended = (text, code) => {
    if (curves.exitStatus !== null)
      return;
    session.running = false;
    curves.exitStatus = code;
    display.end();
    shown.splice(0).forEach((resolve) => resolve());
    setControls(false);
    again.hidden = false;
    say(text);
  };
  const module = {
    print: (text) => console.log(text),
    printErr: (text) => { lastError = text; console.warn(text); },
    onExit: (code) => ended(`${program} has ended with exit status ${code}` + (lastError ? `: ${lastError}` : '.'),
                            code),
    onAbort: (what) => ended(`${program} has stopped: ${lastError || what}`, 1),
    preRun: [(m) => {
      if (pace.rate > 0)
        m.ENV.CURVES_RATE = String(pace.rate);
    }],
  };
  display = session.display = new CurvesDisplay(desktop, module, kMaxExtent);
  module.curvesDisplay = display;
  display.onShow = (w) => {
    if (w !== display.first())
      return;
    session.running = true;
    setControls(true);
    if (size)
      display.resize(w, ...size);
    if (pace.paused)
      display.step(0);
    rescale();
    if (replay && replay.press) {
      const [x, y] = replay.press;
      const [rx, ry] = replay.release ?? replay.press;
      display.press(w, x, y);
      display.release(w, rx, ry);
    }
    showPace();
    curves.ready = true;
    shown.splice(0).forEach((resolve) => resolve());
  };
  display.onInput = (w, what, x, y) => {
    if (w === display.first())
      pressedAt(what, x, y);
  };
  display.onResize = (w) => {
    store.set('size', `${w.width},${w.height}`);
    showPressed();
  };
  display.onLayout = (w) => {
    if (w.canvas.id === 'view')
      lastSize = [w.width, w.height];
    layout();
  };
  window.createCurvesProgram(module).catch((error) => ended(`${program} could not start: ${error}`, 1));
}

// Run again: the same size and pace as the run before.
export const startAgain = () => start(lastSize, null);
