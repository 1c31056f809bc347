// The figure in the address, read as the share link writes it, and the
// share link to what the view shows, which the address bar follows:
//
//   curve-lines.html?press=5,4&release=4,5&size=200,180&rate=100000&zoom=2
//   curve-sweep.html?input=press:5,4;press:87,41
//
// press and release are view coordinates, pressed and let go as the
// headless display's `press` and `release` do (without a release, where it
// was pressed); a press lies in the view, a release anywhere (a drag may
// end outside the view).  size is the view's, as the corner makes it; rate
// the program's messages a second (0: no limit), as CURVES_RATE; zoom the
// page's pixels per view pixel.  Where figures pile up, input lists what
// was done, in order: press:X,Y, release:X,Y, size:W,H, and messages:N,
// which lets exactly N of the program's messages through before what
// follows (or, last, holds the figure there: the page starts paused);
// without it, what follows comes once the figure before it has ended.
import {drawing, exactCount, onFigure} from './progress.js';
import {onPaceChange, onStep, pace, rateRule, readRate} from './pace.js';
import {kMaxExtent, kMaxZoom, kProgramSize, program, takesRelease} from './program.js';
import {session} from './session.js';
import {unwarn, warn} from './status.js';
import {coordinate, quote, whole} from './text.js';
import {zoomForLink} from './view.js';

// The most items of input an address may hold.
const kMostItems = 1000;
// The most messages an item lets through, as a step does.
const kMostMessages = 1e9;

const sizeRule = `the view's width and height, two whole numbers from 1 to ${kMaxExtent}`;
const pointRule = (size) => `a point in the view, from 0,0 to below ${size[0]},${size[1]}`;
const releaseRule = 'a point, two numbers (a minus sign and a decimal point allowed)';

// Reads "X,Y" as two numbers, or returns null.
function pair(text, check) {
  const parts = text.split(',');
  if (parts.length !== 2 || !parts.every(check))
    return null;
  return parts.map(Number);
}
const sizeOf = (text) => {
  const size = pair(text, (part) => whole(part, 4));
  return size && size.every((v) => v >= 1 && v <= kMaxExtent) ? size : null;
};
const pressOf = (text, size) => {
  const point = pair(text, (part) => coordinate(part));
  return point && point[0] < size[0] && point[1] < size[1] ? point : null;
};
const releaseOf = (text) => pair(text, (part) => coordinate(part, true));

// The address's settings: {errors, size, items, rate, scale}, where size is
// the view's before the first item, items what is done in the view (as in
// `input`), and each is null where the address says nothing of it; each
// bad value goes into `errors`.
export function readAddress(search) {
  const address = new URLSearchParams(search);
  const errors = [];
  const one = (name) => {
    const all = address.getAll(name);
    if (all.length > 1)
      errors.push(`${name} is given ${all.length} times.`);
    return all.length === 1 ? all[0] : null;
  };
  let size = null;
  const sizeText = one('size');
  if (sizeText !== null && !(size = sizeOf(sizeText)))
    errors.push(`size must be ${sizeRule} (size=200,180), not ${quote(sizeText)}.`);
  const first = size ?? kProgramSize;

  let items = null;
  const pressText = one('press'), releaseText = one('release'), inputText = one('input');
  if (inputText !== null && (pressText !== null || releaseText !== null)) {
    errors.push('input and press are two ways to give the figure: give one of them.');
  } else if (inputText !== null) {
    items = readInput(inputText, first, errors);
  } else if (pressText !== null || releaseText !== null) {
    const press = pressText === null ? null : pressOf(pressText, first);
    if (pressText !== null && !press)
      errors.push(`press must be ${pointRule(first)} (press=5,4), not ${quote(pressText)}.`);
    const release = releaseText === null ? null : releaseOf(releaseText);
    if (releaseText !== null && !release)
      errors.push(`release must be ${releaseRule} (release=4,5), not ${quote(releaseText)}.`);
    if (release && pressText === null && !errors.length)
      errors.push('release needs a press too (press=5,4&release=4,5).');
    if (press) {
      items = [{what: 'press', x: press[0], y: press[1]}];
      if (takesRelease) {
        const [x, y] = release ?? press;
        items.push({what: 'release', x, y});
      }
    }
  }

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
  return {errors, size, items, rate, scale};
}

// The items of `input`, with the view's size at each press; null, with the
// reasons in `errors`, when one cannot be done.
function readInput(text, size, errors) {
  const parts = text.split(';');
  if (parts.length > kMostItems) {
    errors.push(`input holds at most ${kMostItems} items, not ${parts.length}.`);
    return null;
  }
  const items = [];
  let current = size;
  for (const [n, part] of parts.entries()) {
    const [word, value = '', ...rest] = part.split(':');
    const where = `input's item ${n + 1}, ${quote(part)},`;
    let item = null;
    if (rest.length) {
      item = null;
    } else if (word === 'press') {
      const point = pressOf(value, current);
      if (!point) {
        errors.push(`${where} must be press:X,Y with ${pointRule(current)}.`);
        return null;
      }
      item = {what: 'press', x: point[0], y: point[1]};
    } else if (word === 'release' && takesRelease) {
      const point = releaseOf(value);
      if (!point) {
        errors.push(`${where} must be release:X,Y with ${releaseRule}.`);
        return null;
      }
      item = {what: 'release', x: point[0], y: point[1]};
    } else if (word === 'size') {
      const extents = sizeOf(value);
      if (!extents) {
        errors.push(`${where} must be size:W,H with ${sizeRule}.`);
        return null;
      }
      current = extents;
      item = {what: 'size', w: extents[0], h: extents[1]};
    } else if (word === 'messages') {
      if (!whole(value, 10) || Number(value) > kMostMessages || !items.length ||
          items.at(-1).what === 'messages') {
        errors.push(`${where} must be messages:N after something done in the view, N a whole number from 0 to ` +
                    `${kMostMessages.toLocaleString('en-US')}.`);
        return null;
      }
      item = {what: 'messages', count: Number(value)};
    }
    if (!item) {
      const words = takesRelease ? 'press, release, size or messages' : 'press, size or messages';
      errors.push(`${where} is not one of ${words} with its numbers (press:5,4).`);
      return null;
    }
    items.push(item);
  }
  return items;
}

// ---- What the view shows, and its link ----

const last = document.getElementById('last');
const share = document.getElementById('share');
const copy = document.getElementById('copy');
const send = document.getElementById('send');
const copied = document.getElementById('copied');
const inexact = document.getElementById('inexact');

// What was done in the first window since its run began, as items of
// `input`; the view's size before them; and the inputs that came while a
// figure ran at a count the page cannot know.
let items = [];
let startSize = kProgramSize;
let cuts = [];

// A new run at `size` ([width, height]): nothing done yet.
export function startRecord(size) {
  items = [];
  cuts = [];
  startSize = size ?? kProgramSize;
  showLink();
}

// The page sends the first window a press (what 0), a release (1), or the
// corner's new size; a release counts only where the program takes one.
// Called before the window has it.
export function record(what, a, b) {
  if (what === 1 && !takesRelease)
    return;
  const item = what === 0 ? {what: 'press', x: a, y: b} : what === 1 ? {what: 'release', x: a, y: b}
                                                                      : {what: 'size', w: a, h: b};
  if (drawing()) {
    const count = exactCount();
    const [before, press] = items.slice(-2);
    if (count === null) {
      cuts.push(item);
    } else if (what === 1 && press && press.what === 'press' && before.what === 'messages') {
      // The release of a drag begun over a held figure: the figure's
      // count is the one it has now (a step may have come between), and
      // it goes before the press, where a replay reads it.
      before.count = count;
    } else {
      items.push({what: 'messages', count});
    }
  }
  items.push(item);
  showLink();
}

const said = (item) => (item.what === 'size' ? `the resize to ${item.w} × ${item.h}`
                                             : `the ${item.what} at (${item.x}, ${item.y})`);

// The link's query for what the view shows, or null before anything.
function linkQuery() {
  let size = startSize;
  let done = items.slice();
  // A resize before anything else is the size to start at.
  while (done.length && done[0].what === 'size') {
    size = [done[0].w, done[0].h];
    done.shift();
  }
  // A press of a drag not yet let go has started nothing, and the count
  // written before it is the one written after it below.
  if (takesRelease && done.length && done.at(-1).what === 'press') {
    done.pop();
    if (done.length && done.at(-1).what === 'messages')
      done.pop();
  }
  const count = exactCount();
  if (drawing() && count !== null && done.length)
    done.push({what: 'messages', count});
  if (!done.length)
    return null;
  const text = (item) => (item.what === 'messages' ? `messages:${item.count}`
                          : item.what === 'size' ? `size:${item.w},${item.h}` : `${item.what}:${item.x},${item.y}`);
  const simple = takesRelease ? done.length === 2 && done[0].what === 'press' && done[1].what === 'release'
                              : done.length === 1 && done[0].what === 'press';
  let query = simple ? `?press=${done[0].x},${done[0].y}` : `?input=${done.map(text).join(';')}`;
  if (simple && takesRelease)
    query += `&release=${done[1].x},${done[1].y}`;
  if (size[0] !== kProgramSize[0] || size[1] !== kProgramSize[1])
    query += `&size=${size[0]},${size[1]}`;
  if (pace.rate > 0)
    query += `&rate=${pace.rate}`;
  const zoom = zoomForLink();
  if (zoom !== null)
    query += `&zoom=${zoom}`;
  return query;
}

const page = () => location.pathname.split('/').pop() || `${program}.html`;

// The words beside the window, the link, and the address bar, which
// follows the figure (a reload draws it again).
export function showLink() {
  const presses = items.filter((item) => item.what === 'press');
  const releases = items.filter((item) => item.what === 'release');
  if (!presses.length) {
    last.textContent = 'Nothing pressed yet.';
  } else {
    const press = presses.at(-1), release = releases.at(-1);
    let text = `Last press at (${press.x}, ${press.y})`;
    if (takesRelease && release && items.lastIndexOf(release) > items.lastIndexOf(press))
      text += `, release at (${release.x}, ${release.y})`;
    last.textContent = `${text}.`;
  }
  const query = linkQuery();
  share.hidden = copy.hidden = query === null;
  send.hidden = query === null || !navigator.share;
  copied.textContent = '';
  inexact.hidden = !cuts.length || query === null;
  if (cuts.length)
    inexact.textContent = `${cuts.map(said).join(', ')} came while a figure was drawing, at a point the page cannot ` +
                          'know, and the link draws that figure whole first. (Pause the speed before such a press ' +
                          'and step the figure on: the link then keeps the count.)';
  if (query === null)
    return;
  share.href = page() + query;
  if (location.search !== query && session.running)
    history.replaceState(null, '', share.href);
}

// The address without a figure, once the view has been cleared or the
// program starts again: only the zoom stays.
export function forgetAddress() {
  const zoom = zoomForLink();
  history.replaceState(null, '', page() + (zoom !== null ? `?zoom=${zoom}` : ''));
}

// The zoom is part of the link, and so are the pace and a figure's count
// of messages while it is held, which each step adds to.
document.getElementById('zoom').addEventListener('change', showLink);
onPaceChange(showLink);
onStep(showLink);
onFigure(showLink);

copy.addEventListener('click', () => {
  const text = share.href;
  const done = () => {
    unwarn('copy');
    copied.textContent = 'The link is copied.';
  };
  if (navigator.clipboard && navigator.clipboard.writeText) {
    navigator.clipboard.writeText(text).then(done, (error) =>
      warn(`The browser would not copy the link (${error.message}); it is the link "A link to this figure".`,
           'copy'));
  } else {
    warn('This browser copies nothing for a page: the link is "A link to this figure".', 'copy');
  }
});
send.addEventListener('click', () => {
  navigator.share({title: document.title, url: share.href}).catch((error) => {
    if (error.name !== 'AbortError')
      warn(`The browser could not share the link: ${error.message}`, 'copy');
  });
});

// The name of a picture of the figure: the program and the numbers of its
// last press and release (curve-lines-5-4-4-5.png).
export function pictureName() {
  const press = items.filter((item) => item.what === 'press').at(-1);
  const release = items.filter((item) => item.what === 'release').at(-1);
  const numbers = press ? [press.x, press.y] : [];
  if (takesRelease && press && release && items.lastIndexOf(release) > items.lastIndexOf(press))
    numbers.push(release.x, release.y);
  return [program, ...numbers].join('-') + '.png';
}
