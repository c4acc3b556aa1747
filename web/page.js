// Tavrin's page: sizes the canvas that is the program's screen, and is the host the web
// backend calls (platform/backends/web): the clock, the input queue, putting pixels on
// the canvas, the beep, the clipboard, the on-screen keyboard, and the notice when the
// program has ended. ?clock=virtual&start=T gives tests a clock that moves only when
// they advance it (window.tavrinTest); ?nocache leaves the service worker out (the
// benchmarks' loads from the HTTP cache alone).
'use strict';

(() => {
  // The program's code and data (fonts and picture), started by index.html. The loader
  // runs at once; the program starts when both are here.
  const compiling = window.tavrinDownloads.code;
  const loadingData = window.tavrinDownloads.data;
  const params = new URLSearchParams(location.search);
  const virtualClock = params.get('clock') === 'virtual';
  const main = document.getElementById('main');
  const canvas = document.getElementById('screen');
  const typing = document.getElementById('typing');

  // The screen in the program's pixels: the page's main area at a whole-number scale,
  // each program pixel a square of scale × scale device pixels.
  const ratio = window.devicePixelRatio || 1;
  const scale = Math.max(1, Math.floor(ratio));
  const area = main.getBoundingClientRect();
  const width = Math.max(1, Math.floor((area.width * ratio) / scale));
  const height = Math.max(1, Math.floor((area.height * ratio) / scale));
  canvas.width = width;
  canvas.height = height;
  canvas.style.width = `${(width * scale) / ratio}px`;
  canvas.style.height = `${(height * scale) / ratio}px`;
  const context = canvas.getContext('2d', { alpha: false });
  context.imageSmoothingEnabled = false;

  // The event kinds the backend reads (web_backend.cpp's HostEvent).
  const Ev = { move: 0, down: 1, up: 2, keyDown: 3, keyUp: 4, char: 5 };
  const MK_SHIFT = 0x4;
  const MK_CONTROL = 0x8;
  // A key event's flags (web_backend.cpp's KeyFlag).
  const kExtended = 1;
  const kCapsLock = 2;

  const kCodes = {
    Backspace: 0x08, Tab: 0x09, Enter: 0x0d, NumpadEnter: 0x0d, ShiftLeft: 0x10, ShiftRight: 0x10,
    ControlLeft: 0x11, ControlRight: 0x11, AltLeft: 0x12, AltRight: 0x12, CapsLock: 0x14,
    Escape: 0x1b, Space: 0x20, PageUp: 0x21, PageDown: 0x22, End: 0x23, Home: 0x24,
    ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28, Insert: 0x2d, Delete: 0x2e,
    NumpadMultiply: 0x6a, NumpadAdd: 0x6b, NumpadSubtract: 0x6d, NumpadDecimal: 0x6e,
    NumpadDivide: 0x6f, Semicolon: 0xba, Equal: 0xbb, Comma: 0xbc, Minus: 0xbd, Period: 0xbe,
    Slash: 0xbf, Backquote: 0xc0, BracketLeft: 0xdb, Backslash: 0xdc, BracketRight: 0xdd,
    Quote: 0xde,
  };
  // The keys a PC keyboard reports as extended: the grey ones beside the main block.
  const kExtendedCodes = new Set(['NumpadEnter', 'ControlRight', 'AltRight', 'NumpadDivide',
    'Insert', 'Delete', 'Home', 'End', 'PageUp', 'PageDown', 'ArrowLeft', 'ArrowUp', 'ArrowRight',
    'ArrowDown']);
  // The virtual-key code of a key, from where it sits on a US keyboard, as the platform names it.
  const virtualKey = (e) => {
    const code = e.code || '';
    let m;
    if ((m = /^Key([A-Z])$/.exec(code))) return m[1].charCodeAt(0);
    if ((m = /^Digit([0-9])$/.exec(code))) return m[1].charCodeAt(0);
    if ((m = /^Numpad([0-9])$/.exec(code))) return 0x60 + Number(m[1]);
    if ((m = /^F([0-9]+)$/.exec(code)) && Number(m[1]) <= 24) return 0x6f + Number(m[1]);
    if (kCodes[code]) return kCodes[code];
    // Keys without a code (some on-screen keyboards): from what they type.
    if (e.key && e.key.length === 1) {
      const c = e.key.toUpperCase();
      if (/[A-Z0-9]/.test(c)) return c.charCodeAt(0);
      if (c === ' ') return 0x20;
    }
    return 0;
  };
  const keyFlags = (e) => (kExtendedCodes.has(e.code) ? kExtended : 0) |
    (e.getModifierState && e.getModifierState('CapsLock') ? kCapsLock : 0);
  // The text the keyboard layout typed with a key, as a code point (−1: none). What the
  // key itself types, control characters included, is the program's to decide.
  const typedText = (e) => {
    if (e.ctrlKey || e.altKey || e.metaKey || [...e.key].length !== 1) return -1;
    return e.key.codePointAt(0);
  };
  const modifiers = (e) => (e.shiftKey ? MK_SHIFT : 0) | (e.ctrlKey ? MK_CONTROL : 0);

  // The service worker that keeps the page's files is registered once the program shows
  // (or has failed to start), so that its downloads do not compete with the program's own.
  let registered = false;
  function keepOffline() {
    if (registered || !('serviceWorker' in navigator) || params.has('nocache')) return;
    registered = true;
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  class Host {
    constructor() {
      this.events = [];
      this.waiter = null;
      this.clipboardBytes = new Uint8Array(0);
      this.image = null;
      this.frames = 0;
      this.beeps = 0;
      this.audio = null;
      this.touch = false;
      this.ended = null;
      this.vnow = Number(params.get('start')) || 0;
      this.vlimit = this.vnow;
    }

    screenWidth() { return width; }
    screenHeight() { return height; }
    now() { return virtualClock ? this.vnow : Math.floor(performance.now()); }

    push(type, x = 0, y = 0, button = 0, key = 0, character = 0, mods = 0, flags = 0) {
      this.events.push([type, x, y, button, key, character, mods, flags]);
      this.check();
    }

    takeEvent(heap32, fields) {
      const e = this.events.shift();
      if (!e) return 0;
      heap32.set(e, fields >> 2);
      return 1;
    }

    // Resolves at the next input, or when the clock reaches the deadline (−1: none).
    wait(deadline) {
      return new Promise((resolve) => {
        this.waiter = { resolve, deadline, timer: 0 };
        this.check();
      });
    }

    check() {
      const w = this.waiter;
      if (!w) return;
      if (this.events.length) return this.wake();
      if (virtualClock) {
        if (w.deadline >= 0 && w.deadline <= this.vlimit) {
          this.vnow = Math.max(this.vnow, w.deadline);
          return this.wake();
        }
        this.vnow = this.vlimit;
        return;
      }
      if (w.deadline >= 0 && !w.timer) {
        const delay = w.deadline - performance.now();
        if (delay <= 0) return this.wake();
        w.timer = setTimeout(() => this.wake(), Math.ceil(delay));
      }
    }

    wake() {
      const w = this.waiter;
      if (!w) return;
      this.waiter = null;
      clearTimeout(w.timer);
      w.resolve();
    }

    present(heapu8, pixels, w, h, x, y, dw, dh) {
      const bytes = w * h * 4;
      if (!this.image || this.image.data.buffer !== heapu8.buffer || this.imageAt !== pixels) {
        this.image = new ImageData(new Uint8ClampedArray(heapu8.buffer, pixels, bytes), w, h);
        this.imageAt = pixels;
      }
      context.putImageData(this.image, 0, 0, x, y, dw, dh);
      if (this.frames++ === 0) {
        performance.mark('tavrin-first-frame');
        keepOffline();
      }
    }

    beep() {
      this.beeps++;
      try {
        this.audio = this.audio || new AudioContext();
        const a = this.audio;
        a.resume();
        const tone = a.createOscillator();
        const gain = a.createGain();
        tone.frequency.value = 880;
        gain.gain.value = 0.08;
        tone.connect(gain).connect(a.destination);
        // Suspended again after the tone, so that a quiet page costs nothing.
        tone.onended = () => a.suspend();
        tone.start();
        tone.stop(a.currentTime + 0.12);
      } catch (failure) {
        // No audio output: the beep is only counted.
      }
    }

    // The clipboard as UTF-8 bytes; the backend converts to and from the program's code page.
    clipboard() { return this.clipboardBytes; }
    setClipboard(bytes) {
      this.clipboardBytes = Uint8Array.from(bytes);
      if (navigator.clipboard && navigator.clipboard.writeText)
        navigator.clipboard.writeText(new TextDecoder().decode(this.clipboardBytes)).catch(() => {});
    }

    // An entry box has the focus (or lost it): a touch screen shows its keyboard for it. The
    // field stays out of the layout until then: laying out a text field is the page's first
    // use of a font, which would cost the start several milliseconds.
    textInput(wanted) {
      if (wanted && this.touch) {
        typing.hidden = false;
        typing.focus({ preventScroll: true });
      } else if (!wanted && document.activeElement === typing) typing.blur();
    }

    // Settled: the program waits, nothing is queued and nothing is due before the clock's limit.
    settled() { return !!this.waiter && this.events.length === 0 && this.vnow === this.vlimit; }

    end(status) {
      this.ended = status;
      document.getElementById('ended-text').textContent =
        status === 0 ? 'Tavrin has ended.' : `Tavrin has ended (exit status ${status}).`;
      document.getElementById('ended').hidden = false;
      document.getElementById('restart').focus();
    }
  }

  const host = new Host();
  window.tavrinPage = host;
  if (virtualClock) {
    window.tavrinTest = {
      advance(ms) { host.vlimit += ms; host.check(); },
      settled: () => host.settled(),
      now: () => host.vnow,
    };
  }

  // --- Pointer: mouse, pen and touch alike; a tap is a press and a release. ---
  const point = (e) => {
    const r = canvas.getBoundingClientRect();
    return [Math.floor(((e.clientX - r.left) * width) / r.width),
      Math.floor(((e.clientY - r.top) * height) / r.height)];
  };
  const button = (e) => (e.button === 2 ? 1 : e.button === 1 ? 2 : 0);
  canvas.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    host.touch = e.pointerType === 'touch';
    canvas.setPointerCapture(e.pointerId);
    const [x, y] = point(e);
    host.push(Ev.move, x, y, 0, 0, 0, modifiers(e));
    host.push(Ev.down, x, y, button(e), 0, 0, modifiers(e));
  });
  canvas.addEventListener('pointermove', (e) => {
    const [x, y] = point(e);
    host.push(Ev.move, x, y, 0, 0, 0, modifiers(e));
  });
  const release = (e) => {
    const [x, y] = point(e);
    host.push(Ev.up, x, y, button(e), 0, 0, modifiers(e));
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // --- Keys: reported as keys, and the text the layout typed with them as characters. ---
  let pendingPaste = null;
  const pushKey = (k) => {
    if (k.vk) host.push(Ev.keyDown, 0, 0, 0, k.vk, 0, k.mods, k.flags);
    if (k.text >= 0) host.push(Ev.char, 0, 0, 0, 0, k.text, k.mods);
  };
  window.addEventListener('keydown', (e) => {
    if (host.ended !== null) return;
    // An on-screen keyboard's text arrives as input on the typing field instead.
    if (e.isComposing || e.keyCode === 229) return;
    const key = { vk: virtualKey(e), text: typedText(e), mods: modifiers(e), flags: keyFlags(e) };
    if (!key.vk && key.text < 0) return;
    if (e.ctrlKey && key.vk === 0x56) {
      // Ctrl+V: the browser hands over its clipboard with the paste event that follows.
      pendingPaste = key;
      setTimeout(() => {
        if (pendingPaste) pushKey(pendingPaste);
        pendingPaste = null;
      }, 0);
      return;
    }
    // The browser keeps its own shortcuts (reload, new tab, full screen …); everything
    // else is the program's alone.
    const browserShortcut = e.metaKey || e.altKey || /^F[0-9]+$/.test(e.key) ||
      (e.ctrlKey && !/^[CXVAZ]$/.test(String.fromCharCode(key.vk)) && key.vk !== 0x2d);
    if (!browserShortcut) e.preventDefault();
    pushKey(key);
  });
  document.addEventListener('paste', (e) => {
    if (!pendingPaste) return;
    e.preventDefault();
    const text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
    if (text) host.clipboardBytes = new TextEncoder().encode(text);
    pushKey(pendingPaste);
    pendingPaste = null;
  });
  window.addEventListener('keyup', (e) => {
    if (host.ended !== null || e.isComposing || e.keyCode === 229) return;
    const vk = virtualKey(e);
    if (!vk) return;
    e.preventDefault();
    host.push(Ev.keyUp, 0, 0, 0, vk, 0, modifiers(e), keyFlags(e));
  });

  // Keys held when the page loses the keyboard come up as far as the program is concerned.
  window.addEventListener('blur', () => {
    if (host.ended === null) for (const vk of [0x10, 0x11, 0x12]) host.push(Ev.keyUp, 0, 0, 0, vk, 0, 0);
  });

  // What an on-screen keyboard types into the hidden field is an input method's text: it
  // reaches the program as characters. Deleting and a new line are its keys.
  typing.addEventListener('input', (e) => {
    const press = (vk) => {
      host.push(Ev.keyDown, 0, 0, 0, vk, 0, 0);
      host.push(Ev.keyUp, 0, 0, 0, vk, 0, 0);
    };
    if (e.inputType === 'deleteContentBackward') press(0x08);
    else if (e.inputType === 'insertLineBreak') press(0x0d);
    else for (const c of e.data || typing.value) host.push(Ev.char, 0, 0, 0, 0, c.codePointAt(0), 0);
    typing.value = '';
  });

  document.getElementById('restart').addEventListener('click', () => location.reload());

  window.Module = {
    tavrinHost: host,
    // tavrin.data (web/pack_data.py): a 32-bit length, a JSON index of [path, start, end],
    // then the files' bytes, which the file system takes as they are.
    preRun: [() => {
      const M = window.Module;
      M.addRunDependency('tavrin.data');
      loadingData.then((bytes) => {
        const length = new DataView(bytes).getUint32(0, true);
        const index = JSON.parse(new TextDecoder().decode(new Uint8Array(bytes, 4, length)));
        for (const [file, start, end] of index) {
          const slash = file.lastIndexOf('/');
          M.FS_createPath('/', file.slice(1, slash), true, true);
          M.FS_createDataFile(file.slice(0, slash), file.slice(slash + 1),
            new Uint8Array(bytes, 4 + length + start, end - start), true, false, true);
        }
        M.removeRunDependency('tavrin.data');
      }).catch((failure) => M.onAbort(String(failure)));
    }],
    onRuntimeInitialized: () => performance.mark('tavrin-runtime'),
    instantiateWasm: (imports, receive) => {
      compiling.then((module) => WebAssembly.instantiate(module, imports))
        .then((instance) => receive(instance))
        .catch((failure) => window.Module.onAbort(String(failure)));
      return {};
    },
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    onAbort: (what) => {
      keepOffline();
      document.getElementById('failed-text').textContent = `Tavrin stopped: ${what}`;
      document.getElementById('failed').hidden = false;
    },
  };

  const loader = document.createElement('script');
  loader.src = 'tavrin.js';
  document.body.appendChild(loader);

})();
