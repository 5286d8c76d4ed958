// The page side of the web backend, linked after the compiled program: the canvas, the title, the
// error dialog, the 10 ms timer, keys, files (picker, drag and drop, ?file=), quick-save
// downloads and storage, the ROM choice, and the Web Audio player.
/* global Module, FS, callMain, HEAPU8, HEAP16, _malloc, _free, stringToUTF8, lengthBytesUTF8, allocateUTF8,
   DecompressionStream */

var tollvanePage = (function () {
  'use strict';

  const ROM_SIZE = 16384;
  const STORED_ROM = 'tollvane.rom';          // the ROM the user picked, base64
  const STORED_SNAPSHOT = 'tollvane.z80';     // the last quick-save, base64
  const FILES = '/files';                     // where opened files go in the in-memory file system
  const MAX_NAME = 120;                       // the shell's drop buffer is 256 bytes

  const VK = {
    BACK: 0x08, TAB: 0x09, RETURN: 0x0d, SHIFT: 0x10, CONTROL: 0x11, MENU: 0x12, ESCAPE: 0x1b,
    SPACE: 0x20, LEFT: 0x25, UP: 0x26, RIGHT: 0x27, DOWN: 0x28, NUMPAD0: 0x60, F1: 0x70,
    F6: 0x75, F7: 0x76, F8: 0x77, F11: 0x7a, F12: 0x7b, COMMA: 0xbc, PERIOD: 0xbe,
  };
  const NAMED_KEYS = {
    Backspace: VK.BACK, Tab: VK.TAB, Enter: VK.RETURN, NumpadEnter: VK.RETURN,
    ShiftLeft: VK.SHIFT, ShiftRight: VK.SHIFT, ControlLeft: VK.CONTROL, ControlRight: VK.CONTROL,
    AltLeft: VK.MENU, AltRight: VK.MENU, Escape: VK.ESCAPE, Space: VK.SPACE,
    ArrowLeft: VK.LEFT, ArrowUp: VK.UP, ArrowRight: VK.RIGHT, ArrowDown: VK.DOWN,
    Insert: 0x2d, MetaLeft: 0x5b, MetaRight: 0x5b, OSLeft: 0x5b, OSRight: 0x5b,
    // The punctuation keys by position, as Windows numbers them.
    Semicolon: 0xba, Equal: 0xbb, Comma: VK.COMMA, Minus: 0xbd, Period: VK.PERIOD, Slash: 0xbf,
    Backquote: 0xc0, BracketLeft: 0xdb, Backslash: 0xdc, BracketRight: 0xdd, Quote: 0xde,
    IntlBackslash: 0xe2,
  };
  // Keys left to the browser: focus moves, fullscreen, the developer tools.
  const BROWSER_KEYS = new Set([VK.TAB, VK.F11, VK.F12]);

  const el = (id) => document.getElementById(id);

  // Game controllers (the Gamepad API's standard layout) as a Kempston joystick: the d-pad and
  // the left stick for directions, A, B, X and Y for fire. Browsers show a pad only after one of
  // its buttons has been pressed on the page; polled with the timer, sent only when it changes.
  const KEMPSTON = { RIGHT: 0x01, LEFT: 0x02, DOWN: 0x04, UP: 0x08, FIRE: 0x10 };
  const STICK_DEAD_ZONE = 0.5;
  let padBits = 0;
  function pollPads() {
    if (!navigator.getGamepads) return;
    let bits = 0;
    for (const pad of navigator.getGamepads()) {
      if (!pad || !pad.connected) continue;
      const pressed = (i) => Boolean(pad.buttons[i] && pad.buttons[i].pressed);
      const axis = (i) => (pad.axes.length > i ? pad.axes[i] : 0);
      if (pressed(12) || axis(1) < -STICK_DEAD_ZONE) bits |= KEMPSTON.UP;
      if (pressed(13) || axis(1) > STICK_DEAD_ZONE) bits |= KEMPSTON.DOWN;
      if (pressed(14) || axis(0) < -STICK_DEAD_ZONE) bits |= KEMPSTON.LEFT;
      if (pressed(15) || axis(0) > STICK_DEAD_ZONE) bits |= KEMPSTON.RIGHT;
      if (pressed(0) || pressed(1) || pressed(2) || pressed(3)) bits |= KEMPSTON.FIRE;
    }
    if (bits !== padBits && running) {
      padBits = bits;
      Module._web_pad(bits);
    }
  }

  let canvas = null;
  let context = null;
  let image = null;
  let timer = 0;
  let running = false;
  const held = new Set();     // virtual keys down, released when the page loses the keyboard
  const stats = { presents: 0, ticks: 0, started: 0 };

  // Windows-style virtual-key code of a key event. Letters follow the keyboard layout (the
  // character the key types), digits and the other keys their position.
  function virtualKey(event) {
    const code = event.code || '';
    if (/^Key[A-Z]$/.test(code)) {
      const letter = event.key && event.key.length === 1 && /[a-z]/i.test(event.key)
        ? event.key.toUpperCase() : code[3];
      return letter.charCodeAt(0);
    }
    if (/^Digit[0-9]$/.test(code)) return code.charCodeAt(5);
    if (/^Numpad[0-9]$/.test(code)) return VK.NUMPAD0 + Number(code[6]);
    const f = /^F([0-9]+)$/.exec(code);
    if (f && Number(f[1]) >= 1 && Number(f[1]) <= 12) return VK.F1 + Number(f[1]) - 1;
    return NAMED_KEYS[code] || 0;
  }

  function dialogOpen() {
    const dialog = el('error');
    return dialog && dialog.open;
  }

  function releaseAll() {
    for (const vk of held) Module._web_key(0, vk, 0);
    held.clear();
  }

  // --- files ---

  function safeName(name) {
    let base = String(name).split(/[\\/]/).pop().replace(/[\u0000-\u001f]/g, '');
    if (!base || base === '.' || base === '..') base = 'file';
    if (base.length > MAX_NAME) base = base.slice(0, MAX_NAME - 4) + base.slice(-4);
    return base;
  }

  function writeFile(path, bytes) {
    try { FS.mkdir(FILES); } catch (e) { /* already there */ }
    FS.writeFile(path, bytes);
  }

  // --- compressed data in files ---

  // The program has no decompressor of its own here: an open that meets deflated data (a .zip
  // entry, a tape's compressed recording) notes it as a job and waits. The page inflates the jobs
  // with the browser's decompression streams, hands the results in and opens the file again:
  // a .zip entry first, then the recordings inside the tape it held, so three opens suffice; the
  // rounds are bounded all the same. Answers are numbered as in web_inflate.cpp.
  const ANSWER = { OK: 0, DAMAGED: 1, TOO_LARGE: 2, UNAVAILABLE: 3 };
  const INFLATE_ROUNDS = 4;
  let opening = 0;  // counts opens: the inflating of a file given up for another is dropped

  // Resolves to [answer, bytes]; stops reading one byte past limit.
  async function inflate(format, packed, limit) {
    let stream;
    try {
      stream = new DecompressionStream(format === 0 ? 'deflate-raw' : 'deflate');
    } catch (e) {
      return [ANSWER.UNAVAILABLE, null];  // no such stream in this browser
    }
    const reader = new Blob([packed]).stream().pipeThrough(stream).getReader();
    const chunks = [];
    let total = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        total += value.length;
        if (total > limit) {
          reader.cancel().catch(() => {});
          return [ANSWER.TOO_LARGE, null];
        }
        chunks.push(value);
      }
    } catch (e) {
      return [ANSWER.DAMAGED, null];  // a broken stream, or one cut short
    }
    const bytes = new Uint8Array(total);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return [ANSWER.OK, bytes];
  }

  // Answers every waiting job (with UNAVAILABLE when the rounds are used up); false when another
  // file was opened meanwhile.
  async function answerJobs(generation, inflating) {
    const count = Module._web_inflate_job_count();
    for (let i = 0; i < count; ++i) {
      const format = Module._web_inflate_job_format(i);
      if (format < 0) continue;
      const pointer = Module._web_inflate_job_data(i);
      const packed = HEAPU8.slice(pointer, pointer + Module._web_inflate_job_size(i));
      const [answer, bytes] = inflating
        ? await inflate(format, packed, Module._web_inflate_job_limit(i)) : [ANSWER.UNAVAILABLE, null];
      if (generation !== opening || !running) return false;
      const size = bytes ? bytes.length : 0;
      const copy = _malloc(Math.max(size, 1));
      if (bytes) HEAPU8.set(bytes, copy);
      try { Module._web_inflate_answer(i, answer, copy, size); } finally { _free(copy); }
    }
    return true;
  }

  // The file at path waits for inflated data: inflate it and open the file again, until the open
  // waits for nothing more.
  async function openInflating(path) {
    const generation = opening;
    for (let round = 1; round <= INFLATE_ROUNDS + 1; ++round) {
      if (!await answerJobs(generation, round <= INFLATE_ROUNDS)) return;
      releaseAll();
      if (!withString(path, (pointer) => Module._web_open(pointer))) return;
    }
  }

  let lastOpened = null;
  // Opens bytes under a name, as a file dropped onto the window; null bytes: the file could not
  // be had, and the loader says so in its own words.
  function openBytes(name, bytes) {
    const path = FILES + '/' + safeName(name);
    if (lastOpened && lastOpened !== path) {
      try { FS.unlink(lastOpened); } catch (e) { /* gone */ }
    }
    if (bytes) writeFile(path, bytes);
    else try { FS.unlink(path); } catch (e) { /* not there */ }
    lastOpened = path;
    releaseAll();
    ++opening;
    Module._web_inflate_clear();
    if (withString(path, (pointer) => Module._web_open(pointer))) openInflating(path);
  }

  function openFileObject(file) {
    file.arrayBuffer().then((buffer) => openBytes(file.name, new Uint8Array(buffer)),
      () => openBytes(file.name, null));
  }

  function withString(text, action) {
    const size = lengthBytesUTF8(text) + 1;
    const pointer = _malloc(size);
    stringToUTF8(text, pointer, size);
    try { return action(pointer); } finally { _free(pointer); }
  }

  function readFileOrNull(path) {
    try { return FS.readFile(path); } catch (e) { return null; }
  }

  function modified(path) {
    try { return FS.stat(path).mtime.getTime(); } catch (e) { return null; }
  }

  function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function fromBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  function store(key, bytes) {
    try { localStorage.setItem(key, toBase64(bytes)); return true; } catch (e) { return false; }
  }

  function stored(key) {
    try {
      const text = localStorage.getItem(key);
      return text ? fromBase64(text) : null;
    } catch (e) { return null; }
  }

  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // A quick-save or a saved screen: offered as a download once the save has written the file; the
  // quick-save is also kept for the quick-load key after the page is opened again.
  function saveKey(vk, action) {
    const name = vk === VK.F6 ? 'tollvane.z80' : 'tollvane.scr';
    const before = modified('/' + name);
    action();
    const after = modified('/' + name);
    if (after === null || after === before) return;
    const bytes = readFileOrNull('/' + name);
    if (!bytes) return;
    if (vk === VK.F6) store(STORED_SNAPSHOT, bytes);
    download(name, bytes);
  }

  // --- keys ---

  // The character a key typed, or 0: one code point, made without Ctrl, Command or Alt (except
  // AltGr, which types characters on many layouts).
  function typedCharacter(event) {
    const key = event.key || '';
    if ([...key].length !== 1) return 0;
    const altGr = event.getModifierState && event.getModifierState('AltGraph');
    if (!altGr && (event.ctrlKey || event.metaKey || event.altKey)) return 0;
    return key.codePointAt(0);
  }

  function isPasteKey(event, vk) {
    return ((event.ctrlKey || event.metaKey) && vk === 0x56) || (event.shiftKey && vk === 0x2d);
  }

  let heldPaste = null;   // the paste key's press, held back until the browser's paste event
  let pasting = null;     // the text of the paste being handed over

  function onPaste(event) {
    if (!heldPaste || !running) return;
    event.preventDefault();
    const press = heldPaste;
    heldPaste = null;
    pasting = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    try { Module._web_key(1, press.vk, press.alt); } finally { pasting = null; }
  }

  function onKey(event, down) {
    if (dialogOpen()) return;
    const vk = virtualKey(event);
    const character = down ? typedCharacter(event) : 0;
    if (BROWSER_KEYS.has(vk) || (vk === 0 && character === 0)) return;
    sound.start();
    if (down && vk !== 0 && isPasteKey(event, vk)) {
      // The browser hands the clipboard over only in the paste event that follows; the key's
      // press waits for it.
      held.add(vk);
      heldPaste = { vk, alt: event.altKey ? 1 : 0 };
      return;
    }
    event.preventDefault();
    if (!running) return;
    if (down) {
      if (event.repeat) return;  // a held key is already down; repeated function keys would act again
      if (vk !== 0) {
        held.add(vk);
        if (vk === VK.F6 || vk === VK.F8) {
          saveKey(vk, () => Module._web_key(1, vk, event.altKey ? 1 : 0));
          return;
        }
        Module._web_key(1, vk, event.altKey ? 1 : 0);
      }
      if (character && running) Module._web_char(character);
      return;
    }
    held.delete(vk);
    Module._web_key(0, vk, event.altKey ? 1 : 0);
  }

  // --- the ROM ---

  // The deployer's 48.rom beside the page, else the one the user picked before, else none (the
  // program's own, built in). Resolves to [path or null, description].
  async function findRom() {
    try {
      const response = await fetch('48.rom', { cache: 'no-cache' });
      if (response.ok) {
        const bytes = new Uint8Array(await response.arrayBuffer());
        if (bytes.length === ROM_SIZE) {
          writeFile(FILES + '/48.rom', bytes);
          return [FILES + '/48.rom', 'the 48.rom beside this page'];
        }
      }
    } catch (e) { /* not there */ }
    const picked = stored(STORED_ROM);
    if (picked && picked.length === ROM_SIZE) {
      writeFile(FILES + '/picked.rom', picked);
      return [FILES + '/picked.rom', 'the ROM you chose'];
    }
    return [null, 'OpenSE BASIC (built in)'];
  }

  // The 128K's ROMs beside the page: "128.rom" (32 KB), else "128-0.rom" and "128-1.rom" (16 KB
  // each). Resolves to the options that name them, or none (the 128K then runs 48 BASIC).
  async function fetchRom(name, size) {
    try {
      const response = await fetch(name, { cache: 'no-cache' });
      if (!response.ok) return null;
      const bytes = new Uint8Array(await response.arrayBuffer());
      return bytes.length === size ? bytes : null;
    } catch (e) { return null; }
  }

  async function findRom128() {
    const whole = await fetchRom('128.rom', 2 * ROM_SIZE);
    if (whole) {
      writeFile(FILES + '/128.rom', whole);
      return ['--rom128', FILES + '/128.rom'];
    }
    const rom0 = await fetchRom('128-0.rom', ROM_SIZE);
    const rom1 = rom0 && await fetchRom('128-1.rom', ROM_SIZE);
    if (!rom1) return [];
    writeFile(FILES + '/128-0.rom', rom0);
    writeFile(FILES + '/128-1.rom', rom1);
    return ['--rom128', FILES + '/128-0.rom'];
  }

  // ?machine=128 starts the 128K, ?machine=48 (or none) the 48K.
  function machineParameter() {
    const value = new URLSearchParams(location.search).get('machine');
    if (value === null || value === '48' || value === '128') return { model: value || '48' };
    return { model: '48', error: 'the page takes ?machine=48 or ?machine=128' };
  }

  // ?realload=1 plays every tape block's signal, the ROM's loader too, instead of loading the
  // standard blocks at once.
  function realLoadParameter() {
    const value = new URLSearchParams(location.search).get('realload');
    return value === '1' || value === 'true';
  }

  function showRom(description) {
    el('rom-name').textContent = description;
  }

  function pickRom(file) {
    file.arrayBuffer().then((buffer) => {
      const bytes = new Uint8Array(buffer);
      writeFile(FILES + '/picked.rom', bytes);
      const used = withString(FILES + '/picked.rom', (pointer) => Module._web_use_rom(pointer));
      if (used) {
        store(STORED_ROM, bytes);
        showRom('the ROM you chose');
      }
    });
  }

  // --- start-up ---

  function fileParameter() {
    const value = new URLSearchParams(location.search).get('file');
    if (!value) return null;
    let url;
    try { url = new URL(value, location.href); } catch (e) { return { error: 'cannot open that file address' }; }
    // Only files of this site: a page that opened whatever another site names could be made to
    // fetch and run anything.
    if (url.origin !== location.origin) return { error: 'cannot open a file from another site' };
    return { url, name: decodeURIComponent(url.pathname.split('/').pop() || 'file') };
  }

  async function start() {
    canvas = el('screen');
    const [romPath, romDescription] = await findRom();
    showRom(romDescription);
    const snapshot = stored(STORED_SNAPSHOT);
    if (snapshot) FS.writeFile('/tollvane.z80', snapshot);

    const args = romPath ? ['--rom', romPath] : [];
    args.push(...await findRom128());
    const machine = machineParameter();
    args.push('--machine', machine.model);
    if (realLoadParameter()) args.push('--real-load');
    const wanted = fileParameter();
    if (wanted && wanted.url) {
      const path = FILES + '/' + safeName(wanted.name);
      try {
        const response = await fetch(wanted.url);
        if (response.ok) writeFile(path, new Uint8Array(await response.arrayBuffer()));
      } catch (e) { /* the loader reports the missing file */ }
      args.push(path);
      lastOpened = path;
    }
    callMain(args);
    el('machine').value = machine.model;
    if (machine.error) tollvanePage.error(machine.error);
    if (wanted && wanted.error) tollvanePage.error(wanted.error);
    if (wanted && wanted.url && Module._web_inflate_waiting()) openInflating(lastOpened);

    document.addEventListener('keydown', (event) => onKey(event, true));
    document.addEventListener('keyup', (event) => onKey(event, false));
    document.addEventListener('paste', onPaste);
    window.addEventListener('blur', releaseAll);
    document.addEventListener('pointerdown', () => sound.start());
    document.addEventListener('dragover', (event) => { event.preventDefault(); });
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      const files = event.dataTransfer && event.dataTransfer.files;
      if (files && files.length > 0 && running) openFileObject(files[0]);  // the first file only
    });
    el('open-file').addEventListener('change', (event) => {
      const file = event.target.files[0];
      event.target.value = '';
      if (file && running) openFileObject(file);
    });
    // The model control switches the machine and resets it, as F3 does; the keys then go back to
    // the machine rather than to the control.
    el('machine').addEventListener('change', (event) => {
      if (running) Module._web_set_model(Number(event.target.value));
      event.target.blur();
    });
    el('open-rom').addEventListener('change', (event) => {
      const file = event.target.files[0];
      event.target.value = '';
      if (file && running) pickRom(file);
    });
    el('error').addEventListener('close', () => { el('error-text').textContent = ''; });
    document.addEventListener('visibilitychange', () => {
      if (!document.hidden && running) Module._web_paint();
    });
  }

  // --- sound ---

  // Plays the program's 31,200 Hz buffers in order, holding the last level when it runs short,
  // waiting for two buffers before it starts (and after running short) so that it does not
  // stutter, and dropping the oldest when too many wait, so the delay stays short.
  const PLAYER_SOURCE = `
    class TollvanePlayer {
      constructor(step, report) {
        this.queue = []; this.offset = 0; this.level = 0; this.waiting = true;
        this.step = step; this.report = report;
      }
      add(buffer) {
        this.queue.push(buffer);
        let dropped = 0;
        while (this.queue.length > 6) { this.queue.shift(); this.offset = 0; ++dropped; }
        if (dropped) this.report(dropped, 0, 0);
      }
      fill(out) {
        let played = 0; let low = this.level; let high = this.level;
        for (let i = 0; i < out.length; ++i) {
          if (this.waiting && this.queue.length >= 2) this.waiting = false;
          if (!this.waiting) {
            if (this.queue.length === 0) {
              this.waiting = true;
            } else {
              const buffer = this.queue[0];
              this.level = buffer[this.offset | 0];
              this.offset += this.step;
              if (this.offset >= buffer.length) {
                this.offset -= buffer.length;
                this.queue.shift();
                ++played;
              }
            }
          }
          out[i] = this.level;
          if (this.level < low) low = this.level;
          if (this.level > high) high = this.level;
        }
        if (played) this.report(played, low, high);
      }
    }`;
  const WORKLET_SOURCE = PLAYER_SOURCE + `
    registerProcessor('tollvane-player', class extends AudioWorkletProcessor {
      constructor(options) {
        super();
        this.player = new TollvanePlayer(options.processorOptions.step,
          (played, low, high) => this.port.postMessage({ played, low, high }));
        this.port.onmessage = (event) => this.player.add(event.data);
      }
      process(inputs, outputs) { this.player.fill(outputs[0][0]); return true; }
    });`;

  const sound = {
    context: null,
    node: null,
    player: null,      // the ScriptProcessor fallback's player, on this thread
    ready: false,
    starting: false,
    received: 0,       // buffers played (or dropped) as the player reported them
    low: 0,
    high: 0,           // the lowest and highest level in the last played stretch
    available() { return (window.AudioContext || window.webkitAudioContext) ? 1 : 0; },
    played(count, low, high) {
      this.received += count;
      this.low = low;
      this.high = high;
      Module._web_sound_played(count);
    },
    // Browsers allow sound only after a key or a click: the player is made on the first one,
    // just after it, so that the key itself is handled at once. Making it can hold the page up
    // for a while; the machine does not catch up on that time afterwards.
    start() {
      if (this.starting || !this.available()) return;
      this.starting = true;
      setTimeout(() => {
        this.make();
        if (running) Module._web_resync();
      }, 0);
    },
    make() {
      const Context = window.AudioContext || window.webkitAudioContext;
      try {
        this.context = new Context({ sampleRate: 31200 });
      } catch (e) {
        this.context = new Context();  // another rate: the player steps through the buffers
      }
      const step = 31200 / this.context.sampleRate;
      const report = (count, low, high) => this.played(count, low, high);
      const useScriptProcessor = () => {
        // eslint-disable-next-line no-new-func
        const Player = new Function(PLAYER_SOURCE + '; return TollvanePlayer;')();
        this.player = new Player(step, report);
        this.node = this.context.createScriptProcessor(1024, 0, 1);
        this.node.onaudioprocess = (event) => this.player.fill(event.outputBuffer.getChannelData(0));
        this.node.connect(this.context.destination);
        this.ready = true;
      };
      if (this.context.audioWorklet) {
        const url = URL.createObjectURL(new Blob([WORKLET_SOURCE], { type: 'text/javascript' }));
        this.context.audioWorklet.addModule(url).then(() => {
          this.node = new AudioWorkletNode(this.context, 'tollvane-player',
            { numberOfInputs: 0, outputChannelCount: [1], processorOptions: { step } });
          this.node.port.onmessage = (event) =>
            report(event.data.played, event.data.low, event.data.high);
          this.node.connect(this.context.destination);
          this.ready = true;
        }, useScriptProcessor);
      } else {
        useScriptProcessor();
      }
      this.context.resume();
    },
    // One buffer of 16-bit samples; false when nothing plays it.
    play(pointer, count) {
      if (!this.ready || this.context.state !== 'running') return 0;
      const samples = HEAP16.subarray(pointer >> 1, (pointer >> 1) + count);
      const buffer = new Float32Array(count);
      for (let i = 0; i < count; ++i) buffer[i] = samples[i] / 32768;
      if (this.player) this.player.add(buffer);
      else this.node.port.postMessage(buffer, [buffer.buffer]);
      return 1;
    },
    close() {
      this.ready = false;
      if (this.context) this.context.close();
    },
  };

  return {
    sound,
    stats,
    start,
    create(width, height) {
      canvas = el('screen');
      if (!canvas) return 0;
      context = canvas.getContext('2d');
      if (!context) return 0;
      canvas.width = 320;
      canvas.height = 240;
      image = context.createImageData(320, 240);
      canvas.dataset.clientWidth = width;
      canvas.dataset.clientHeight = height;
      running = true;
      return 1;
    },
    title(text) {
      document.title = text;
      // Every switch of model (the control, F3, a snapshot of the other model) writes the title.
      const control = el('machine');
      if (running && control && Module._web_model) control.value = String(Module._web_model());
    },
    pasteText() { return pasting; },
    fullscreen(on) {
      const box = document.querySelector('main');
      if (on && !document.fullscreenElement && box.requestFullscreen) {
        box.requestFullscreen().catch(() => {});
      } else if (!on && document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
      }
    },
    picture(pointer, width, height) {
      image.data.set(HEAPU8.subarray(pointer, pointer + width * height * 4));
      context.putImageData(image, 0, 0);
      ++stats.presents;
    },
    error(text) {
      const dialog = el('error');
      const line = document.createElement('p');
      line.textContent = text;
      el('error-text').appendChild(line);
      releaseAll();
      if (!dialog.open) dialog.showModal();
    },
    startTimer(period) {
      clearInterval(timer);
      stats.started = performance.now();
      timer = setInterval(() => { ++stats.ticks; pollPads(); Module._web_timer_tick(); }, period);
    },
    destroy() {
      clearInterval(timer);
      timer = 0;
      running = false;
    },
    stopped() {
      el('stopped').hidden = false;
    },
  };
})();

Module.onRuntimeInitialized = () => { tollvanePage.start(); };
