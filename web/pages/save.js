// Save PNG: the view as a picture, one pixel per view pixel, named after
// the figure.
import {pictureName} from './link.js';
import {unwarn, warn} from './status.js';

// Offers `blob` as a download called `name`.
export function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
}

document.getElementById('save').addEventListener('click', () => {
  const canvas = document.getElementById('view');
  if (!canvas)
    return;
  canvas.toBlob((blob) => {
    if (!blob) {
      warn('The browser could not make a PNG of the view.', 'save');
      return;
    }
    unwarn('save');
    download(blob, pictureName());
  }, 'image/png');
});
