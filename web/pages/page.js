// A program's page: the controls in the bar, what to do and what is going on
// beside the window, the address's figure, and window.curves, for people
// and tests that script the page:
//
//   curves.ready       true once the window is shown
//   curves.exitStatus  null while the program runs, its exit status after
//   curves.idle()      resolves when the window has nothing waiting and is
//                      handling nothing, with what it drew on the page
//
// The address may hold a figure, as the share link writes it:
//
//   curve-lines.html?press=5,4&release=4,5&size=200,180&rate=100000&zoom=2
//
// press and release are whole view pixels, pressed and let go as the
// headless display's `press` and `release` do (without a release, where it
// was pressed); size is the view's, as the corner makes it; rate is the
// program's messages a second (0: no limit), as CURVES_RATE; zoom is the
// page's pixels per view pixel.  A value that is none of these is shown as a
// message, and nothing is drawn.
//
// The program itself runs in web workers, which need a cross-origin isolated
// page.  Where the server does not isolate the page, coi-serviceworker does
// and the page reloads once; where it cannot (a file, or plain http to
// another machine), the page says how to serve it and runs nothing.
'use strict';

(() => {
  const body = document.body;
  const program = body.dataset.program;
  const takesRelease = body.dataset.release === 'yes';
  const $ = (id) => document.getElementById(id);
  const status = $('status'), message = $('message'), desktop = $('desktop'), info = $('info');
  const speed = $('speed'), step = $('step'), steps = $('steps'), zoom = $('zoom');
  const fullscreen = $('fullscreen'), save = $('save'), again = $('again'), last = $('last'), share = $('share');
  const controls = [speed, step, steps, zoom, fullscreen, save];

  // From no limit, `-` slows the window to this many messages a second; each
  // `-` after that halves it, down to the least.
  const kFirstSlowRate = 1048576;
  const kLeastRate = 1 / 64;
  const kMaxStep = 1e9;
  const kMaxZoom = 8;
  const kMaxExtent = 4096;
  const coarse = matchMedia('(pointer: coarse)');

  const say = (text) => { status.textContent = text; };
  // One message at a time under the bar; `about` names what it is about, so
  // that doing that thing right takes it away again.
  let messageAbout = null;
  const warn = (text, about) => {
    message.textContent = text;
    message.hidden = false;
    messageAbout = about;
  };
  const unwarn = (about) => {
    if (messageAbout === about) {
      message.hidden = true;
      message.textContent = '';
    }
  };
  const quote = (text) => `"${text.length > 40 ? text.slice(0, 40) + '…' : text}"`;
  const number = (n) => n.toLocaleString('en-US', {maximumFractionDigits: 6});
  // Whole numbers as a person writes them: digits only.
  const whole = (text, digits = 9) => new RegExp(`^[0-9]{1,${digits}}$`).test(text);

  const store = {
    get(key) {
      try {
        return localStorage.getItem(`curves.${program}.${key}`);
      } catch {
        return null;
      }
    },
    set(key, value) {
      try {
        localStorage.setItem(`curves.${program}.${key}`, value);
      } catch {
        // A page without storage forgets, as before.
      }
    },
  };

  // The address's settings; each bad value goes into `errors`.
  function readAddress(search) {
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
    const [width, height] = size ?? [151, 151];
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
      if (/^([0-9]{1,12}(\.[0-9]{0,9})?|\.[0-9]{1,9})$/.test(rateText))
        rate = Number(rateText);
      else
        errors.push(`rate must be a number of messages a second, 0 or more (0: no limit), not ${quote(rateText)}.`);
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

  // ---- window.curves ----

  let display = null;
  let running = false;
  let shown = [];  // resolves of curves.idle() calls made before the window was shown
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
  const setControls = (enabled) => {
    controls.forEach((control) => { control.disabled = !enabled; });
    step.disabled = !enabled || !pace.paused;
  };

  // ---- the pace ----

  let pace = {rate: 0, paused: false};
  const custom = document.createElement('option');  // a rate that is not one of the choices
  function showPace() {
    const value = pace.paused ? 'paused' : String(pace.rate);
    if (![...speed.options].some((option) => option.value === value && option !== custom)) {
      custom.value = value;
      custom.textContent = `${number(pace.rate)} a second`;
      speed.prepend(custom);
    } else {
      custom.remove();
    }
    speed.value = value;
    step.disabled = !running || !pace.paused;
    if (!running)
      return;
    if (pace.paused)
      say(`${program} is paused: the step button lets the number of messages beside it through.`);
    else if (pace.rate === 0)
      say(`${program} is running at full speed.`);
    else
      say(`${program} is running at ${number(pace.rate)} messages a second.`);
  }
  function setPace(rate, paused, remember) {
    pace = {rate, paused};
    if (running)
      paused ? display.step(0) : display.setRate(rate);
    if (remember)
      store.set('speed', paused ? 'paused' : String(rate));
    showPace();
  }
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
    display.step(Number(text));
  };
  step.addEventListener('click', stepNow);
  steps.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !step.disabled)
      stepNow();
  });

  // The keys of the desktop's window, without Ctrl, which the browser keeps:
  // - + 0 halve, double and lift the limit on the pace, and Escape is the
  // close box.  Each ends a pause.
  desktop.addEventListener('keydown', (event) => {
    const w = display && display.windowOf(event.target);
    if (!w || !running || event.ctrlKey || event.metaKey || event.altKey)
      return;
    const rate = pace.rate;
    switch (event.key) {
    case '-':
      setPace(rate > 0 ? Math.max(rate / 2, kLeastRate) : kFirstSlowRate, false, true);
      break;
    case '+':
    case '=':
      setPace(rate > 0 ? rate * 2 : 0, false, true);
      break;
    case '0':
      setPace(0, false, true);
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

  // ---- the scale and the layout ----

  // Page pixels per view pixel: the zoom chosen, the most that fits in full
  // screen, or to fit: 1 where a mouse points, and on a touch screen the
  // most that leaves the window within the desktop.
  function chooseScale() {
    const w = display && display.first();
    if (!w)
      return 1;
    if (document.fullscreenElement && document.fullscreenElement === w.content)
      return Math.max(1, Math.floor(Math.min(w.content.clientWidth / w.width, w.content.clientHeight / w.height)));
    if (zoom.value !== 'fit')
      return Number(zoom.value);
    if (!coarse.matches)
      return 1;
    const across = Math.floor((desktop.clientWidth - w.left - 32) / w.width);
    const down = Math.floor((desktop.clientHeight - w.top - 32) / w.height);
    return Math.max(1, Math.min(kMaxZoom, across, down));
  }
  function rescale() {
    if (display)
      display.setScale(chooseScale());
    layout();
  }
  // The words beside the window where there is room, else under it.
  function layout() {
    const w = display && display.first();
    if (!w)
      return;
    const right = w.left + w.width * display.scale + 32;
    if (desktop.clientWidth - right >= 260) {
      info.style.left = right + 'px';
      info.style.top = Math.max(0, w.top - 21) + 'px';
      info.style.right = '';
    } else {
      info.style.left = '12px';
      info.style.right = '12px';
      info.style.top = w.top + w.height * display.scale + 36 + 'px';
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
  zoom.addEventListener('change', rescale);
  coarse.addEventListener('change', rescale);
  window.addEventListener('resize', rescale);
  document.addEventListener('fullscreenchange', rescale);
  fullscreen.addEventListener('click', () => {
    const w = display && display.first();
    if (!w)
      return;
    if (!w.content.requestFullscreen) {
      warn('This browser shows no page element in full screen; the zoom scales the view instead.', 'fullscreen');
      return;
    }
    unwarn('fullscreen');
    w.content.requestFullscreen().catch((error) => warn(`Full screen was refused: ${error.message}`, 'fullscreen'));
  });

  // ---- what was pressed, the share link, the picture ----

  let pressed = null, released = null;
  let lastSize = null;  // the first window's, for the next run
  function showPressed() {
    if (!pressed) {
      last.textContent = 'Nothing pressed yet.';
      share.hidden = true;
      return;
    }
    const w = display && display.first();
    let text = `Last press at (${pressed.join(', ')})`;
    let query = `?press=${pressed.join(',')}`;
    if (takesRelease && released) {
      text += `, release at (${released.join(', ')})`;
      query += `&release=${released.join(',')}`;
    }
    last.textContent = text + '.';
    if (w && (w.width !== 151 || w.height !== 151))
      query += `&size=${w.width},${w.height}`;
    if (pace.rate > 0)
      query += `&rate=${pace.rate}`;
    share.href = location.pathname.split('/').pop() + query;
    share.hidden = takesRelease && !released;
  }
  function pictureName() {
    const numbers = [...(pressed ?? []), ...(takesRelease && released ? released : [])];
    return [program, ...numbers].join('-') + '.png';
  }
  save.addEventListener('click', () => {
    const canvas = $('view');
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

  // ---- a run of the program ----

  // Starts the program with the window's content at `size` ([width,
  // height], or the program's own when null), then does `replay` ({press,
  // release}) as a person would.
  function start(size, replay) {
    curves.ready = false;
    curves.exitStatus = null;
    again.hidden = true;
    pressed = released = null;
    showPressed();
    say(`Loading ${program}…`);
    let lastError = '';
    const ended = (text, code) => {
      if (curves.exitStatus !== null)
        return;
      running = false;
      curves.exitStatus = code;
      display.end();
      shown.splice(0).forEach((resolve) => resolve());
      setControls(false);
      again.hidden = false;
      say(text);
    };
    const module = {
      print: (text) => console.log(text),
      printErr: (text) => { lastError = text; console.warn(text); },
      onExit: (code) => ended(`${program} has ended with exit status ${code}` + (lastError ? `: ${lastError}` : '.'),
                              code),
      onAbort: (what) => ended(`${program} has stopped: ${lastError || what}`, 1),
      preRun: [(m) => {
        if (pace.rate > 0)
          m.ENV.CURVES_RATE = String(pace.rate);
      }],
    };
    display = new CurvesDisplay(desktop, module);
    module.curvesDisplay = display;
    display.onShow = (w) => {
      if (w !== display.first())
        return;
      running = true;
      setControls(true);
      if (size)
        display.resize(w, ...size);
      if (pace.paused)
        display.step(0);
      rescale();
      if (replay && replay.press) {
        const [x, y] = replay.press;
        const [rx, ry] = replay.release ?? replay.press;
        display.press(w, x, y);
        display.release(w, rx, ry);
      }
      showPace();
      curves.ready = true;
      shown.splice(0).forEach((resolve) => resolve());
    };
    display.onInput = (w, what, x, y) => {
      if (w !== display.first())
        return;
      if (what === 0) {
        pressed = [x, y];
        released = null;
      } else {
        released = [x, y];
      }
      showPressed();
    };
    display.onResize = (w) => {
      store.set('size', `${w.width},${w.height}`);
      showPressed();
    };
    display.onLayout = (w) => {
      if (w.canvas.id === 'view')
        lastSize = [w.width, w.height];
      layout();
    };
    window.createCurvesProgram(module).catch((error) => ended(`${program} could not start: ${error}`, 1));
  }

  // ---- the page opens ----

  setControls(false);
  if (!window.crossOriginIsolated) {
    const headers = '"Cross-Origin-Opener-Policy: same-origin" and "Cross-Origin-Embedder-Policy: require-corp"';
    if (location.protocol === 'file:') {
      warn('This page is a file: a browser runs its program only from a web server. Run "make web" in the ' +
           'source tree and open the address it prints, or serve the folder build/web with any static web ' +
           'server over https or on localhost.', 'isolation');
      say(`${program} does not run from a file.`);
    } else if (!window.isSecureContext || !navigator.serviceWorker) {
      warn(`This page needs cross-origin isolation, which this browser gives only over https or on localhost: ` +
           `serve it there, or send ${headers} with every file.`, 'isolation');
      say(`${program} does not run here.`);
    } else if (navigator.serviceWorker.controller) {
      warn(`This page could not isolate itself on this server: it must send ${headers} with every file.`,
           'isolation');
      say(`${program} does not run here.`);
    } else {
      // coi-serviceworker reloads the page once it is in place.
      say(`Getting ${program} ready: the page reloads once to run on this server…`);
      navigator.serviceWorker.register('coi-serviceworker.js').catch((error) => {
        warn(`This page could not start its service worker (${error.message}); the server must send ${headers} ` +
             'with every file.', 'isolation');
        say(`${program} does not run here.`);
      });
    }
    return;
  }

  const wanted = readAddress(location.search);
  if (wanted.errors.length)
    warn(`This address draws nothing: ${wanted.errors.join(' ')}`, 'address');
  const ok = !wanted.errors.length;
  // A figure from the address is drawn as it was: at the address's size and
  // rate only.  Otherwise the page starts as it was left.
  const figure = ok && wanted.press !== null;
  if (ok && wanted.scale !== null) {
    if (![...zoom.options].some((option) => option.value === String(wanted.scale))) {
      const option = document.createElement('option');
      option.value = option.textContent = String(wanted.scale);
      option.textContent += '×';
      zoom.append(option);
    }
    zoom.value = String(wanted.scale);
  }
  const storedSpeed = store.get('speed');
  if (ok && wanted.rate !== null)
    pace = {rate: wanted.rate, paused: false};
  else if (!figure && storedSpeed === 'paused')
    pace = {rate: 0, paused: true};
  else if (!figure && storedSpeed !== null && /^[0-9.]+$/.test(storedSpeed) && Number(storedSpeed) >= 0)
    pace = {rate: Number(storedSpeed), paused: false};
  showPace();
  const storedSize = (store.get('size') ?? '').split(',');
  lastSize = figure ? wanted.size
             : ok && wanted.size ? wanted.size
             : storedSize.length === 2 && storedSize.every((v) => whole(v, 4) && Number(v) >= 1 && Number(v) <= kMaxExtent)
               ? storedSize.map(Number) : null;

  // Run again: the same size and pace as the run before.
  again.addEventListener('click', () => {
    unwarn('address');
    start(lastSize, null);
  });

  const script = document.createElement('script');
  script.src = `${program}.js`;
  script.onload = () => start(lastSize, figure ? wanted : null);
  script.onerror = () => say(`${program}.js could not be loaded.`);
  document.body.appendChild(script);
})();
