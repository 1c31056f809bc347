// A run of the program, and window.curves, for people and tests that
// script the page:
//
//   curves.ready       true once the window is shown and the address's
//                      figure handed to it
//   curves.exitStatus  null while the program runs, its exit status after
//   curves.idle()      resolves when the window has nothing waiting and is
//                      handling nothing, with what it drew on the page
import {setControls, showPace} from './controls.js';
import {crossRescaled, forgetCross} from './input.js';
import {forgetAddress, record, startRecord} from './link.js';
import {pace, setPace, stepBy} from './pace.js';
import {kMaxExtent, program, takesRelease} from './program.js';
import {inputSent, reset} from './progress.js';
import {session} from './session.js';
import {say, unwarn} from './status.js';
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
// What to do once the program has ended: run again, for a clear.
let afterEnd = null;

// Does `items` (as link.js reads them) in the window, as a person did: each
// figure runs to its end before what follows, or is held from its start and
// let through by exactly the count that follows it.
async function replay(w, items) {
  const display = session.display;
  const starts = (item) => item.what === (takesRelease ? 'release' : 'press');
  const rate = pace.rate;
  let held = false;
  for (const [n, item] of items.entries()) {
    const next = items[n + 1];
    if (item.what === 'messages')
      continue;
    const counted = starts(item) && next && next.what === 'messages';
    if (counted && !held) {
      setPace(rate, true, false);
      held = true;
    }
    if (item.what === 'size') {
      display.resize(w, item.w, item.h);
      record(2, item.w, item.h);
    } else {
      display[item.what](w, item.x, item.y);
      if (item.what === 'press' && !takesRelease)
        display.release(w, item.x, item.y);
    }
    if (counted) {
      stepBy(next.count);
    } else if (held && items.slice(n + 1).every((later) => later.what !== 'messages')) {
      // What follows the last counted figure runs at the pace again.
      setPace(rate, false, false);
      held = false;
    }
    if (starts(item) && !counted && items.slice(n + 1).some((later) => later.what !== 'messages'))
      await display.idle();
    if (display !== session.display || !session.running)
      return;
  }
}

// Starts the program with the window's content at `size` ([width,
// height], or the program's own when null), then does `items` (link.js)
// as a person would.
export function start(size, items, focusView = false) {
  lastSize = size;
  curves.ready = false;
  curves.exitStatus = null;
  again.hidden = true;
  startRecord(size);
  forgetCross();
  say(`Loading ${program}…`);
  let lastError = '';
  let display = null;
  const ended = (text, code) => {
    if (curves.exitStatus !== null)
      return;
    session.running = false;
    curves.exitStatus = code;
    const hadFocus = desktop.contains(document.activeElement) || document.activeElement === document.body;
    display.end();
    shown.splice(0).forEach((resolve) => resolve());
    setControls(false);
    forgetCross();
    if (afterEnd) {
      const then = afterEnd;
      afterEnd = null;
      then();
      return;
    }
    again.hidden = false;
    say(text);
    // The keys' focus stays near: on "run again", not the page's body.
    if (hadFocus)
      again.focus();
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
    reset();
    showPace();
    if (focusView)
      w.canvas.focus({preventScroll: true});
    const ready = () => {
      curves.ready = true;
      shown.splice(0).forEach((resolve) => resolve());
    };
    if (items)
      replay(w, items).then(ready);
    else
      ready();
  };
  display.onInput = (w, what, x, y) => {
    if (w !== display.first())
      return;
    record(what, x, y);
    inputSent(what);
  };
  display.onResize = (w) => {
    store.set('size', `${w.width},${w.height}`);
    record(2, w.width, w.height);
  };
  display.onLayout = (w) => {
    if (w.canvas.id === 'view') {
      lastSize = [w.width, w.height];
      crossRescaled();
    }
    layout();
  };
  window.createCurvesProgram(module).catch((error) => ended(`${program} could not start: ${error}`, 1));
}

// Run again: the same size and pace as the run before, the keys' focus on
// the new view.
export function startAgain() {
  unwarn('address');
  forgetAddress();
  start(lastSize, null, document.activeElement === again);
}

// Clear: the view starts again white, with nothing under way: the program
// ends and starts again at the same size and pace, as "run again" does.
export function clear() {
  const w = session.display && session.display.first();
  if (!w || !session.running)
    return;
  afterEnd = startAgain;
  say(`Clearing the view of ${program}…`);
  session.display.close(w);
}
