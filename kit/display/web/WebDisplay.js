// The page's half of the web display (WebDisplay.cpp has the other half and
// says how the two meet).  It runs on the browser's thread and never waits
// for the kit: it draws each window with its title bar, close box, view and
// resize corner, turns the page's input into calls of the exported
// curves_web_* functions, and draws the frames that the display thread
// stages, once per animation frame.
//
//   const display = new CurvesDisplay(desktop, Module);
//   Module.curvesDisplay = display;   // before the program's script runs
//
// The first window shown gets the ids #title, #close and #view.
'use strict';

class CurvesDisplay {
  // `desktop` is the element the windows are placed in, its top left corner
  // the screen's (0, 0); `module` is the program's Emscripten module.
  constructor(desktop, module) {
    this.desktop = desktop;
    this.module = module;
    this.windows = new Map();
    this.shown = 0;           // windows ever shown
    this.idleWaits = [];      // {ticket, resolve}
    this.ended = false;
    this.onShow = () => {};   // called with each window shown
    this.maxExtent = 4096;    // the largest content a drag makes, in pixels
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
      '<div class="tab"><button class="close" type="button" title="Close"></button>' +
      '<span class="title"></span></div>' +
      '<div class="content"><canvas class="view"></canvas></div>' +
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
    element.style.left = Math.floor(left) + 'px';
    element.style.top = Math.floor(top) + 'px';
    const w = {id, slot, element, content, canvas, width, height, image: null, down: 0};
    w.context = canvas.getContext('2d', {alpha: false});
    this.size(w, width, height);
    this.show(w, width, height);
    w.context.fillStyle = '#ffffff';
    w.context.fillRect(0, 0, width, height);
    this.desktop.appendChild(element);
    this.windows.set(id, w);

    close.addEventListener('click', () => this.call('curves_web_close', id));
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

  // The program has ended: nothing more will be drawn.
  end() {
    this.ended = true;
    for (const wait of this.idleWaits)
      wait.resolve();
    this.idleWaits = [];
  }

  call(name, ...args) {
    if (this.ended)
      return 0;
    return this.module['_' + name](...args);
  }

  // The content area and the view's element, in CSS pixels, which are the
  // view's pixels.
  size(w, width, height) {
    w.content.style.width = width + 'px';
    w.content.style.height = height + 'px';
    w.width = width;
    w.height = height;
  }
  show(w, width, height) {
    w.canvas.width = width;
    w.canvas.height = height;
    w.canvas.style.width = width + 'px';
    w.canvas.style.height = height + 'px';
  }

  // Presses and releases on the view, and moves while a button is down,
  // at the view's coordinates: the pixel under the pointer.  A button held
  // down keeps the pointer to the view, as a grab does, so a release
  // outside it still reaches the view.
  listen(w) {
    const where = (event) => {
      const box = w.canvas.getBoundingClientRect();
      return [Math.floor(event.clientX - box.left), Math.floor(event.clientY - box.top)];
    };
    const send = (what, event) => {
      const [x, y] = where(event);
      this.call('curves_web_mouse', w.id, what, x, y, event.buttons & 7, what === 0 ? Math.max(1, event.detail) : 0);
    };
    const move = (event) => send(2, event);
    const up = (event) => {
      send(1, event);
      if (event.buttons === 0) {
        window.removeEventListener('mousemove', move, true);
        window.removeEventListener('mouseup', up, true);
        w.down = 0;
      }
    };
    w.canvas.addEventListener('mousedown', (event) => {
      event.preventDefault();
      send(0, event);
      if (w.down++ === 0) {
        window.addEventListener('mousemove', move, true);
        window.addEventListener('mouseup', up, true);
      }
    });
    w.canvas.addEventListener('mousemove', (event) => {
      if (w.down === 0)
        send(2, event);
    });
    w.canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  // Dragging the lower right corner draws an outline of the new size; the
  // window takes that size when the button comes up.
  resizable(w, corner) {
    corner.addEventListener('mousedown', (event) => {
      if (event.button !== 0)
        return;
      event.preventDefault();
      const startX = event.clientX, startY = event.clientY;
      const outline = document.createElement('div');
      outline.className = 'outline';
      outline.style.left = w.element.style.left;
      outline.style.top = w.element.style.top;
      this.desktop.appendChild(outline);
      let width = w.width, height = w.height;
      const clamp = (v) => Math.min(this.maxExtent, Math.max(1, Math.round(v)));
      const track = (e) => {
        width = clamp(w.width + e.clientX - startX);
        height = clamp(w.height + e.clientY - startY);
        outline.style.width = width + 'px';
        outline.style.height = height + 'px';
      };
      const done = (e) => {
        track(e);
        window.removeEventListener('mousemove', track, true);
        window.removeEventListener('mouseup', done, true);
        outline.remove();
        if (width === w.width && height === w.height)
          return;
        this.size(w, width, height);
        // Bounds are inclusive: a content of 251 pixels ends at 250.
        this.call('curves_web_resize', w.id, width - 1, height - 1);
      };
      track(event);
      window.addEventListener('mousemove', track, true);
      window.addEventListener('mouseup', done, true);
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
      if (w.canvas.width !== width || w.canvas.height !== height)
        this.show(w, width, height);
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
