// Tavrin's page: sizes the canvas that is the program's screen and fits it to the page as
// the page's size changes, and is the host the web backend calls (platform/backends/web):
// the clock, the input queue, putting pixels on the canvas, the beep, the clipboard, the
// on-screen keyboard, what the windows show in words (a live region), and the notice when
// the program has ended. ?clock=virtual&start=T gives tests a clock that moves only when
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

  // The screen in the program's pixels, fixed at start as a screen is while a program runs:
  // the page's main area at a whole-number scale, each program pixel a square of
  // scale × scale device pixels. An area too small for the program's window (622 × 321,
  // centred: a phone, a small frame) gets the smallest screen that shows the window whole,
  // with a margin, which fit() then shows scaled down.
  const kSmallestScreen = { width: 640, height: 360 };
  const startRatio = window.devicePixelRatio || 1;
  const startScale = Math.max(1, Math.floor(startRatio));
  const area = main.getBoundingClientRect();
  let width = Math.floor((area.width * startRatio) / startScale);
  let height = Math.floor((area.height * startRatio) / startScale);
  if (width < kSmallestScreen.width || height < kSmallestScreen.height) ({ width, height } = kSmallestScreen);
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { alpha: false });
  context.imageSmoothingEnabled = false;

  // The screen on the page, centred: the largest whole number of device pixels per program
  // pixel that fits, as long as that is no smaller than at start; else (the page shrank,
  // or a phone) the largest fractional scale that fits, drawn with uneven but crisp pixels
  // while a program pixel still covers a device pixel, and smoothed below that, where
  // dropping rows and columns would lose lines and letters. Pinch-zoom enlarges it further.
  const fitted = { left: 0, top: 0, cssScale: 1 };
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = main.getBoundingClientRect();
    const fits = Math.min((room.width * ratio) / width, (room.height * ratio) / height);
    const whole = Math.floor(fits);
    const scale = whole >= Math.max(1, Math.floor(ratio)) ? whole : fits;
    // The canvas starts on a whole device pixel of the page (the line above may end between
    // two), so that whole scales stay exact.
    const at = (start, length, size) =>
      Math.max(0, Math.round((start + (length - (size * scale) / ratio) / 2) * ratio) / ratio - start);
    fitted.left = at(room.left, room.width, width);
    fitted.top = at(room.top, room.height, height);
    fitted.cssScale = scale / ratio;
    canvas.style.left = `${fitted.left}px`;
    canvas.style.top = `${fitted.top}px`;
    canvas.style.width = `${(width * scale) / ratio}px`;
    canvas.style.height = `${(height * scale) / ratio}px`;
    canvas.classList.toggle('smooth', scale < 1);
    placeTyping();
  }
  // Resizes, rotations and zooms of the browser all change the main area's size; a move
  // to a screen of another density changes only the ratio.
  new ResizeObserver(() => fit()).observe(main);
  const watchRatio = () => {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => { fit(); watchRatio(); }, { once: true });
  };
  watchRatio();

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

  // The hidden field an on-screen keyboard types into lies over the entry box that wants
  // text, so that the browser keeps that part of the page in view while the keyboard is up.
  let typingArea = null;  // [left, top, right, bottom], program pixels
  function placeTyping() {
    if (!typingArea) return;
    const [l, t, r, b] = typingArea;
    typing.style.left = `${fitted.left + l * fitted.cssScale}px`;
    typing.style.top = `${fitted.top + t * fitted.cssScale}px`;
    typing.style.width = `${Math.max(1, (r - l) * fitted.cssScale)}px`;
    typing.style.height = `${Math.max(1, (b - t) * fitted.cssScale)}px`;
  }
  // The field starts each time empty; what it holds is what was typed into it since.
  let typed = [];
  function focusTyping() {
    typing.hidden = false;
    typing.value = '';
    typed = [];
    typing.focus({ preventScroll: true });
  }

  // What the windows show, in words (tavrin/backend.h's ShownText::Kind, in its order):
  // each window's caption, then its controls. Buttons are named only when they have the
  // focus, which is where Enter and Space go.
  const Shown = { window: 0, entry: 1, button: 2, text: 3, description: 4 };
  const sentence = (t) => (/[.!?:]$/.test(t) ? t : `${t}.`);
  function inWords(lines) {
    const words = [];
    for (const { kind, text, focused } of lines) {
      if (kind === Shown.window) {
        if (text) words.push(`${text}:`);
      } else if (kind === Shown.entry) {
        words.push(sentence(`Entry box${focused ? ', with the focus' : ''}: ${text || 'empty'}`));
      } else if (kind === Shown.button) {
        if (focused) words.push(`${text} button has the focus.`);
      } else if (text) {
        words.push(sentence(text));
      }
    }
    return words.join(' ');
  }
  // A screen reader hears the windows' words once they have held still for a moment: an
  // animated curve would otherwise queue one announcement for every generation.
  const shownRegion = document.getElementById('shown');
  const kShownSettle = 250;  // ms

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
      this.textArea = null;   // the entry box that wants text now, program pixels
      this.entryArea = null;  // the last one that did
      this.shownWords = '';
      this.shownTimer = 0;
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
      // A tap put the keyboard's field in focus for an entry box that, as the program took
      // the tap, did not get the focus (another window was in the way): the keyboard goes.
      if (!this.textArea && document.activeElement === typing) canvas.focus({ preventScroll: true });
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

    // An entry box has the focus, at this screen rectangle (or none has): after a touch,
    // the focus moved there by the program brings the keyboard where the browser allows it
    // (a tap on the box itself always does: see the pointer's handlers). The field stays
    // out of the layout until then.
    textInput(wanted, left, top, right, bottom) {
      this.textArea = wanted ? [left, top, right, bottom] : null;
      if (wanted) {
        this.entryArea = this.textArea;
        typingArea = this.textArea;
        placeTyping();
      }
      if (wanted && this.touch && document.activeElement !== typing) focusTyping();
      else if (!wanted && document.activeElement === typing) canvas.focus({ preventScroll: true });
    }

    // What the windows show, as lines of [kind, focused, UTF-8 bytes], topmost window
    // first: said in the live region once it settles.
    shownText(lines) {
      const utf8 = new TextDecoder();
      this.shownWords = inWords(lines.map(([kind, focused, bytes]) => ({ kind, focused, text: utf8.decode(bytes) })));
      clearTimeout(this.shownTimer);
      this.shownTimer = setTimeout(() => {
        if (shownRegion.textContent !== this.shownWords) shownRegion.textContent = this.shownWords;
      }, kShownSettle);
    }

    // Settled: the program waits, nothing is queued and nothing is due before the clock's limit.
    settled() { return !!this.waiter && this.events.length === 0 && this.vnow === this.vlimit; }

    end(status) {
      this.ended = status;
      clearTimeout(this.shownTimer);
      shownRegion.textContent = '';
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
  const inside = (area, [x, y]) => !!area && x >= area[0] && x < area[2] && y >= area[1] && y < area[3];
  const button = (e) => (e.button === 2 ? 1 : e.button === 1 ? 2 : 0);
  let tapStart = null;
  canvas.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    host.touch = e.pointerType === 'touch';
    // The keys follow the pointer back into the program (from the page's link, say).
    if (document.activeElement !== typing) canvas.focus({ preventScroll: true });
    canvas.setPointerCapture(e.pointerId);
    const [x, y] = point(e);
    tapStart = host.touch ? [x, y] : null;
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
  canvas.addEventListener('pointerup', (e) => {
    release(e);
    // A browser brings its on-screen keyboard only for a focus given while it handles the
    // user's own tap, not later, when the program has taken the tap: so a tap that began
    // and ended on the entry box focuses the keyboard's field here, whether or not the
    // box had the focus already (at start it has). The program, taking the tap, says
    // whether the box really has the focus; wait() takes the field's focus back if not.
    if (tapStart && inside(host.entryArea, tapStart) && inside(host.entryArea, point(e))) focusTyping();
    tapStart = null;
  });
  canvas.addEventListener('pointercancel', (e) => {
    tapStart = null;
    release(e);
  });
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // --- Keys: reported as keys, and the text the layout typed with them as characters. ---
  let pendingPaste = null;
  const pushKey = (k) => {
    if (k.vk) host.push(Ev.keyDown, 0, 0, 0, k.vk, 0, k.mods, k.flags);
    if (k.text >= 0) host.push(Ev.char, 0, 0, 0, 0, k.text, k.mods);
  };
  // Keys go to the program while the focus is in it (the canvas, the keyboard's field, or
  // nowhere in particular); on the page's own link they are the browser's.
  const programHasKeys = (e) => e.target === canvas || e.target === typing || e.target === window ||
    e.target === document.body || e.target === document.documentElement;
  window.addEventListener('keydown', (e) => {
    if (host.ended !== null || !programHasKeys(e)) return;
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
    // Tab moves nothing inside the program, which has no dialog to step through: it is
    // the program's key and also the browser's, so the keyboard can leave the canvas.
    const browserShortcut = e.metaKey || e.altKey || /^F[0-9]+$/.test(e.key) || key.vk === 0x09 ||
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
  // reaches the program as characters. The keyboard may rewrite what it typed (a word it
  // composes letter by letter, a correction), so the field keeps its text while a
  // composition lasts, and each change is told as the deletions and characters that turn
  // what the program was given into what the field holds. A new line is a key.
  const press = (vk) => {
    host.push(Ev.keyDown, 0, 0, 0, vk, 0, 0);
    host.push(Ev.keyUp, 0, 0, 0, vk, 0, 0);
  };
  let composing = false;
  const settleTyping = () => {
    if (composing) return;
    typing.value = '';
    typed = [];
  };
  typing.addEventListener('compositionstart', () => { composing = true; });
  typing.addEventListener('compositionend', () => {
    composing = false;
    // The composition's last input may come before or after its end.
    if (typing.value === typed.join('')) settleTyping();
  });
  // With nothing in the field, a deletion changes nothing there and so makes no input.
  typing.addEventListener('beforeinput', (e) => {
    if (e.inputType === 'deleteContentBackward' && typing.value === '') press(0x08);
  });
  typing.addEventListener('input', (e) => {
    if (e.inputType === 'insertLineBreak') {
      press(0x0d);
      typing.value = typed.join('');
      return;
    }
    const now = Array.from(typing.value);
    let same = 0;
    while (same < typed.length && same < now.length && typed[same] === now[same]) ++same;
    for (let i = same; i < typed.length; ++i) press(0x08);
    for (const c of now.slice(same)) host.push(Ev.char, 0, 0, 0, 0, c.codePointAt(0), 0);
    typed = now;
    if (!e.isComposing) settleTyping();
  });

  document.getElementById('restart').addEventListener('click', () => location.reload());

  fit();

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
