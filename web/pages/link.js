// The figure in the address, read as the share link writes it, and the
// share link to what was last pressed:
//
//   curve-lines.html?press=5,4&release=4,5&size=200,180&rate=100000&zoom=2
//
// press and release are whole view pixels, pressed and let go as the
// headless display's `press` and `release` do (without a release, where it
// was pressed); size is the view's, as the corner makes it; rate is the
// program's messages a second (0: no limit), as CURVES_RATE; zoom is the
// page's pixels per view pixel.
import {pace, rateRule, readRate} from './pace.js';
import {kMaxExtent, kMaxZoom, kProgramSize, program, takesRelease} from './program.js';
import {session} from './session.js';
import {quote, whole} from './text.js';

// The address's settings ({errors, size, press, release, rate, scale},
// null where the address says nothing); each bad value goes into `errors`.
export function readAddress(search) {
  const address = new URLSearchParams(search);
  const errors = [];
  const one = (name) => {
    const all = address.getAll(name);
    if (all.length > 1)
      errors.push(`${name} is given ${all.length} times.`);
    return all.length === 1 ? all[0] : null;
  };
  const pair = (name, what, check) => {
    const text = one(name);
    if (text === null)
      return null;
    const parts = text.split(',');
    if (parts.length === 2 && parts.every((part) => whole(part)) && check(...parts.map(Number)))
      return parts.map(Number);
    errors.push(`${name} must be ${what}, not ${quote(text)}.`);
    return null;
  };
  const size = pair('size', `the view's width and height, two whole numbers from 1 to ${kMaxExtent} (size=200,180)`,
                    (w, h) => w >= 1 && h >= 1 && w <= kMaxExtent && h <= kMaxExtent);
  const [width, height] = size ?? kProgramSize;
  const inView = (x, y) => x < width && y < height;
  const point = (what) => `a point in the view, two whole numbers from 0,0 to ${width - 1},${height - 1} ` +
                          `(${what}=5,4)`;
  const press = pair('press', point('press'), inView);
  const release = pair('release', point('release'), inView);
  if (release && !press && !errors.length)
    errors.push('release needs a press too (press=5,4&release=4,5).');
  let rate = null;
  const rateText = one('rate');
  if (rateText !== null) {
    rate = readRate(rateText);
    if (rate === null)
      errors.push(`rate must be ${rateRule} (0: no limit), not ${quote(rateText)}.`);
  }
  let scale = null;
  const zoomText = one('zoom');
  if (zoomText !== null) {
    if (whole(zoomText, 2) && Number(zoomText) >= 1 && Number(zoomText) <= kMaxZoom)
      scale = Number(zoomText);
    else
      errors.push(`zoom must be a whole number from 1 to ${kMaxZoom}, not ${quote(zoomText)}.`);
  }
  return {errors, size, press, release, rate, scale};
}

// What was last pressed and released in the first window, said beside it
// with the link that draws it anew.
const last = document.getElementById('last');
const share = document.getElementById('share');
let pressed = null, released = null;

// A press (`what` 0) or a release (1) at view (x, y).
export function pressedAt(what, x, y) {
  if (what === 0) {
    pressed = [x, y];
    released = null;
  } else {
    released = [x, y];
  }
  showPressed();
}
// A new run: nothing pressed yet.
export function forgetPressed() {
  pressed = released = null;
  showPressed();
}

export function showPressed() {
  if (!pressed) {
    last.textContent = 'Nothing pressed yet.';
    share.hidden = true;
    return;
  }
  const w = session.display && session.display.first();
  let text = `Last press at (${pressed.join(', ')})`;
  let query = `?press=${pressed.join(',')}`;
  if (takesRelease && released) {
    text += `, release at (${released.join(', ')})`;
    query += `&release=${released.join(',')}`;
  }
  last.textContent = text + '.';
  if (w && (w.width !== kProgramSize[0] || w.height !== kProgramSize[1]))
    query += `&size=${w.width},${w.height}`;
  if (pace.rate > 0)
    query += `&rate=${pace.rate}`;
  share.href = location.pathname.split('/').pop() + query;
  share.hidden = takesRelease && !released;
}

// The name of a picture of the figure: the program and the numbers of its
// link (curve-lines-5-4-4-5.png).
export function pictureName() {
  const numbers = [...(pressed ?? []), ...(takesRelease && released ? released : [])];
  return [program, ...numbers].join('-') + '.png';
}
