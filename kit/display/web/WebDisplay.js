// The page's half of the web display (WebDisplay.cpp has the other half and
// says how the two meet).  It runs on the browser's thread and never waits
// for the kit: it draws each window with its title bar, close box, view and
// resize corner, turns the page's input into calls of the exported
// curves_web_* functions, and draws the frames that the display thread
// stages, once per animation frame.
//
//   const display = new CurvesDisplay(desktop, module);
//   module.curvesDisplay = display;   // before the program starts
//
// The first window shown gets the ids #title, #close and #view.  Every view
// is shown at `scale` CSS pixels per pixel, a whole number, and a press by
// mouse, pen or finger at CSS offset (x, y) in it is a press at view
// (floor(x / scale), floor(y / scale)).
'use strict';

// Pointer events number the buttons 0 (primary), 1 (middle) and 2
// (secondary); `buttons` has them as bits 1, 4 and 2, as the kit does.
// The kit keeps which are held and counts double clicks.
const kButtonBits = [1, 4, 2];

class CurvesDisplay {
  // `desktop` is the element the windows are placed in, its top left corner
  // the screen's (0, 0); `module` is the program's Emscripten module;
  // `maxExtent` the largest width or height, in pixels, that dragging a
  // window's corner makes (the page's, kMaxViewExtent of facts.js).
  constructor(desktop, module, maxExtent) {
    this.desktop = desktop;
    this.module = module;
    this.windows = new Map();
    this.shown = 0;           // windows ever shown
    this.idleWaits = [];      // {ticket, resolve}
    this.ended = false;
    this.scale = 1;           // CSS pixels per pixel of every view
    this.onShow = () => {};   // called with each window shown
    this.onInput = () => {};  // (window, what, x, y) for each press (0), release (1) sent
    this.onResize = () => {}; // (window) once the corner has resized it
    this.onLayout = () => {}; // (window) when its size on the page changes
    this.onRecorded = () => {};     // (window, blob) with the file of a recording (record())
    this.onRecordFailed = () => {}; // (window, why) when a recording could not be made
    this.maxExtent = maxExtent;
    this.frame = this.frame.bind(this);
    requestAnimationFrame(this.frame);
  }

  // The display thread shows a window (through MAIN_THREAD_EM_ASM).  `slot`
  // is the address of its FrameSlot; the frame is the content's, on the
  // desktop.
  attach(id, slot, title, left, top, width, height, resizable) {
    const first = this.shown++ === 0;
    const element = document.createElement('div');
    element.className = 'window';
    element.innerHTML =
      '<div class="tab"><button class="close" type="button" title="Close" aria-label="Close"></button>' +
      '<span class="title"></span></div>' +
      '<div class="content"><canvas class="view" tabindex="0"></canvas></div>' +
      (resizable ? '<div class="corner" title="Resize"></div>' : '');
    const titleElement = element.querySelector('.title');
    const close = element.querySelector('.close');
    const content = element.querySelector('.content');
    const canvas = element.querySelector('canvas');
    const corner = element.querySelector('.corner');
    if (first) {
      titleElement.id = 'title';
      close.id = 'close';
      canvas.id = 'view';
    }
    titleElement.textContent = title;
    canvas.setAttribute('aria-label', `the view of ${title}`);
    close.setAttribute('aria-label', `Close ${title}`);
    close.title = `Close ${title}`;
    const w = {
      id, slot, element, content, canvas, width, height, image: null,
      left: Math.floor(left), top: Math.floor(top),
      pointer: null, button: 0, last: null,
    };
    element.style.left = w.left + 'px';
    element.style.top = w.top + 'px';
    w.context = canvas.getContext('2d', {alpha: false});
    this.size(w, width, height);
    this.show(w, width, height);
    w.context.fillStyle = '#ffffff';
    w.context.fillRect(0, 0, width, height);
    this.desktop.appendChild(element);
    this.windows.set(id, w);

    close.addEventListener('click', () => this.close(w));
    this.listen(w);
    if (corner)
      this.resizable(w, corner);
    this.onShow(w);
  }

  // The window has gone; the display thread frees its slot after this.
  detach(id) {
    const w = this.windows.get(id);
    if (!w)
      return;
    w.element.remove();
    this.windows.delete(id);
  }

  // The first window shown, while it is there.
  first() {
    const [w] = this.windows.values();
    return w && w.canvas.id === 'view' ? w : null;
  }
  // The window whose view `element` is.
  windowOf(element) {
    for (const w of this.windows.values())
      if (w.canvas === element)
        return w;
    return null;
  }

  // A promise that resolves once every window has nothing waiting, is
  // handling nothing, and its canvas as of then is on the page; at once
  // when the program has ended.
  idle() {
    if (this.ended)
      return Promise.resolve();
    const ticket = this.call('curves_web_want_idle');
    return new Promise((resolve) => this.idleWaits.push({ticket, resolve}));
  }

  // At most `perSecond` of the program's messages a second (0: no limit).
  setRate(perSecond) { this.call('curves_web_rate', perSecond); }
  // Holds the program's messages and lets `count` more through; input
  // after a step waits until the step is done.
  step(count) { this.call('curves_web_step', count); }

  // What a person does with a window, for the page to do as well: a press
  // and a release of the primary button at view (x, y), the close box, and
  // the corner dragged to a content of width x height pixels.
  press(w, x, y) { this.input(w, 0, x, y, 1); }
  release(w, x, y) { this.input(w, 1, x, y, 1); }
  close(w) { this.call('curves_web_close', w.id); }
  resize(w, width, height) {
    if (width === w.width && height === w.height)
      return;
    this.size(w, width, height);
    // Bounds are inclusive: a content of 251 pixels ends at 250.
    this.call('curves_web_resize', w.id, width - 1, height - 1);
  }

  // Records the window as a lossless animated WebP, a frame per frame the
  // page draws, from now until its figure ends; `on` false ends it sooner.
  // The file comes to onRecorded().
  record(w, on) { this.call('curves_web_record', w.id, on ? 1 : 0); }
  // The display's encoder (through MAIN_THREAD_EM_ASM): the whole file of a
  // recording of window `id`, `size` bytes at `bytes`, copied out of the
  // program's memory before this returns.
  recorded(id, bytes, size) {
    const data = new Uint8Array(this.module.wasmMemory.buffer, bytes, size).slice();
    this.onRecorded(this.windows.get(id) ?? null, new Blob([data], {type: 'image/webp'}));
  }
  recordFailed(id, why) { this.onRecordFailed(this.windows.get(id) ?? null, why); }

  // Every view at `scale` CSS pixels per pixel, a whole number.
  setScale(scale) {
    if (scale === this.scale)
      return;
    this.scale = scale;
    for (const w of this.windows.values()) {
      this.size(w, w.width, w.height);
      this.show(w, w.canvas.width, w.canvas.height);
    }
  }

  // The program has ended: nothing more will be drawn, and a window it
  // left behind (when it stopped instead of quitting) goes.
  end() {
    this.ended = true;
    for (const w of this.windows.values())
      w.element.remove();
    this.windows.clear();
    for (const wait of this.idleWaits)
      wait.resolve();
    this.idleWaits = [];
  }

  call(name, ...args) {
    if (this.ended)
      return 0;
    return this.module['_' + name](...args);
  }

  // What (0 press, 1 release, 2 move) at view (x, y); `button` is the bit
  // of the one that went down or came up.
  input(w, what, x, y, button) {
    this.call('curves_web_mouse', w.id, what, x, y, button);
    if (what !== 2)
      this.onInput(w, what, x, y);
  }

  // The window's content: `width` x `height` pixels, at the scale.
  size(w, width, height) {
    w.content.style.width = width * this.scale + 'px';
    w.content.style.height = height * this.scale + 'px';
    w.width = width;
    w.height = height;
    this.onLayout(w);
  }
  // The canvas: as many pixels as the frame it shows, at the scale.
  show(w, width, height) {
    if (w.canvas.width !== width || w.canvas.height !== height) {
      w.canvas.width = width;
      w.canvas.height = height;
    }
    w.canvas.style.width = width * this.scale + 'px';
    w.canvas.style.height = height * this.scale + 'px';
  }

  // Presses and releases on the view, and its moves, at the view's
  // coordinates: the pixel under the mouse, pen or finger.  The pointer
  // that pressed keeps the view until it comes up, as a grab does, so a
  // release outside it still reaches the view; other fingers meanwhile are
  // left alone.  Touching the view makes no click, so no button near it
  // can take a tap meant for the view (browsers move a tap onto a button
  // close by).
  listen(w) {
    const canvas = w.canvas;
    const where = (event) => {
      const box = canvas.getBoundingClientRect();
      return [Math.floor((event.clientX - box.left) / this.scale),
              Math.floor((event.clientY - box.top) / this.scale)];
    };
    const send = (what, event, button = 0) => {
      w.last = where(event);
      this.input(w, what, ...w.last, button);
    };
    // A button beyond the three (a pen's eraser, say) presses as the primary.
    const bit = (event) => kButtonBits[event.button] ?? 1;
    canvas.addEventListener('pointerdown', (event) => {
      canvas.focus({preventScroll: true});
      if (w.pointer !== null)
        return;
      w.pointer = event.pointerId;
      w.button = bit(event);
      canvas.setPointerCapture(event.pointerId);
      send(0, event, w.button);
    });
    canvas.addEventListener('pointermove', (event) => {
      if (w.pointer !== null && event.pointerId !== w.pointer)
        return;
      // Another button pressed or let go while one is down.
      if (w.pointer !== null && event.button >= 0 && event.button < 3) {
        const down = (event.buttons & bit(event)) !== 0;
        send(down ? 0 : 1, event, bit(event));
        return;
      }
      send(2, event);
    });
    canvas.addEventListener('pointerup', (event) => {
      if (event.pointerId !== w.pointer)
        return;
      w.pointer = null;
      send(1, event, bit(event));
    });
    // The browser took the pointer over, or the view lost it: the button
    // comes up where it was.
    const lost = (event) => {
      if (event.pointerId !== w.pointer)
        return;
      w.pointer = null;
      if (w.last)
        this.input(w, 1, ...w.last, w.button);
    };
    canvas.addEventListener('pointercancel', lost);
    canvas.addEventListener('lostpointercapture', lost);
    canvas.addEventListener('touchstart', (event) => event.preventDefault(), {passive: false});
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  // Dragging the lower right corner, by mouse, pen or finger, draws an
  // outline of the new size; the window takes that size when the pointer
  // comes up.
  resizable(w, corner) {
    corner.addEventListener('touchstart', (event) => event.preventDefault(), {passive: false});
    corner.addEventListener('pointerdown', (event) => {
      if (event.button !== 0 || w.resizing)
        return;
      event.preventDefault();
      w.resizing = new AbortController();
      const signal = w.resizing.signal;
      corner.setPointerCapture(event.pointerId);
      const startX = event.clientX, startY = event.clientY, scale = this.scale;
      const outline = document.createElement('div');
      outline.className = 'outline';
      outline.style.left = w.element.style.left;
      outline.style.top = w.element.style.top;
      this.desktop.appendChild(outline);
      let width = w.width, height = w.height;
      const clamp = (v) => Math.min(this.maxExtent, Math.max(1, Math.round(v)));
      const track = (e) => {
        if (e.pointerId !== event.pointerId)
          return;
        width = clamp(w.width + (e.clientX - startX) / scale);
        height = clamp(w.height + (e.clientY - startY) / scale);
        outline.style.width = width * scale + 'px';
        outline.style.height = height * scale + 'px';
      };
      const done = (e, apply) => {
        if (e.pointerId !== event.pointerId)
          return;
        if (apply)
          track(e);
        w.resizing.abort();
        w.resizing = null;
        outline.remove();
        if (!apply || (width === w.width && height === w.height))
          return;
        this.resize(w, width, height);
        this.onResize(w);
      };
      track(event);
      corner.addEventListener('pointermove', track, {signal});
      corner.addEventListener('pointerup', (e) => done(e, true), {signal});
      corner.addEventListener('pointercancel', (e) => done(e, false), {signal});
    });
  }

  // Once per animation frame: draws every staged frame, answers the idle
  // requests the display thread has answered, and ticks the display thread.
  frame() {
    if (this.ended)
      return;
    if (this.windows.size === 0 && this.idleWaits.length === 0) {
      requestAnimationFrame(this.frame);
      return;
    }
    const buffer = this.module.wasmMemory.buffer;
    const words = new Int32Array(buffer);
    // Read before drawing: a frame staged before an answer is drawn first.
    const answered = Atomics.load(words, this.call('curves_web_idle_done') >> 2);
    for (const w of this.windows.values()) {
      const at = w.slot >> 2;
      if (Atomics.load(words, at) !== 1)
        continue;
      const width = words[at + 1], height = words[at + 2], pixels = words[at + 3] >>> 0;
      if (w.canvas.width !== width || w.canvas.height !== height) {
        this.show(w, width, height);
        this.onLayout(w);
      }
      if (!w.image || w.image.width !== width || w.image.height !== height)
        w.image = w.context.createImageData(width, height);
      w.image.data.set(new Uint8Array(buffer, pixels, width * height * 4));
      w.context.putImageData(w.image, 0, 0);
      Atomics.store(words, at, 0);
    }
    this.idleWaits = this.idleWaits.filter((wait) => {
      if (answered - wait.ticket < 0)
        return true;
      wait.resolve();
      return false;
    });
    this.call('curves_web_tick');
    requestAnimationFrame(this.frame);
  }
}
