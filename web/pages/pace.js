// The pace of the program's messages: a rate a second (0: no limit) or held,
// as the speed menu, the keys, the address and the stored setting choose it.
import {session} from './session.js';
import {store} from './store.js';

// From no limit, slower() paces the window at this many messages a second;
// each slower() after that halves it, down to the least.
export const kFirstSlowRate = 1048576;
export const kLeastRate = 1 / 64;
// The most messages one step lets through.
export const kMaxStep = 1e9;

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

// Halving, doubling and lifting the limit, as the window's keys do; each
// ends a pause.
export const slower = () =>
  setPace(pace.rate > 0 ? Math.max(pace.rate / 2, kLeastRate) : kFirstSlowRate, false, true);
export const faster = () => setPace(pace.rate > 0 ? pace.rate * 2 : 0, false, true);
export const unlimited = () => setPace(0, false, true);

// The pace kept from the last visit ({rate, paused}), or null.
export function storedPace() {
  const stored = store.get('speed');
  if (stored === 'paused')
    return {rate: 0, paused: true};
  if (stored !== null && /^[0-9.]+$/.test(stored) && Number(stored) >= 0)
    return {rate: Number(stored), paused: false};
  return null;
}
