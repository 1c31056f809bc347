// What the first window is doing, as the status beside it says: ready for
// a press, drawing a figure (for how long so far, and how long it has to
// go where the pace tells), finished, or held.  A figure starts with the
// input that starts it (the press, or the release where the program takes
// one) and ends when the window has nothing left to do.
//
// While the program's messages are held from a figure's start and only
// steps let them through, the page knows exactly how many the figure has
// had; a share link replays that count.  At a rate it knows about how many;
// at full speed, only for how long.
import {onPaceChange, onStep, pace} from './pace.js';
import {kFigureMessages, program, takesRelease} from './program.js';
import {session} from './session.js';
import {say} from './status.js';
import {duration, number} from './text.js';

let figure = null;   // the figure under way, or null
let finished = null; // {seconds, rate} of the last figure to end, until the next starts
let ticket = 0;      // which figure the window's next idle ends
let timer = 0;

const now = () => performance.now() / 1000;

const listeners = [];
// `listener` is called when a figure starts or ends, after the status.
export const onFigure = (listener) => listeners.push(listener);
const told = () => listeners.forEach((listener) => listener());

// A figure starts: its messages are counted from here.
function start() {
  const at = now();
  figure = {started: at, since: at, base: pace.rate > 0 || pace.paused ? 0 : null, rate: pace.paused ? 0 : pace.rate,
            exact: pace.paused ? 0 : null};
  finished = null;
  const mine = ++ticket;
  session.display.idle().then(() => {
    if (mine === ticket && session.running && figure) {
      finished = {seconds: now() - figure.started, rate: pace.rate};
      figure = null;
      show();
      told();
    }
  });
  show();
  told();
}

// The page sent the window a press (what 0) or a release (what 1).
export function inputSent(what) {
  if (what === (takesRelease ? 1 : 0))
    start();
}

// Whether a figure is under way, and how many of its messages the window
// has handled when the page knows exactly (null when it does not).
export const drawing = () => figure !== null;
export const exactCount = () => (figure ? figure.exact : null);

// A step let `count` more messages through.
onStep((count) => {
  if (figure && figure.exact !== null)
    figure.exact += count;
  else if (figure && figure.base !== null)
    figure.base += count;
});

// About how many messages the figure has had, or null where the page
// cannot tell (at full speed).
function soFar(at) {
  if (figure.exact !== null)
    return figure.exact;
  if (figure.base === null)
    return null;
  return figure.base + figure.rate * (at - figure.since);
}

// A change of pace: the count so far is kept, and goes on at the new
// rate; messages let through at a rate are no longer counted exactly, and
// at full speed not at all.
onPaceChange(() => {
  if (figure) {
    const at = now();
    const counted = soFar(at);
    if (!pace.paused)
      figure.exact = null;
    figure.base = !pace.paused && pace.rate === 0 ? null : counted;
    figure.since = at;
    figure.rate = pace.paused ? 0 : pace.rate;
  }
  show();
});

const paceWords = (rate) => (rate === 0 ? 'full speed' : `${number(rate)} messages a second`);

// A new run: nothing drawn yet.
export function reset() {
  figure = finished = null;
  ++ticket;
  show();
}

// The status, as things are now; nothing while the program does not run.
export function show() {
  clearTimeout(timer);
  if (!session.running)
    return;
  if (pace.paused) {
    say(`${program} is paused: the step button lets the number of messages beside it through.`);
    return;
  }
  const what = takesRelease ? 'drag in the view' : 'press in the view';
  if (figure) {
    const at = now();
    let text = `${program} is drawing at ${paceWords(pace.rate)}: ${duration(at - figure.started)} so far`;
    const done = soFar(at);
    if (kFigureMessages && done !== null && pace.rate > 0) {
      const left = Math.max(0, kFigureMessages - done);
      text += `, ${number(Math.min(99, Math.floor(100 * done / kFigureMessages)))} % of the figure, about ` +
              `${duration(left / pace.rate)} to go`;
    }
    say(`${text}.`);
    timer = setTimeout(show, 1000);
  } else if (finished) {
    say(`${program} has finished its figure, in ${duration(finished.seconds)} at ${paceWords(finished.rate)}: ` +
        `${what} for another.`);
  } else {
    say(`${program} is ready at ${paceWords(pace.rate)}: ${what} to draw.`);
  }
}
