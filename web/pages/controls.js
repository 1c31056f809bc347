// The bar's controls of the pace: the speed menu, which follows the pace
// however it was chosen, and the step button with its count; and the bar
// as a whole, usable only while the program runs.
import {kMaxStep} from './facts.js';
import {onPaceChange, pace, setPace} from './pace.js';
import {program} from './program.js';
import {session} from './session.js';
import {say, unwarn, warn} from './status.js';
import {number, quote, whole} from './text.js';

const speed = document.getElementById('speed');
const step = document.getElementById('step');
const steps = document.getElementById('steps');

// Every button, menu and field of the bar; the step button only while the
// program is held.
export function setControls(enabled) {
  document.querySelectorAll('.bar button, .bar select, .bar input').forEach((control) => {
    control.disabled = !enabled;
  });
  step.disabled = !enabled || !pace.paused;
}

// The menu shows the pace, with a choice of its own for a rate that is not
// one of the menu's; while the program runs, the status says it too.
const custom = document.createElement('option');
export function showPace() {
  const value = pace.paused ? 'paused' : String(pace.rate);
  if (![...speed.options].some((option) => option.value === value && option !== custom)) {
    custom.value = value;
    custom.textContent = `${number(pace.rate)} a second`;
    speed.prepend(custom);
  } else {
    custom.remove();
  }
  speed.value = value;
  step.disabled = !session.running || !pace.paused;
  if (!session.running)
    return;
  if (pace.paused)
    say(`${program} is paused: the step button lets the number of messages beside it through.`);
  else if (pace.rate === 0)
    say(`${program} is running at full speed.`);
  else
    say(`${program} is running at ${number(pace.rate)} messages a second.`);
}
onPaceChange(showPace);

speed.addEventListener('change', () => {
  if (speed.value === 'paused')
    setPace(pace.rate, true, true);
  else
    setPace(Number(speed.value), false, true);
});

const stepNow = () => {
  const text = steps.value.trim();
  if (!whole(text, 10) || Number(text) < 1 || Number(text) > kMaxStep) {
    warn(`A step lets through a whole number of messages from 1 to ${number(kMaxStep)}, not ${quote(text)}.`,
         'step');
    return;
  }
  unwarn('step');
  session.display.step(Number(text));
};
step.addEventListener('click', stepNow);
steps.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && !step.disabled)
    stepNow();
});
