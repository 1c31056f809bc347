// The bar's controls of the pace: the speed menu, which follows the pace
// however it was chosen and says what each speed shows of a figure, and
// the step button with its count; and the bar as a whole, usable only
// while the program runs.
import {kMaxStep} from './facts.js';
import {onPaceChange, pace, setPace, stepBy} from './pace.js';
import {kFigureMessages, kFirstRound} from './program.js';
import {session} from './session.js';
import {unwarn, warn} from './status.js';
import {duration, number, quote, whole} from './text.js';

const speed = document.getElementById('speed');
const step = document.getElementById('step');
const steps = document.getElementById('steps');
const paceSays = document.getElementById('pace-says');

// Every button, menu and field of the bar and of the words beside the
// window but "run again"; the step button only while the program is held.
export function setControls(enabled) {
  const all = document.querySelectorAll('.bar button, .bar select, .bar input, .info button:not(#again), .info input');
  all.forEach((control) => {
    control.disabled = !enabled;
  });
  step.disabled = !enabled || !pace.paused;
}

// What a rate shows of a figure that grows a message at a time: how long
// its first round takes, where its shape appears, and how long the whole.
function shows(rate) {
  if (!kFigureMessages)
    return rate === 0 ? 'every figure at once' : 'a figure at once, whatever the speed';
  if (rate === 0)
    return 'a figure in a second or two';
  const round = kFirstRound / rate, whole = kFigureMessages / rate;
  if (round < 1)
    return `the whole figure in ${duration(whole)}`;
  return `its shape in ${duration(round)}, the whole figure in ${duration(whole)}`;
}
// The menu's words for a choice: the rate, and in brief what it shows.
function describe(option) {
  if (option.value === 'paused')
    return 'paused, step by step';
  const rate = Number(option.value);
  if (rate === 0)
    return 'full speed';
  const name = `${number(rate)} a second`;
  if (!kFigureMessages)
    return name;
  const round = kFirstRound / rate;
  return `${name} (${round < 1 ? `all in ${duration(kFigureMessages / rate)}` : `shape in ${duration(round)}`})`;
}
for (const option of speed.options)
  option.textContent = describe(option);

// The menu shows the pace, with a choice of its own for a rate that is not
// one of the menu's, and the words under it what the pace shows.
const custom = document.createElement('option');
export function showPace() {
  const value = pace.paused ? 'paused' : String(pace.rate);
  if (![...speed.options].some((option) => option.value === value && option !== custom)) {
    custom.value = value;
    custom.textContent = describe(custom);
    speed.prepend(custom);
  } else {
    custom.remove();
  }
  speed.value = value;
  step.disabled = !session.running || !pace.paused;
  paceSays.textContent = pace.paused
    ? 'Paused: the program\'s messages wait, and the step button lets the number beside it through.'
    : `At ${pace.rate === 0 ? 'full speed' : `${number(pace.rate)} messages a second`}: ${shows(pace.rate)}.`;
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
  stepBy(Number(text));
};
step.addEventListener('click', stepNow);
steps.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && !step.disabled)
    stepNow();
});
