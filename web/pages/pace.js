// The pace of the program's messages: a rate a second (0: no limit) or held,
// as the speed menu, the keys, the address and the stored setting choose it.
// A rate is read as the kit reads CURVES_RATE and the script's `rate`, and
// has their range, from facts.js (cmake/Facts.cmake): what the page writes
// (the share link, the stored speed, the program's CURVES_RATE), it and the
// program read back as the same number.
import {kFirstSlowRate, kLeastRate, kMostRate, kSpeeds} from './facts.js';
import {session} from './session.js';
import {store} from './store.js';

// What a rate must be, as the kit says it.
export const rateRule = `a number of messages a second from 0 to ${kMostRate}`;

// The rate `text` writes, or null when it breaks the rule: decimal digits,
// with one point inside them and an exponent after them ("2.5e-3"), from 0
// to kMostRate; no sign, blank or hexadecimal, and no rate so small that it
// would read as 0 (no limit) although it is not.
export function readRate(text) {
  const match = /^([0-9]+(?:\.[0-9]+)?)(?:[eE][+-]?[0-9]+)?$/.exec(text);
  if (!match)
    return null;
  const rate = Number(text);
  if (!(rate <= kMostRate) || (rate === 0 && /[1-9]/.test(match[1])))
    return null;
  return rate;
}

export const pace = {rate: 0, paused: false};

const listeners = [];
// `listener` is called after each change of the pace.
export const onPaceChange = (listener) => listeners.push(listener);

// The pace becomes `rate` a second, or held (`paused`); `remember` keeps it
// for the next visit.
export function setPace(rate, paused, remember) {
  pace.rate = rate;
  pace.paused = paused;
  if (session.running)
    paused ? session.display.step(0) : session.display.setRate(rate);
  if (remember)
    store.set('speed', paused ? 'paused' : String(rate));
  listeners.forEach((listener) => listener());
}

// Holds the program's messages and lets `count` more through (0: only
// holds), as the step button does.
const stepListeners = [];
export const onStep = (listener) => stepListeners.push(listener);
export function stepBy(count) {
  session.display.step(count);
  stepListeners.forEach((listener) => listener(count));
}

// Halving, doubling and lifting the limit, as the window's keys do, which
// stop at the ends of the range (halving leaves a rate below the least as
// it is); each ends a pause.
export const slower = () =>
  setPace(pace.rate > 0 ? Math.max(pace.rate / 2, Math.min(pace.rate, kLeastRate)) : kFirstSlowRate, false, true);
export const faster = () => setPace(pace.rate > 0 ? Math.min(pace.rate * 2, kMostRate) : 0, false, true);
export const unlimited = () => setPace(0, false, true);
// The keys 1 to 5 choose the speed menu's speeds, fastest first, as Ctrl+1
// to Ctrl+5 do in the window; `digit` is the key's.  False for a digit that
// chooses none.
export function chooseSpeed(digit) {
  const rate = kSpeeds[digit - 1];
  if (rate === undefined)
    return false;
  setPace(rate, false, true);
  return true;
}

// The pace kept from the last visit ({rate, paused}), or null; a kept
// value that is not a pace is dropped.
export function storedPace() {
  const stored = store.get('speed');
  if (stored === null)
    return null;
  if (stored === 'paused')
    return {rate: 0, paused: true};
  const rate = readRate(stored);
  if (rate !== null)
    return {rate, paused: false};
  store.forget('speed');
  return null;
}
