// Save PNG: the view as a picture, one pixel per view pixel, named after
// the figure.
import {pictureName} from './link.js';
import {unwarn, warn} from './status.js';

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
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = pictureName();
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
  }, 'image/png');
});
