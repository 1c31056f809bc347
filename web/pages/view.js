// The view on the page: its scale (page pixels per view pixel, a whole
// number), the zoom menu and full screen that choose it, and the words
// beside the window.  The zoom is 1× where a mouse points and "fit" on a
// touch screen until a person chooses another, which is kept for the next
// visit; "fit" is the most that leaves the window within the desktop.  A
// view larger than the desktop scrolls with it, by finger too (outside the
// view, where a finger draws).
import {kMaxZoom} from './program.js';
import {session} from './session.js';
import {unwarn, warn} from './status.js';
import {store} from './store.js';

const desktop = document.getElementById('desktop');
const info = document.getElementById('info');
const zoom = document.getElementById('zoom');
const fullscreen = document.getElementById('fullscreen');
const coarse = matchMedia('(pointer: coarse)');

// What the zoom is when nobody chose one.
const byDefault = () => (coarse.matches ? 'fit' : '1');
let chosen = false;
const isChoice = (value) => [...zoom.options].some((option) => option.value === value);
const stored = store.get('zoom');
if (stored !== null && isChoice(stored)) {
  zoom.value = stored;
  chosen = true;
} else {
  zoom.value = byDefault();
}

// Room kept right of and below the window for its resize corner.
const kRoom = 40;

// The zoom chosen, the most that fits in full screen, or to fit.
function chooseScale() {
  const w = session.display && session.display.first();
  if (!w)
    return 1;
  if (document.fullscreenElement && document.fullscreenElement === w.content)
    return Math.max(1, Math.floor(Math.min(w.content.clientWidth / w.width, w.content.clientHeight / w.height)));
  if (zoom.value !== 'fit')
    return Number(zoom.value);
  const across = Math.floor((desktop.clientWidth - w.left - (coarse.matches ? 32 : kRoom)) / w.width);
  const down = Math.floor((desktop.clientHeight - w.top - kRoom) / w.height);
  return Math.max(1, Math.min(kMaxZoom, across, down));
}
export function rescale() {
  if (session.display)
    session.display.setScale(chooseScale());
  layout();
}

// The zoom the address asks for, a whole number from 1 to kMaxZoom, chosen
// in the menu for this visit (with a choice of its own when the menu has
// none).
export function chooseZoom(scale) {
  if (!isChoice(String(scale))) {
    const option = document.createElement('option');
    option.value = option.textContent = String(scale);
    option.textContent += '×';
    zoom.append(option);
  }
  zoom.value = String(scale);
  chosen = true;
}

// The zoom a share link names: a number that is not what the page would
// choose by itself, or null.
export const zoomForLink = () => (zoom.value !== 'fit' && zoom.value !== byDefault() ? Number(zoom.value) : null);

// The words beside the window where there is room, else under it.
export function layout() {
  const w = session.display && session.display.first();
  if (!w)
    return;
  const scale = session.display.scale;
  const right = w.left + w.width * scale + kRoom;
  if (desktop.clientWidth - right >= 260) {
    info.style.left = right + 'px';
    info.style.top = Math.max(0, w.top - 21) + 'px';
    info.style.right = '';
  } else {
    info.style.left = '12px';
    info.style.right = '12px';
    info.style.top = w.top + w.height * scale + kRoom + 'px';
  }
}

// The desktop starts on a whole CSS pixel, however high the bar and the
// message above it are, so that the window's pixels are the page's.
const align = () => {
  desktop.style.marginTop = '0px';
  const top = desktop.getBoundingClientRect().top + window.scrollY;
  desktop.style.marginTop = `${Math.ceil(top) - top}px`;
};
new ResizeObserver(align).observe(desktop.previousElementSibling);
new ResizeObserver(align).observe(document.querySelector('.bar'));
zoom.addEventListener('change', () => {
  chosen = true;
  store.set('zoom', zoom.value);
  rescale();
});
coarse.addEventListener('change', () => {
  if (!chosen)
    zoom.value = byDefault();
  rescale();
});
window.addEventListener('resize', rescale);
document.addEventListener('fullscreenchange', rescale);

fullscreen.addEventListener('click', () => {
  const w = session.display && session.display.first();
  if (!w)
    return;
  if (!w.content.requestFullscreen) {
    warn('This browser shows no page element in full screen; the zoom scales the view instead.', 'fullscreen');
    return;
  }
  unwarn('fullscreen');
  w.content.requestFullscreen().catch((error) => warn(`Full screen was refused: ${error.message}`, 'fullscreen'));
});
