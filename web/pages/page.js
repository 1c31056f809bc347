// A program's page: the controls in the bar, the status line, and
// window.curves, for people and tests that script the page:
//
//   curves.ready       true once the window is shown
//   curves.exitStatus  null while the program runs, its exit status after
//   curves.idle()      resolves when the window has nothing waiting and is
//                      handling nothing, with what it drew on the page
//
// The program itself runs in web workers, which need a cross-origin isolated
// page; without it the page says what the server must send and runs nothing.
'use strict';

(() => {
  const program = document.body.dataset.program;
  const status = document.getElementById('status');
  const say = (text) => { status.textContent = text; };
  let display = null;
  const shown = [];  // resolves of curves.idle() calls made before the window was shown
  const curves = {
    ready: false,
    exitStatus: null,
    idle() {
      if (curves.exitStatus !== null)
        return Promise.resolve();
      if (!curves.ready)
        return new Promise((resolve) => shown.push(resolve)).then(() => curves.idle());
      return display.idle();
    },
  };
  window.curves = curves;

  if (!window.crossOriginIsolated) {
    say('This page needs cross-origin isolation: the server must send ' +
        '"Cross-Origin-Opener-Policy: same-origin" and "Cross-Origin-Embedder-Policy: require-corp".');
    return;
  }

  const ended = (text, code) => {
    if (curves.exitStatus !== null)
      return;
    curves.exitStatus = code;
    if (display)
      display.end();
    shown.splice(0).forEach((resolve) => resolve());
    say(text);
  };
  let lastError = '';
  const Module = {
    print: (text) => console.log(text),
    printErr: (text) => { lastError = text; console.warn(text); },
    onExit: (code) => ended(`${program} has ended with exit status ${code}` + (lastError ? `: ${lastError}` : '.'), code),
    onAbort: (what) => ended(`${program} has stopped: ${lastError || what}`, 1),
  };
  // An initial rate from the address (curve-dots.html?rate=100), as
  // CURVES_RATE gives it natively.
  const rate = new URLSearchParams(location.search).get('rate');
  if (rate !== null)
    Module.preRun = [() => { ENV.CURVES_RATE = rate; }];
  window.Module = Module;

  display = new CurvesDisplay(document.getElementById('desktop'), Module);
  Module.curvesDisplay = display;
  // The controls act on the windows there are, so they wait for the first.
  const controls = [document.getElementById('speed'), document.getElementById('steps')];
  controls.forEach((control) => { control.disabled = true; });
  display.onShow = () => {
    controls.forEach((control) => { control.disabled = false; });
    curves.ready = true;
    say(`${program} is running.`);
    shown.splice(0).forEach((resolve) => resolve());
  };

  // The speed control sets the rate of every window; "paused" holds the
  // program's messages, and the step button lets some of them through.
  const speed = document.getElementById('speed');
  const step = document.getElementById('step');
  const steps = document.getElementById('steps');
  if (rate !== null && Number(rate) >= 0) {
    const option = document.createElement('option');
    option.value = String(Number(rate));
    option.textContent = `${option.value} a second`;
    speed.prepend(option);
    speed.value = option.value;
  }
  speed.addEventListener('change', () => {
    const paused = speed.value === 'paused';
    step.disabled = !paused;
    if (paused)
      display.step(0);
    else
      display.setRate(Number(speed.value));
  });
  step.addEventListener('click', () => {
    const count = Math.floor(Number(steps.value));
    if (count >= 1)
      display.step(count);
  });

  const script = document.createElement('script');
  script.src = `${program}.js`;
  script.onerror = () => ended(`${program}.js could not be loaded.`, 1);
  document.body.appendChild(script);
})();
