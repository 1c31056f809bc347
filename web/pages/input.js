// Input without pointing, on every device.
//
// The keys on a focused view, without Ctrl, which the browser keeps: the
// arrows move a crosshair over the view's pixels (with Shift ten at a time)
// and Enter or Space presses at it (a click; where the program takes a
// release, the first presses and the next lets go, so that a drag is press,
// move, release); - + 0 halve, double and lift the limit on the pace, as
// the desktop's window does with Ctrl; Escape is the close box.
//
// The fields beside the window press (and release) at the numbers written
// in them, whole or with up to three decimals, as an address does.
import {chooseSpeed, faster, slower, unlimited} from './pace.js';
import {takesRelease} from './program.js';
import {session} from './session.js';
import {unwarn, warn} from './status.js';
import {coordinate, quote} from './text.js';

const desktop = document.getElementById('desktop');
const where = document.getElementById('crosshair-at');

// The crosshair: where it is in the first window, whether a press there is
// held (a drag under way), and its lines on the page.
let cross = null;  // {w, x, y, held, element}

function showCross() {
  const {w, x, y, held, element} = cross;
  const s = session.display.scale;
  element.style.setProperty('--x', `${x * s}px`);
  element.style.setProperty('--y', `${y * s}px`);
  element.style.setProperty('--s', `${s}px`);
  element.classList.toggle('held', held);
  where.textContent = `The crosshair is at (${x}, ${y})${held ? ', pressed there' : ''}: Enter ` +
                      `${held ? 'lets go' : 'presses'} at it.`;
  w.canvas.setAttribute('aria-describedby', 'crosshair-at');
}
function hideCross() {
  if (!cross)
    return;
  cross.element.remove();
  cross = null;
  where.textContent = '';
}

// Moves the crosshair by (dx, dy), within the view; it starts in the view's
// middle.
function moveCross(w, dx, dy) {
  if (!cross || cross.w !== w || !cross.element.isConnected) {
    const element = document.createElement('div');
    element.className = 'crosshair';
    element.setAttribute('aria-hidden', 'true');
    w.content.appendChild(element);
    cross = {w, x: Math.floor(w.width / 2), y: Math.floor(w.height / 2), held: false, element};
    dx = dy = 0;
  }
  cross.x = Math.min(w.width - 1, Math.max(0, cross.x + dx));
  cross.y = Math.min(w.height - 1, Math.max(0, cross.y + dy));
  showCross();
}

function pressAtCross(w) {
  if (!cross || cross.w !== w) {
    moveCross(w, 0, 0);
    return;
  }
  const {x, y} = cross;
  if (!takesRelease) {
    session.display.press(w, x, y);
    session.display.release(w, x, y);
  } else if (!cross.held) {
    session.display.press(w, x, y);
    cross.held = true;
  } else {
    session.display.release(w, x, y);
    cross.held = false;
  }
  showCross();
}

const arrows = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};

desktop.addEventListener('keydown', (event) => {
  const display = session.display;
  const w = display && display.windowOf(event.target);
  if (!w || w !== display.first() || !session.running || event.ctrlKey || event.metaKey || event.altKey)
    return;
  if (event.key in arrows) {
    const [dx, dy] = arrows[event.key];
    const by = event.shiftKey ? 10 : 1;
    moveCross(w, dx * by, dy * by);
  } else if (event.key === 'Enter' || event.key === ' ') {
    pressAtCross(w);
  } else if (event.key === '-') {
    slower();
  } else if (event.key === '+' || event.key === '=') {
    faster();
  } else if (event.key === '0') {
    unlimited();
  } else if (/^[1-9]$/.test(event.key)) {
    if (!chooseSpeed(Number(event.key)))
      return;
  } else if (event.key === 'Escape') {
    // In full screen the browser keeps Escape to leave it.
    if (document.fullscreenElement)
      return;
    display.close(w);
  } else {
    return;
  }
  event.preventDefault();
});
// A pointer on the view takes over from the crosshair; so does the view
// losing the keys' focus.
desktop.addEventListener('pointerdown', (event) => {
  if (cross && event.target === cross.w.canvas && !cross.held)
    hideCross();
});
desktop.addEventListener('focusout', (event) => {
  if (cross && event.target === cross.w.canvas && !cross.held)
    hideCross();
});
// The scale changes: the crosshair follows its pixel.
export function crossRescaled() {
  if (cross && cross.element.isConnected)
    showCross();
}
// A new run: no crosshair.
export const forgetCross = hideCross;

// ---- The fields ----

const form = document.getElementById('point');
const fields = [...form.querySelectorAll('input')];

form.addEventListener('submit', (event) => {
  event.preventDefault();
  const w = session.display && session.display.first();
  if (!w || !session.running)
    return;
  const values = fields.map((field) => field.value.trim());
  const [x, y, rx = x, ry = y] = values.map(Number);
  const bad = fields.find((field, n) => !coordinate(values[n], n >= 2) ||
                                        (n === 0 && Number(values[n]) >= w.width) ||
                                        (n === 1 && Number(values[n]) >= w.height));
  if (bad) {
    warn(`${bad.getAttribute('aria-label')} must be a number ${fields.indexOf(bad) < 2
      ? `in the view, from 0 to below ${fields.indexOf(bad) === 0 ? w.width : w.height}`
      : 'with at most seven digits and three decimals'}, not ${quote(bad.value)}.`, 'point');
    bad.focus();
    return;
  }
  unwarn('point');
  session.display.press(w, x, y);
  session.display.release(w, rx, ry);
});
