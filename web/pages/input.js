// The keys of the desktop's window on a focused view, without Ctrl, which
// the browser keeps: - + 0 halve, double and lift the limit on the pace,
// and Escape is the close box.  Each ends a pause.
import {faster, slower, unlimited} from './pace.js';
import {session} from './session.js';

document.getElementById('desktop').addEventListener('keydown', (event) => {
  const display = session.display;
  const w = display && display.windowOf(event.target);
  if (!w || !session.running || event.ctrlKey || event.metaKey || event.altKey)
    return;
  switch (event.key) {
  case '-':
    slower();
    break;
  case '+':
  case '=':
    faster();
    break;
  case '0':
    unlimited();
    break;
  case 'Escape':
    // In full screen the browser keeps Escape to leave it.
    if (document.fullscreenElement)
      return;
    display.close(w);
    break;
  default:
    return;
  }
  event.preventDefault();
});
