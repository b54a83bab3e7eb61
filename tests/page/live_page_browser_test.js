// The live page in headless Chromium while the real program grabs a real X
// server every 5 s: the picture fits every window size without scrolling,
// is swapped in place without a reload and never shows broken, the page says
// when grabbing stopped or hangs, a page without script still refreshes, and
// all of it over HTTP, over HTTPS and from disk.
//
// Needs: QUORVANE_BIN (the program), QUORVANE_NPM_DIR (puppeteer-core).
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');

const puppeteer = createRequire(path.join(process.env.QUORVANE_NPM_DIR, 'package.json'))('puppeteer-core');

const INTERVAL = 5;  // seconds between pictures
const SCREEN = { width: 1280, height: 1024 };  // 5:4, unlike every window below
const TITLE = 'Lab <b>screen</b> & caf\u00e9';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `probe` until it gives a truthy value or `seconds` pass.
async function waitFor(probe, seconds, what) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(100);
  }
}

// Children in process groups of their own, ended by their pid.
const children = [];
function start(command, args, options = {}) {
  const child = spawn(command, args, { detached: true, stdio: ['ignore', 'pipe', 'pipe'], ...options });
  child.output = '';  // both streams, for the log
  child.stdoutText = '';
  child.stdout.on('data', (d) => { child.output += d; child.stdoutText += d; });
  child.stderr.on('data', (d) => { child.output += d; });
  children.push(child);
  return child;
}
function stopAll() {
  for (const child of children.reverse()) {
    try { process.kill(-child.pid, 'SIGCONT'); process.kill(-child.pid, 'SIGTERM'); } catch (e) { /* gone */ }
  }
}

function hex(bytes) { return 'hex:' + bytes.map((b) => b.toString(16).padStart(2, '0')).join(','); }
function le32(v) { return [v & 255, (v >> 8) & 255, (v >> 16) & 255, (v >> 24) & 255]; }

function settingsText(pagePath) {
  const text = (s) => '"' + s.replace(/\\/g, '\\\\').replace(/"/g, '\\"') + '"';
  return ['REGEDIT4', '', '[HKEY_USERS\\Software\\.1k4r3]',
    '"Edit Title"=' + text(TITLE),
    '"Pathname"=' + text(pagePath),
    '"Password"=' + hex([...Buffer.from('live')]),
    '"Add text"=' + hex(le32(0)),
    '"DateStamp"=' + hex(le32(1)),  // a new picture every cycle
    '"User freq"=' + hex(le32(INTERVAL)),
    '"User pos"=hex:00', '"User format"=hex:00', '"User size"=hex:04', '"User fore"=hex:00',
    '"User time"=hex:00', '"Bitmap hdr"=hex:00', '"User quality"=hex:50',
    '"Page style"=' + hex(le32(1)), ''].join('\n');
}

let root, web, env, program, server, browser, baseUrl, httpsUrl, fileUrl;

function readStatus() {
  try { return JSON.parse(fs.readFileSync(path.join(web, 'Quorvane.json'), 'utf8')); } catch (e) { return null; }
}

function xdotool(args) { return execFileSync('xdotool', args, { env, encoding: 'utf8' }); }

async function pressStartStop() {
  const id = (await waitFor(() => {
    try { return xdotool(['search', '--name', '^Quorvane$']).trim().split('\n')[0]; } catch (e) { return ''; }
  }, 20, 'the panel')).trim();
  // A window mapped while openbox was still starting may never be managed;
  // asked to map again, it is.
  await waitFor(() => {
    try { return xdotool(['search', '--onlyvisible', '--name', '^Quorvane$']).trim() !== ''; } catch (e) {
      try { xdotool(['windowmap', id]); } catch (ignored) { /* gone meanwhile */ }
      return false;
    }
  }, 30, 'the panel shown');
  xdotool(['windowactivate', '--sync', id]);
  xdotool(['key', '--window', id, 'alt+g']);
}

async function openPage(url, { width = 1280, height = 720, script = true, dark = false } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: 1 });
  await page.setJavaScriptEnabled(script);
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: dark ? 'dark' : 'light' }]);
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

const freshText = (page) => page.evaluate(() => document.getElementById('fresh').textContent);

before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-live-'));
  web = path.join(root, 'web');
  for (const d of ['web', 'home', 'config/quorvane', 'run']) fs.mkdirSync(path.join(root, d), { recursive: true });
  fs.chmodSync(path.join(root, 'run'), 0o700);
  fs.writeFileSync(path.join(root, 'config/quorvane/HKEY_USERS.reg'), settingsText(path.join(web, 'index.html')));

  const xvfb = start('Xvfb', ['-displayfd', '1', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`,
    '-noreset', '-nolisten', 'tcp']);
  const display = await waitFor(() => /^(\d+)\n/.exec(xvfb.stdoutText), 30, 'Xvfb');
  env = { PATH: process.env.PATH, DISPLAY: ':' + display[1], HOME: path.join(root, 'home'),
    XDG_CONFIG_HOME: path.join(root, 'config'), XDG_RUNTIME_DIR: path.join(root, 'run'),
    LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', XAUTHORITY: '' };
  start('openbox', ['--sm-disable'], { env });
  await waitFor(() => {
    try { return /window id/.test(execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env })); }
    catch (e) { return false; }
  }, 30, 'openbox');
  // A plain colour around the panel, so the picture's edges can be found.
  execFileSync('xsetroot', ['-solid', '#ff00ff'], { env });

  program = start(process.env.QUORVANE_BIN, ['--start'], { env });
  await waitFor(() => { const s = readStatus(); return s && s.updated; }, 30, 'the first picture');

  server = start('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '0'], { cwd: web, env: { PATH: process.env.PATH, PYTHONUNBUFFERED: '1' } });
  const port = await waitFor(() => /port (\d+)/.exec(server.output), 30, 'the web server');
  baseUrl = `http://127.0.0.1:${port[1]}/index.html`;
  fileUrl = 'file://' + path.join(web, 'index.html');

  // The same folder over HTTPS, with a certificate the browser is told to
  // trust by its key's hash.
  const key = path.join(root, 'key.pem'), cert = path.join(root, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-days', '1',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'], { stdio: 'ignore' });
  const spki = execFileSync('sh', ['-c', 'openssl x509 -pubkey -noout -in "$1" | openssl pkey -pubin -outform der | ' +
    'openssl dgst -sha256 -binary | base64', 'sh', cert], { encoding: 'utf8' }).trim();
  const tls = start('python3', ['-c', [
    'import http.server, ssl, sys',
    "srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), http.server.SimpleHTTPRequestHandler)",
    'ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)',
    'ctx.load_cert_chain(sys.argv[1], sys.argv[2])',
    'srv.socket = ctx.wrap_socket(srv.socket, server_side=True)',
    "print('port', srv.server_address[1], flush=True)",
    'srv.serve_forever()'].join('\n'), cert, key], { cwd: web, env: { PATH: process.env.PATH } });
  const tlsPort = await waitFor(() => /port (\d+)/.exec(tls.stdoutText), 30, 'the HTTPS server');
  httpsUrl = `https://127.0.0.1:${tlsPort[1]}/index.html`;

  browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true,
    // Several pages sample at once: none may have its timers slowed as a
    // page in the background.
    args: ['--no-sandbox', '--user-data-dir=' + path.join(root, 'chromium'), '--ignore-certificate-errors-spki-list=' + spki,
      '--disable-background-timer-throttling', '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'],
  });
});

after(async () => {
  if (browser) await browser.close();
  stopAll();
  if (program && program.exitCode !== null) console.log(program.output);
  fs.rmSync(root, { recursive: true, force: true });
});

// The picture's bounding box in a screenshot: the pixels of the root's
// colour (a JPEG's colours are near, not exact).
async function pictureBox(page) {
  const png = await page.screenshot({ encoding: 'base64' });
  const probe = await browser.newPage();
  await probe.setContent('<canvas></canvas>');
  const box = await probe.evaluate(async (data) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const c = document.querySelector('canvas');
    c.width = img.naturalWidth; c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    let left = c.width, right = -1, top = c.height, bottom = -1;
    for (let y = 0; y < c.height; ++y) {
      for (let x = 0; x < c.width; ++x) {
        const i = (y * c.width + x) * 4;
        if (px[i] > 180 && px[i + 1] < 90 && px[i + 2] > 180) {
          if (x < left) left = x; if (x > right) right = x;
          if (y < top) top = y; if (y > bottom) bottom = y;
        }
      }
    }
    return { width: right - left + 1, height: bottom - top + 1 };
  }, png);
  await probe.close();
  return box;
}

describe('live page', () => {
  it('fits a phone, a laptop and a 4K screen, keeping the aspect, with no scroll bar', async () => {
    for (const [width, height] of [[390, 844], [1280, 720], [3840, 2160]]) {
      for (const dark of [false, true]) {
        const page = await openPage(baseUrl, { width, height, dark });
        await waitFor(() => page.evaluate(() => /^Updated /.test(document.getElementById('fresh').textContent)),
          20, 'the freshness line');
        const m = await page.evaluate(() => {
          const main = document.querySelector('main');
          const style = getComputedStyle(main);
          return {
            scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
            innerWidth, innerHeight,
            areaWidth: main.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
            areaHeight: main.clientHeight,
            background: getComputedStyle(document.body).backgroundColor,
            title: document.title, heading: document.querySelector('h1').innerHTML,
          };
        });
        const where = `${width}x${height}${dark ? ' dark' : ''}`;
        assert.ok(m.scrollWidth <= m.innerWidth && m.scrollHeight <= m.innerHeight, `${where} scrolls: ${JSON.stringify(m)}`);
        const box = await pictureBox(page);
        // As large as the area allows, at the screen's own aspect.
        const scale = Math.min(m.areaWidth / SCREEN.width, m.areaHeight / SCREEN.height);
        assert.ok(Math.abs(box.width - SCREEN.width * scale) <= 3, `${where} width ${box.width} of ${SCREEN.width * scale}`);
        assert.ok(Math.abs(box.height - SCREEN.height * scale) <= 3, `${where} height ${box.height} of ${SCREEN.height * scale}`);
        const [r, g, b] = m.background.match(/\d+/g).map(Number);
        assert.equal(r + g + b < 200, dark, `${where} background ${m.background}`);
        assert.equal(m.title, 'Lab screen & caf\u00e9');
        assert.equal(m.heading, 'Lab <b>screen</b> &amp; caf\u00e9');
        await page.close();
      }
    }
  });

  it('a click shows the picture at its own size, scrolled where the viewer left it across swaps', async () => {
    const page = await openPage(baseUrl, { width: 800, height: 600 });
    await page.click('#picture');
    const actual = await page.evaluate(() => {
      const img = document.getElementById('shot');
      return [img.clientWidth, img.clientHeight, document.documentElement.scrollWidth > innerWidth];
    });
    assert.deepEqual(actual, [SCREEN.width, SCREEN.height, true]);
    await page.evaluate(() => window.scrollTo(200, 150));
    const before = await page.evaluate(() => document.images[0].src);
    await waitFor(async () => (await page.evaluate(() => document.images[0].src)) !== before, 3 * INTERVAL, 'a new picture');
    assert.deepEqual(await page.evaluate(() => [scrollX, scrollY]), [200, 150]);
    await page.click('#picture');
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth));
    await page.close();
  });

  it('swaps each new picture in without a reload and never shows it broken, over HTTP(S) and from disk', async () => {
    const pages = { http: await openPage(baseUrl), https: await openPage(httpsUrl), file: await openPage(fileUrl) };
    for (const page of Object.values(pages)) {
      await page.evaluate(() => {
        window.kept = 'this page was not reloaded';
        window.samples = [];
        setInterval(() => {
          const img = document.images[0];
          window.samples.push({ at: Date.now(), src: img.src, complete: img.complete, width: img.naturalWidth });
        }, 100);
      });
    }
    // The program's own record of each picture, read as it goes.
    const written = new Map();  // updated -> first seen
    const end = Date.now() + 30000;
    while (Date.now() < end) {
      const s = readStatus();
      if (s && s.updated && !written.has(s.updated)) written.set(s.updated, Date.now());
      await sleep(100);
    }
    await sleep(3000);  // time for the page to fetch the last one
    for (const [name, page] of Object.entries(pages)) {
      const r = await page.evaluate(() => ({ kept: window.kept, samples: window.samples }));
      assert.equal(r.kept, 'this page was not reloaded', name);
      assert.ok(r.samples.length > 250, `${name}: ${r.samples.length} samples`);
      const broken = r.samples.filter((s) => !s.complete || s.width !== SCREEN.width);
      assert.deepEqual(broken, [], `${name}: broken or blank`);
      const shown = new Set(r.samples.map((s) => decodeURIComponent(s.src.replace(/^.*\?v=/, ''))));
      // Every picture written in the window, except one that came right at its end.
      for (const [updated, seenAt] of written) {
        if (seenAt < end - 2000) assert.ok(shown.has(updated), `${name}: the picture of ${updated} never shown`);
      }
    }
    assert.ok(written.size >= 5, `${written.size} pictures in 30 s`);
    for (const page of Object.values(pages)) await page.close();
  });

  it('without script the page still refreshes, over HTTP and from disk', async () => {
    const pages = [await openPage(baseUrl, { script: false }), await openPage(fileUrl, { script: false })];
    const first = await Promise.all(pages.map((page) => page.evaluate(() => performance.timeOrigin)));
    // The noscript refresh is the interval (at most 30 s).
    await Promise.all(pages.map(async (page, i) => {
      await waitFor(async () => {
        try { return (await page.evaluate(() => performance.timeOrigin)) !== first[i]; } catch (e) { return false; }
      }, INTERVAL * 4, 'a refresh');
      await waitFor(() => page.evaluate(() => document.images[0].complete && document.images[0].naturalWidth > 0),
        20, 'the picture after the refresh');
    }));
    for (const page of pages) await page.close();
  });

  it('says it is not updated when no picture came for three intervals', async () => {
    const pages = [await openPage(baseUrl), await openPage(fileUrl)];
    for (const page of pages) await waitFor(async () => /^Updated /.test(await freshText(page)), 20, 'live');
    // A publisher that hangs: its status file still says grabbing. Its last
    // picture is the one named once it stands still; on a loaded machine that
    // may be well over an interval before it stopped.
    process.kill(program.pid, 'SIGSTOP');
    try {
      const last = readStatus().updated;
      for (const page of pages) {
        const text = await waitFor(async () => {
          const t = await freshText(page);
          return /^Not updated since /.test(t) && t;
        }, 3 * INTERVAL + 15, 'not updated');
        assert.ok(Date.now() - Date.parse(last) >= 3 * INTERVAL * 1000, 'said so too early');
        const shown = new Date(last);
        const clock = [shown.getHours(), shown.getMinutes(), shown.getSeconds()].map((n) => String(n).padStart(2, '0')).join(':');
        assert.equal(text, 'Not updated since ' + clock);
      }
    } finally {
      process.kill(program.pid, 'SIGCONT');
    }
    for (const page of pages) await waitFor(async () => /^Updated /.test(await freshText(page)), 30, 'live again');
    for (const page of pages) await page.close();
  });

  it('says what each state of the status file means, following it without a reload', async () => {
    // The program's page and picture, beside status records written here.
    const states = path.join(root, 'states');
    fs.mkdirSync(states, { recursive: true });
    for (const name of ['index.html', 'Quorvane.jpg']) fs.copyFileSync(path.join(web, name), path.join(states, name));
    const record = (fields) => Object.assign({ state: 'grabbing', interval: INTERVAL, image: 'Quorvane.jpg',
      width: SCREEN.width, height: SCREEN.height, bytes: 1, host: 'pc', version: 'test' }, fields);
    const write = (r) => fs.writeFileSync(path.join(states, 'Quorvane.js'), 'quorvaneStatus(' + JSON.stringify(r) + ');\n');
    const iso = (ms) => new Date(Math.floor(ms / 1000) * 1000).toISOString().replace('.000Z', 'Z');
    const clock = (text) => { const d = new Date(text); return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, '0')).join(':'); };
    const now = Date.now();
    const cases = [
      [record({ updated: iso(now - 2000), since: iso(now - 60000) }), 'live', (r) => new RegExp('^Updated ' + clock(r.updated) + ' \\(\\d+ s ago\\)$')],
      // Just started again: the picture on disk is the last run's.
      [record({ updated: iso(now - 600000), since: iso(now) }), 'starting', () => 'Starting'],
      [record({ updated: iso(now - 60000), since: iso(now - 90000) }), 'stale', (r) => 'Not updated since ' + clock(r.updated)],
      [record({ state: 'paused', updated: iso(now - 1000), since: iso(now - 30000) }), 'paused', (r) => 'Paused since ' + clock(r.since)],
      // Outside the publishing hours: when they open, as the viewer's clock says it.
      [record({ state: 'paused', updated: iso(now - 1000), since: iso(now - 30000), reason: 'hours', back: iso(now + 3 * 86400000) }),
        'paused', (r) => { const d = new Date(r.back); return 'Outside publishing hours, back at ' +
          ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'][d.getDay()] + ' ' +
          [d.getHours(), d.getMinutes()].map((n) => String(n).padStart(2, '0')).join(':'); }],
      [record({ state: 'failing', updated: iso(now - 20000), since: iso(now - 10000) }), 'failing',
        (r) => 'Not updated since ' + clock(r.updated) + ': new pictures cannot be written'],
      [record({ state: 'stopped', updated: iso(now - 20000), since: iso(now - 5000) }), 'stopped', (r) => 'Stopped at ' + clock(r.since)],
      [record({ updated: null, since: iso(now) }), 'stale', () => 'Waiting for the first picture'],
    ];
    write(cases[0][0]);
    const page = await openPage('file://' + path.join(states, 'index.html'));
    await page.evaluate(() => { window.kept = 1; });
    for (const [r, state, expected] of cases) {
      write(r);
      const want = expected(r);
      await waitFor(async () => {
        const [text, shown] = await page.evaluate(() => [document.getElementById('fresh').textContent,
          document.getElementById('fresh').dataset.state]);
        return shown === state && (typeof want === 'string' ? text === want : want.test(text));
      }, 3 * INTERVAL, `${r.state} as ${want}`);
    }
    assert.equal(await page.evaluate(() => window.kept), 1);
    await page.close();
  });

  it('says when grabbing stopped within one interval, and when it started again', async () => {
    const pages = [await openPage(baseUrl), await openPage(fileUrl)];
    for (const page of pages) await waitFor(async () => /^Updated /.test(await freshText(page)), 20, 'live');
    await pressStartStop();
    const stopped = await waitFor(() => { const s = readStatus(); return s && s.state === 'stopped' && Date.now(); },
      20, 'the stopped status');
    for (const page of pages) {
      await waitFor(async () => /^Stopped at \d\d:\d\d:\d\d$/.test(await freshText(page)), INTERVAL, 'stopped');
      assert.ok(Date.now() - stopped <= INTERVAL * 1000, 'later than one interval');
      assert.equal(await page.evaluate(() => document.getElementById('fresh').dataset.state), 'stopped');
    }
    await pressStartStop();
    for (const page of pages) await waitFor(async () => /^Updated /.test(await freshText(page)), 20, 'live again');
    for (const page of pages) await page.close();
  });
});
