// End-to-end tests of the web page in the system's headless Chromium: the page boots to the
// ROM's copyright line, typed keys run a BASIC program, tapes given by ?file=, the file picker and
// a drop load, deflated .zip archives and compressed CSW recordings open, a game controller as a
// Kempston joystick, a real game reaches its menu, F1 shows the help picture pixel for pixel, a
// BEEP reaches the audio player, errors show in the "Error" dialog, and F6 offers a quick-save
// that F7 reads back after the page is opened again. Also reports the page's frame rate and CPU
// use while a game runs.
//
// Usage: node web_test.mjs   (tests/platform/web/web_test.sh runs this on the page tools/web_build.sh built)
// Environment: TOLLVANE_WEB_BUILD   the built page (default build/web)
//              TOLLVANE_SHARED_DIR  folder with roms/48.rom and programs/ (default ../shared)
//              CHROMIUM             the browser (default /usr/bin/chromium)
//              CI=true              anything missing is a failure, not a skip
// Prints PASS, FAIL or SKIP for each check and exits non-zero on any failure.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../../..');
const webDir = process.env.TOLLVANE_WEB_BUILD || path.join(repo, 'build/web');
const shared = process.env.TOLLVANE_SHARED_DIR || path.join(repo, '../shared');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const ci = process.env.CI === 'true';
const artifacts = path.join(repo, 'build/web-test');

let passed = 0;
let failed = 0;
let skipped = 0;
function check(name, ok, detail = '') {
  if (ok) {
    console.log(`PASS ${name}`);
    ++passed;
  } else {
    console.log(`FAIL ${name}${detail ? ': ' + detail : ''}`);
    ++failed;
  }
  return ok;
}
function skip(name, why) {
  if (ci) return check(name, false, why);
  console.log(`SKIP ${name}: ${why}`);
  ++skipped;
  return false;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// --- fixtures ---

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tollvane-web-'));
const files = path.join(work, 'files');
fs.mkdirSync(files);
fs.mkdirSync(artifacts, { recursive: true });

// A BASIC program as a tape that runs itself, made with zmakebas.
function basicTape(name, lines) {
  const source = path.join(work, name + '.bas');
  fs.writeFileSync(source, lines.join('\n') + '\n');
  execFileSync('zmakebas', ['-a', '10', '-n', name, '-o', path.join(files, name + '.tap'), source]);
}
basicTape('hello', ['10 PRINT "TAPE OK"']);
basicTape('beep', ['10 BEEP 1,0: GO TO 10']);
basicTape('stick', ['10 PRINT AT 0,0;IN 31;"  ": GO TO 10']);
// A screen file: a checkerboard of bright yellow ink on blue paper.
const screen = new Uint8Array(6912);
screen.fill(0xaa, 0, 6144);
screen.fill(0x4e, 6144);
fs.writeFileSync(path.join(files, 'board.scr'), screen);

// Compressed files as people download them: .zip archives whose entry is deflated, and TZX
// tapes whose data block is a CSW recording compressed with zlib (Z-RLE).
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) crc = CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// A .zip of one deflated entry; packed: the deflated bytes (default: deflated here).
function zipOf(entryName, data, packed = zlib.deflateRawSync(data)) {
  const name = Buffer.from(entryName);
  const local = Buffer.alloc(30);
  local.writeUInt32LE(0x04034b50, 0);
  local.writeUInt16LE(20, 4);
  local.writeUInt16LE(8, 8);  // deflated
  local.writeUInt32LE(crc32(data), 14);
  local.writeUInt32LE(packed.length, 18);
  local.writeUInt32LE(data.length, 22);
  local.writeUInt16LE(name.length, 26);
  const central = Buffer.alloc(46);
  central.writeUInt32LE(0x02014b50, 0);
  central.writeUInt16LE(20, 4);
  central.writeUInt16LE(20, 6);
  central.writeUInt16LE(8, 10);
  central.writeUInt32LE(crc32(data), 16);
  central.writeUInt32LE(packed.length, 20);
  central.writeUInt32LE(data.length, 24);
  central.writeUInt16LE(name.length, 28);
  central.writeUInt32LE(0, 42);  // the local header's offset
  const directoryOffset = local.length + name.length + packed.length;
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(1, 8);
  end.writeUInt16LE(1, 10);
  end.writeUInt32LE(central.length + name.length, 12);
  end.writeUInt32LE(directoryOffset, 16);
  return Buffer.concat([local, name, packed, central, name, end]);
}

// The pulses (T-states) of one block in the ROM's encoding: pilot, two sync pulses, two pulses a bit.
function blockPulses(block) {
  const pulses = new Array(block[0] === 0 ? 8063 : 3223).fill(2168);
  pulses.push(667, 735);
  for (const byte of block) {
    for (let bit = 7; bit >= 0; --bit) {
      const length = byte >> bit & 1 ? 1710 : 855;
      pulses.push(length, length);
    }
  }
  return pulses;
}

// A TZX of a TAP's blocks: the first (the header) as a standard block, the others as CSW
// recordings at 44.1 kHz, compressed (zlib) or broken (a zlib header and then a block of a kind
// deflate does not have).
function cswTzx(tap, { broken = false } = {}) {
  const parts = [Buffer.from('ZXTape!\x1a\x01\x14', 'latin1')];
  for (let at = 0, index = 0; at < tap.length; ++index) {
    const length = tap.readUInt16LE(at);
    const block = tap.subarray(at + 2, at + 2 + length);
    at += 2 + length;
    if (index === 0) {
      const head = Buffer.from([0x10, 0xe8, 0x03, 0, 0]);
      head.writeUInt16LE(length, 3);
      parts.push(head, block);
      continue;
    }
    const perSample = 3500000 / 44100;
    const samples = [];
    let time = 0;
    let sample = 0;
    for (const pulse of blockPulses(block)) {
      time += pulse;
      const next = Math.round(time / perSample);
      samples.push(next - sample);
      sample = next;
    }
    const rle = Buffer.from(samples);
    const data = broken ? Buffer.from([0x78, 0x9c, 0xff, 0xff, 0xff, 0xff]) : zlib.deflateSync(rle);
    const head = Buffer.alloc(15);
    head[0] = 0x18;
    head.writeUInt32LE(10 + data.length, 1);
    head.writeUInt16LE(1000, 5);  // pause after it, ms
    head.writeUIntLE(44100, 7, 3);
    head[10] = 2;  // Z-RLE
    head.writeUInt32LE(samples.length, 11);
    parts.push(head, data);
  }
  return Buffer.concat(parts);
}

basicTape('zipped', ['10 PRINT "ZIP OK"']);
basicTape('csw', ['10 PRINT "CSW OK"']);
basicTape('both', ['10 PRINT "BOTH OK"']);
{
  const tape = (name) => fs.readFileSync(path.join(files, name + '.tap'));
  fs.writeFileSync(path.join(files, 'zipped.zip'), zipOf('zipped.tap', tape('zipped')));
  fs.writeFileSync(path.join(files, 'csw.tzx'), cswTzx(tape('csw')));
  fs.writeFileSync(path.join(files, 'both.zip'), zipOf('both.tzx', cswTzx(tape('both'))));
  fs.writeFileSync(path.join(files, 'broken.zip'), zipOf('broken.tap', tape('zipped'), Buffer.from([0xff, 0xff, 0xff, 0xff])));
  fs.writeFileSync(path.join(files, 'broken.tzx'), cswTzx(tape('csw'), { broken: true }));
}

const romPath = path.join(shared, 'roms/48.rom');
const gamePath = path.join(shared, 'programs/sgt-helmet.tap');
const haveRom = fs.existsSync(romPath);
const haveGame = fs.existsSync(gamePath);
if (haveGame) fs.copyFileSync(gamePath, path.join(files, 'sgt-helmet.tap'));

// The character set of a ROM (0x3D00, space to the copyright sign).
function romFont(file) {
  return Array.from(fs.readFileSync(file).subarray(0x3d00, 0x4000));
}

// The help picture, decoded from its run-length code in the program's source.
function helpPicture() {
  const source = fs.readFileSync(path.join(repo, 'src/data/help_image.cpp'), 'utf8');
  const body = source.slice(source.indexOf('help_image[] = {'));
  const stream = [...body.matchAll(/0x([0-9A-Fa-f]{2})/g)].map((m) => parseInt(m[1], 16));
  const pixels = [];
  let colour = 0;
  for (const code of stream) {
    if (code === 0x20) break;
    if (code < 0x20) {
      colour ^= code;
      pixels.push(colour);
    } else {
      for (let n = 0; n < code - 31; ++n) pixels.push(colour);
    }
  }
  return pixels;
}

// The program's palette (index to RGB) for the colours the tests look at.
const NORMAL = 0xb4;
function paletteColour(index) {
  const greys = { 16: 0x40, 17: 0x80, 18: 0xc0 };
  if (index in greys) return [greys[index], greys[index], greys[index]];
  if (index === 19) return [0xff, 0xa0, 0xa0];
  const level = index & 8 ? 0xff : NORMAL;
  return [index & 2 ? level : 0, index & 4 ? level : 0, index & 1 ? level : 0];
}

// --- the web server: the page twice, with and without a 48.rom beside it ---

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
function serve(request, response) {
  const url = new URL(request.url, 'http://127.0.0.1');
  const parts = url.pathname.split('/').filter(Boolean);
  const site = parts.shift();
  let file = null;
  if ((site === 'rom' || site === 'free') && parts.length === 0) file = path.join(webDir, 'index.html');
  else if (site === 'rom' && parts.join('/') === '48.rom' && haveRom) file = romPath;
  else if ((site === 'rom' || site === 'free') && parts[0] === 'files' && parts.length === 2) file = path.join(files, parts[1]);
  else if ((site === 'rom' || site === 'free') && parts.length === 1 && parts[0] !== '48.rom') file = path.join(webDir, parts[0]);
  if (!file || !fs.existsSync(file)) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
  response.end(fs.readFileSync(file));
}

// --- the page ---

async function readText(page, font) {
  return page.evaluate((font) => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, 320, 240).data;
    const rows = [];
    for (let row = 0; row < 24; ++row) {
      let text = '';
      for (let column = 0; column < 32; ++column) {
        const x0 = 32 + column * 8;
        const y0 = 24 + row * 8;
        const at = (x, y) => ((y0 + y) * 320 + x0 + x) * 4;
        const first = at(0, 0);
        const bytes = [];
        for (let y = 0; y < 8; ++y) {
          let byte = 0;
          for (let x = 0; x < 8; ++x) {
            const p = at(x, y);
            const same = data[p] === data[first] && data[p + 1] === data[first + 1] &&
              data[p + 2] === data[first + 2];
            byte = (byte << 1) | (same ? 0 : 1);
          }
          bytes.push(byte);
        }
        let found = '?';
        for (let c = 0; c < 96 && found === '?'; ++c) {
          let plain = true;
          let inverse = true;
          for (let y = 0; y < 8; ++y) {
            const glyph = font[c * 8 + y];
            if (glyph !== bytes[y]) plain = false;
            if ((glyph ^ 0xff) !== bytes[y]) inverse = false;
          }
          if (plain || inverse) found = c === 95 ? '©' : String.fromCharCode(32 + c);
        }
        text += found;
      }
      rows.push(text.trimEnd());
    }
    return rows;
  }, font);
}

async function waitFor(what, timeoutMs, poll = 200) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await what();
    if (value || Date.now() > end) return value;
    await sleep(poll);
  }
}

async function waitForText(page, font, text, timeoutMs) {
  let rows = [];
  const found = await waitFor(async () => {
    rows = await readText(page, font);
    return rows.some((row) => row.includes(text));
  }, timeoutMs);
  return [found, rows];
}

async function shot(page, name) {
  await page.screenshot({ path: path.join(artifacts, name + '.png') });
}

// Holds a key long enough for the ROM's keyboard scan (every 20 ms) to see it once.
async function key(page, code, { symbol = false, hold = 80 } = {}) {
  if (symbol) await page.keyboard.down('Control');
  await page.keyboard.down(code);
  await sleep(hold);
  await page.keyboard.up(code);
  if (symbol) await page.keyboard.up('Control');
  await sleep(80);
}

async function typeKeys(page, keys) {
  for (const k of keys) await key(page, ...(Array.isArray(k) ? k : [k]));
}

async function colourCount(page, index, x0, y0, x1, y1) {
  const [r, g, b] = paletteColour(index);
  return page.evaluate((r, g, b, x0, y0, x1, y1) => {
    const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 240).data;
    let count = 0;
    for (let y = y0; y < y1; ++y) {
      for (let x = x0; x < x1; ++x) {
        const p = (y * 320 + x) * 4;
        if (data[p] === r && data[p + 1] === g && data[p + 2] === b) ++count;
      }
    }
    return count;
  }, r, g, b, x0, y0, x1, y1);
}

async function main() {
  if (!fs.existsSync(path.join(webDir, 'tollvane.wasm'))) {
    check('web build present', false, `${webDir} has no tollvane.wasm (run tools/web_build.sh)`);
    return;
  }
  if (!fs.existsSync(chromium)) {
    skip('browser', `${chromium} is missing`);
    return;
  }
  const server = http.createServer(serve);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tollvane-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: false,  // the flags below say it
    userDataDir: profile,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--window-size=800,700'],
  });
  const downloads = path.join(work, 'downloads');
  fs.mkdirSync(downloads);
  try {
    await run(browser, origin, downloads);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// Processor time (user and system, seconds) of the browser and every process under it.
function browserCpuSeconds(browser) {
  const ticks = 100;  // clock ticks a second on Linux
  const parents = new Map();
  const times = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      times.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / ticks);
    } catch (e) { /* ended meanwhile */ }
  }
  const root = browser.process().pid;
  let total = 0;
  for (const [pid, time] of times) {
    for (let p = pid; p > 1; p = parents.get(p)) {
      if (p === root) { total += time; break; }
      if (!parents.has(p)) break;
    }
  }
  return total;
}

async function openPage(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 640 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  page.scriptErrors = errors;
  return page;
}

async function run(browser, origin, downloads) {
  const freeFont = romFont('/usr/share/spectrum-roms/opense.rom');

  // The free ROM built into the page, when no 48.rom is beside it.
  {
    const page = await openPage(browser, `${origin}/free/`);
    const started = await waitFor(() => page.evaluate(() => document.title.startsWith('tollvane')), 10000);
    const [shown, rows] = await waitForText(page, freeFont, '© 1981 Nine Tiles Networks Ltd', 10000);
    check('without a 48.rom the page boots the built-in OpenSE BASIC ROM', started && shown,
      rows.filter(Boolean).join(' | '));
    const footer = await page.$eval('#rom-name', (e) => e.textContent);
    check('the footer names the built-in ROM', footer.includes('OpenSE BASIC'), footer);
    await shot(page, 'boot-opense');
    check('no script errors (free ROM page)', page.scriptErrors.length === 0, page.scriptErrors.join('; '));

    // A ROM the user picks replaces the built-in one at once and again when the page is opened
    // again; a file of the wrong size is refused and the machine keeps its ROM.
    if (haveRom) {
      const wrong = path.join(work, 'short.rom');
      fs.writeFileSync(wrong, new Uint8Array(100));
      await (await page.$('#open-rom')).uploadFile(wrong);
      const refused = await waitFor(() => page.evaluate(() => document.getElementById('error').open &&
        document.getElementById('error-text').textContent), 5000);
      check('a ROM file of the wrong size is refused', /not 16384 bytes/.test(refused || ''), String(refused));
      await page.keyboard.press('Enter');
      await (await page.$('#open-rom')).uploadFile(romPath);
      const font = romFont(romPath);
      const [picked] = await waitForText(page, font, '© 1982 Sinclair Research Ltd', 10000);
      check('a ROM the user chooses is used at once', picked);
      await page.close();
      const again = await openPage(browser, `${origin}/free/`);
      const [kept] = await waitForText(again, font, '© 1982 Sinclair Research Ltd', 10000);
      const name = await again.$eval('#rom-name', (e) => e.textContent);
      check('the chosen ROM is kept for the next visit', kept && name === 'the ROM you chose', name);
      await again.evaluate(() => localStorage.removeItem('tollvane.rom'));
      await again.close();
    } else {
      await page.close();
    }
  }

  if (!haveRom) {
    skip('pages with the standard ROM', `${romPath} is missing`);
    return;
  }
  const font = romFont(romPath);

  // Boot, typing, help, quick-save.
  {
    const page = await openPage(browser, `${origin}/rom/`);
    const [booted, rows] = await waitForText(page, font, '© 1982 Sinclair Research Ltd', 10000);
    check('the page boots to the copyright line', booted && rows[23] === '© 1982 Sinclair Research Ltd', rows[23]);
    await shot(page, 'boot');
    const footer = await page.$eval('#rom-name', (e) => e.textContent);
    check('the footer names the 48.rom beside the page', footer.includes('48.rom'), footer);
    const fps = await waitFor(() => page.evaluate(() => /^tollvane \(\d\d fps\)$/.test(document.title) && document.title), 5000);
    check('the title shows the frame rate', Boolean(fps), fps);

    // A click first: it starts the sound, which in headless Chromium holds the page up for most
    // of a second.
    await page.mouse.click(400, 300);
    await waitFor(() => page.evaluate(() => tollvanePage.sound.ready), 5000);
    // 10 PRINT 6*7, then RUN: P is PRINT and R is RUN where the ROM expects a keyword, and
    // SYMBOL SHIFT (Ctrl) with B is *.
    await typeKeys(page, ['Digit1', 'Digit0', 'KeyP', 'Digit6', ['KeyB', { symbol: true }], 'Digit7', 'Enter', 'KeyR', 'Enter']);
    const [ran, after] = await waitForText(page, font, '0 OK, 10:1', 5000);
    check('typed keys run a one-line BASIC program', ran && after[0] === '42', `${after[0]} / ${after[23]}`);
    await shot(page, 'typed-program');

    // F1: the help picture, pixel for pixel; paused.
    await key(page, 'F1');
    const help = helpPicture();
    const helpShown = await waitFor(() => page.evaluate((help, colours) => {
      const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 240).data;
      for (let i = 0; i < 320 * 240; ++i) {
        const [r, g, b] = colours[help[i]];
        if (data[i * 4] !== r || data[i * 4 + 1] !== g || data[i * 4 + 2] !== b) return false;
      }
      return true;
    }, help, Array.from({ length: 20 }, (_, i) => paletteColour(i))), 5000);
    check('F1 shows the help picture', help.length === 76800 && helpShown);
    check('the help pauses the machine', (await page.title()) === 'tollvane (Paused)', await page.title());
    await shot(page, 'help');
    await key(page, 'F1');
    const [back] = await waitForText(page, font, '0 OK, 10:1', 3000);
    check('F1 again brings the machine picture back', back);
    await key(page, 'Escape');

    // F5 resets the machine and does not reload the page; the arrows do not scroll it.
    await page.evaluate(() => { window.sameDocument = true; });
    // (The arrow goes after the start-up: a key pressed while the ROM starts is typed once it is
    // ready, and would clear the copyright line.)
    await key(page, 'F5');
    const [reset] = await waitForText(page, font, '© 1982 Sinclair Research Ltd', 5000);
    await key(page, 'ArrowDown');
    check('F5 resets the machine, not the page', reset && await page.evaluate(() => window.sameDocument === true &&
      window.scrollY === 0));
    await typeKeys(page, ['Digit1', 'Digit0', 'KeyP', 'Digit6', ['KeyB', { symbol: true }], 'Digit7', 'Enter', 'KeyR', 'Enter']);
    await waitForText(page, font, '0 OK, 10:1', 5000);

    // F6: the quick-save is offered as a download and kept for F7.
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await key(page, 'F6');
    const saved = path.join(downloads, 'tollvane.z80');
    const downloaded = await waitFor(() => fs.existsSync(saved) && fs.statSync(saved).size > 49152, 5000);
    check('F6 offers the quick-save as a download', downloaded,
      fs.existsSync(saved) ? `${fs.statSync(saved).size} bytes` : 'no file');
    check('no script errors (ROM page)', page.scriptErrors.length === 0, page.scriptErrors.join('; '));
    await page.close();

    // The page opened again: F7 reads the quick-save back from the browser's storage.
    const again = await openPage(browser, `${origin}/rom/`);
    await waitForText(again, font, '© 1982 Sinclair Research Ltd', 10000);
    await key(again, 'F7');
    const [restored, rows2] = await waitForText(again, font, '0 OK, 10:1', 5000);
    check('F7 after the page is opened again loads the last quick-save', restored && rows2[0] === '42', rows2[0]);
    await again.close();
  }

  // ?machine=128: the 128K, in 48 BASIC without its ROMs beside the page; the Machine control and
  // F3 switch models with a reset. Every title the page writes is recorded.
  {
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 640 });
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.evaluateOnNewDocument(() => {
      window.titles = [];
      const title = Object.getOwnPropertyDescriptor(Document.prototype, 'title');
      Object.defineProperty(document, 'title', {
        get() { return title.get.call(this); },
        set(text) { window.titles.push(text); title.set.call(this, text); },
      });
    });
    await page.goto(`${origin}/rom/?machine=128`);
    const titles = () => page.evaluate(() => window.titles);
    const [shown] = await waitForText(page, font, '© 1982 Sinclair Research Ltd', 10000);
    const control = await page.$eval('#machine', (e) => e.value);
    check('?machine=128 starts the 128K in 48 BASIC without its ROMs',
      shown && control === '128' && (await titles()).includes('tollvane 128K (48 BASIC)'),
      `control ${control}; titles ${(await titles()).join(' | ')}`);
    // The titles written since the count was taken include the one wanted.
    const since = async (count, wanted) => (await titles()).slice(count).includes(wanted);
    let count = (await titles()).length;
    await page.select('#machine', '48');
    const to48 = await waitFor(() => since(count, 'tollvane'), 5000);
    check('the Machine control switches to the 48K', to48, (await titles()).slice(count).join(' | '));
    count = (await titles()).length;
    await key(page, 'F3');
    const back = await waitFor(async () => await since(count, 'tollvane 128K (48 BASIC)') &&
      await page.evaluate(() => document.getElementById('machine').value === '128'), 5000);
    check('F3 switches back to the 128K and the control follows', back, (await titles()).slice(count).join(' | '));
    check('no script errors (128K page)', errors.length === 0, errors.join('; '));
    await page.close();
  }

  // ?file=: a tape made here loads and runs.
  {
    const page = await openPage(browser, `${origin}/rom/?file=files/hello.tap`);
    const [loaded, rows] = await waitForText(page, font, 'TAPE OK', 20000);
    check('a tape given by ?file= loads and runs', loaded && rows.indexOf('TAPE OK') === rows.indexOf('Program: hello') + 1, rows.slice(0, 2).join(' | '));
    await shot(page, 'tape');

    // The file picker and a drop onto the page open files as the desktop's drop does.
    const picker = await page.$('#open-file');
    await picker.uploadFile(path.join(files, 'board.scr'));
    const pickedUp = await waitFor(async () => (await colourCount(page, 14, 32, 24, 288, 216)) === 256 * 192 / 2, 5000);
    check('the file picker opens a screen file', pickedUp);
    check('a screen file pauses the machine', (await page.title()) === 'tollvane (Paused)', await page.title());
    await key(page, 'Escape');
    const hello = fs.readFileSync(path.join(files, 'hello.tap')).toString('base64');
    await page.evaluate((base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], 'dropped.tap'));
      transfer.items.add(new File([new Uint8Array(6912)], 'second.scr'));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, hello);
    const [dropped, rows3] = await waitForText(page, font, 'TAPE OK', 20000);
    check('a tape dropped onto the page loads; only the first file opens', dropped && rows3.indexOf('TAPE OK') === rows3.indexOf('Program: hello') + 1 &&
      (await page.title()) !== 'tollvane (Paused)', rows3.slice(0, 2).join(' | '));
    await page.close();
  }

  // Compressed files, dropped onto the page: the browser inflates them for the program.
  {
    const page = await openPage(browser, `${origin}/rom/`);
    await waitForText(page, font, '© 1982 Sinclair Research Ltd', 10000);
    const drop = (name) => page.evaluate((name, base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], name));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, name, fs.readFileSync(path.join(files, name)).toString('base64'));
    const errorText = () => page.evaluate(() => document.getElementById('error').open &&
      document.getElementById('error-text').textContent);
    const loads = [
      ['a deflated .zip of a tape dropped onto the page loads and runs', 'zipped.zip', 'zipped', 'ZIP OK'],
      ['a TZX whose data block is a compressed CSW recording plays', 'csw.tzx', 'csw', 'CSW OK'],
      ['a deflated .zip of such a TZX plays', 'both.zip', 'both', 'BOTH OK'],
    ];
    for (const [name, file, program, text] of loads) {
      await drop(file);
      const [loaded, rows] = await waitForText(page, font, text, 30000);
      const error = await errorText();
      check(name, loaded && rows.indexOf(text) === rows.indexOf(`Program: ${program}`) + 1 && !error,
        `${rows.filter(Boolean).join(' | ')}${error ? ' / error: ' + error : ''}`);
      await shot(page, `compressed-${program}`);
    }
    // Broken compressed data: the loader's own words, and what runs goes on running.
    const broken = [
      ['a .zip whose deflated entry is broken is refused', 'broken.zip', 'ZIP file damaged'],
      ['a TZX whose compressed recording is broken stops with the message', 'broken.tzx', 'CSW data damaged in TZX file'],
    ];
    for (const [name, file, message] of broken) {
      const before = await readText(page, font);
      await drop(file);
      const shown = await waitFor(errorText, 30000);
      const kept = file.endsWith('.zip') ? (await readText(page, font)).join('\n') === before.join('\n') : true;
      check(name, shown === message && kept, `${shown}${kept ? '' : ' / the screen changed'}`);
      await page.keyboard.press('Enter');
      await waitFor(() => page.evaluate(() => !document.getElementById('error').open), 2000);
    }
    check('no script errors (compressed files)', page.scriptErrors.length === 0, page.scriptErrors.join('; '));
    await page.close();

    // Given by the page's address, a .zip of a TZX with a compressed recording opens at start-up.
    const started = await openPage(browser, `${origin}/rom/?file=files/both.zip`);
    const [loaded, rows] = await waitForText(started, font, 'BOTH OK', 30000);
    check('a .zip of a TZX with a compressed recording given by ?file= plays', loaded, rows.filter(Boolean).join(' | '));
    await started.close();

    // A browser without decompression streams: the loaders' messages for compressed data they
    // cannot inflate.
    const old = await browser.newPage();
    await old.evaluateOnNewDocument(() => { delete window.DecompressionStream; });
    await old.goto(`${origin}/rom/?file=files/zipped.zip`);
    const refused = await waitFor(() => old.evaluate(() => document.getElementById('error').open &&
      document.getElementById('error-text').textContent), 10000);
    check('without decompression streams a deflated .zip is refused with a message',
      refused === 'compressed ZIP files cannot be opened here', String(refused));
    await old.close();
  }

  // A game controller is a Kempston joystick: a pad the page sees (the Gamepad API stood in for
  // by a pad whose buttons the test presses) moves what a program reads from port 31.
  {
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 640 });
    await page.evaluateOnNewDocument(() => {
      const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
      window.testPad = { connected: true, mapping: 'standard', index: 0, id: 'test pad', buttons, axes: [0, 0, 0, 0] };
      Object.defineProperty(navigator, 'getGamepads', { value: () => [window.testPad], configurable: true });
    });
    await page.goto(`${origin}/rom/?file=files/stick.tap`);
    const readsPort = async (value) => waitFor(async () => (await readText(page, font))[0] === value, 10000);
    const idle = await readsPort('0');
    await page.evaluate(() => { window.testPad.buttons[12].pressed = true; window.testPad.buttons[0].pressed = true; });
    const upFire = await readsPort('24');
    await page.evaluate(() => {
      window.testPad.buttons[12].pressed = false;
      window.testPad.buttons[0].pressed = false;
      window.testPad.axes[0] = 0.9;
    });
    const right = await readsPort('1');
    check('a game controller is a Kempston joystick (d-pad up and A, then the stick right)', idle && upFire && right,
      (await readText(page, font))[0]);
    await page.close();
  }

  // Errors: the program's own words in the dialog titled "Error"; a file of another site is refused.
  {
    const page = await openPage(browser, `${origin}/rom/?file=files/missing.tap`);
    const open = await waitFor(() => page.evaluate(() => document.getElementById('error').open), 10000);
    const [title, text] = open ? await page.evaluate(() => [
      document.querySelector('#error h2').textContent, document.getElementById('error-text').textContent]) : ['', ''];
    check('a missing file shows the loader\'s message in the "Error" dialog', open && title === 'Error' && text.length > 0,
      `${title}: ${text}`);
    await shot(page, 'error');
    await page.keyboard.press('Enter');
    const closed = await waitFor(() => page.evaluate(() => !document.getElementById('error').open), 2000);
    const [running] = await waitForText(page, font, '© 1982 Sinclair Research Ltd', 5000);
    check('the dialog closes and the machine runs on', closed && running);
    await page.close();

    const foreign = await openPage(browser, `${origin}/rom/?file=${encodeURIComponent('http://example.invalid/x.tap')}`);
    const refused = await waitFor(() => foreign.evaluate(() => document.getElementById('error').open &&
      document.getElementById('error-text').textContent), 10000);
    check('a file from another site is refused', refused === 'cannot open a file from another site', String(refused));
    await foreign.close();
  }

  // Sound: after a click the audio player receives the BEEP's samples.
  {
    const page = await openPage(browser, `${origin}/rom/?file=files/beep.tap`);
    await waitFor(() => page.evaluate(() => / fps\)$/.test(document.title)), 20000);
    const before = await page.evaluate(() => tollvanePage.sound.received);
    await page.mouse.click(400, 300);
    const heard = await waitFor(() => page.evaluate(() => {
      const s = tollvanePage.sound;
      return s.context && s.context.state === 'running' && s.received > 20 && s.high - s.low > 0.1;
    }), 5000);
    const state = await page.evaluate(() => {
      const s = tollvanePage.sound;
      return `${s.context ? s.context.state : 'none'}, rate ${s.context ? s.context.sampleRate : 0}, ` +
        `${s.received} buffers, levels ${s.low.toFixed(3)}..${s.high.toFixed(3)}`;
    });
    check('a BEEP reaches the audio player once a click has started the sound', before === 0 && heard, state);
    console.log(`     sound: ${state}`);
    await page.close();
  }

  // A real game reaches its menu; frame rate and CPU use while it runs.
  if (!haveGame) {
    skip('the game from ../shared/programs', `${gamePath} is missing`);
    return;
  }
  // By default the ROM's loader takes the game's standard blocks at once: the menu comes without
  // the tape's minutes of signal.
  {
    const page = await openPage(browser, `${origin}/rom/?file=files/sgt-helmet.tap`);
    const loadStart = Date.now();
    const menu = await waitFor(async () => (await colourCount(page, 9, 34, 40, 42, 190)) > 300, 20000, 50);
    check('the game loads at once with instant loading', menu, `menu after ${(Date.now() - loadStart) / 1000} s`);
    await page.close();
  }
  {
    // With the signal played (?realload=1), the menu has a bright blue bar down its left side.
    // Meanwhile the page keeps answering: the title, read between the load's batches of frames
    // (by a timer of the page's own as well as from here), counts up the tape's progress.
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 640 });
    await page.evaluateOnNewDocument(() => {
      window.titlesSeen = [];
      setInterval(() => window.titlesSeen.push(document.title), 5);
    });
    await page.goto(`${origin}/rom/?file=files/sgt-helmet.tap&realload=1`);
    const loadStart = Date.now();
    const progress = new Set();
    const noteTitle = (title) => {
      const loading = /^tollvane \(Loading (\d+)%\)$/.exec(title);
      if (loading) progress.add(Number(loading[1]));
    };
    const menu = await waitFor(async () => {
      noteTitle(await page.title());
      return (await colourCount(page, 9, 34, 40, 42, 190)) > 300;
    }, 60000, 50);
    for (const title of await page.evaluate(() => window.titlesSeen)) noteTitle(title);
    check('the game from ../shared/programs reaches its menu', menu, `after ${(Date.now() - loadStart) / 1000} s`);
    check('the page answers while the tape loads, its title counting the progress', progress.size >= 3,
      [...progress].join(', '));
    await shot(page, 'game-menu');
    // Held for a while: on a busy machine a short tap can fall between two frames.
    await key(page, 'Digit1', { hold: 400 });
    const playing = await waitFor(async () => (await colourCount(page, 12, 32, 24, 288, 216)) > 3000, 10000);
    check('key 1 starts the game', playing);
    await shot(page, 'game');

    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    const cpu0 = browserCpuSeconds(browser);
    const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const first = await metric();
    const presents0 = await page.evaluate(() => tollvanePage.stats.presents);
    const wall0 = Date.now();
    await sleep(10000);
    const last = await metric();
    const presents1 = await page.evaluate(() => tollvanePage.stats.presents);
    const seconds = (Date.now() - wall0) / 1000;
    const browserCpu = (browserCpuSeconds(browser) - cpu0) / seconds * 100;
    const fps = (presents1 - presents0) / seconds;
    const cpu = (last.TaskDuration - first.TaskDuration) / seconds * 100;
    const title = await page.title();
    console.log(`     game: ${fps.toFixed(1)} pictures a second, page main thread busy ${cpu.toFixed(1)} % ` +
      `(script ${((last.ScriptDuration - first.ScriptDuration) / seconds * 100).toFixed(1)} %), ` +
      `all browser processes ${browserCpu.toFixed(1)} % of one core, title "${title}"`);
    check('the game runs at 50 pictures a second', fps >= 48 && fps <= 52, fps.toFixed(1));
    await page.close();
  }
}

try {
  await main();
} catch (error) {
  check('web tests ran to the end', false, error.stack || String(error));
}
fs.rmSync(work, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);
console.log(failed === 0 ? 'web_test: PASS' : 'web_test: FAIL');
process.exit(failed === 0 ? 0 : 1);
