// Takes the live page's pictures for docs/: the program grabs an Xvfb of its
// own into a scratch folder, and headless Chromium shows the page at a
// desktop and a phone size. Run by scripts/docs_pictures.sh.
//   node scripts/live_page_pictures.js PROGRAM NPM_DIR OUT_DIR
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');

const [program, npmDir, outDir] = process.argv.slice(2).map((p) => path.resolve(p));
const puppeteer = createRequire(path.join(npmDir, 'package.json'))('puppeteer-core');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const children = [];
function start(command, args, options = {}) {
  const child = spawn(command, args, { detached: true, stdio: ['ignore', 'pipe', 'inherit'], ...options });
  child.output = '';
  child.stdout.on('data', (d) => { child.output += d; });
  children.push(child);
  return child;
}

async function waitFor(probe, seconds, what) {
  const end = Date.now() + seconds * 1000;
  while (!(await probe())) {
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(100);
  }
}

const hex = (bytes) => 'hex:' + bytes.map((b) => b.toString(16).padStart(2, '0')).join(',');

async function main() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-pictures-'));
  // The panel in the picture shows the end of this path, never the scratch
  // folder's own name.
  const web = path.join(root, 'srv/www/htdocs/screens/lab-3');
  fs.mkdirSync(web, { recursive: true });
  fs.mkdirSync(path.join(root, 'home/.config/quorvane'), { recursive: true });
  fs.writeFileSync(path.join(root, 'home/.config/quorvane/HKEY_USERS.reg'), [
    'REGEDIT4', '', '[HKEY_USERS\\Software\\.1k4r3]',
    '"Edit Title"="Lab 3 <i>build screen</i>"', `"Pathname"="${path.join(web, 'cam.html')}"`,
    '"Add text"=hex:01,00,00,00', '"User pos"=hex:01', '"DateStamp"=hex:01,00,00,00',
    '"Password"=' + hex([...Buffer.from('Live from my desktop')]),
    '"User format"=hex:00', '"User size"=hex:04', '"User fore"=hex:00', '"User freq"=hex:05,00,00,00',
    '"User time"=hex:00', '"Bitmap hdr"=hex:00', '"User quality"=hex:50', '"Page style"=hex:01,00,00,00', ''].join('\n'));
  try {
    const xvfb = start('Xvfb', ['-displayfd', '1', '-screen', '0', '1600x900x24', '-noreset', '-nolisten', 'tcp']);
    await waitFor(() => /^\d+\n/.test(xvfb.output), 20, 'Xvfb');
    const env = { PATH: process.env.PATH, DISPLAY: ':' + xvfb.output.trim(), HOME: path.join(root, 'home'),
      XDG_CONFIG_HOME: path.join(root, 'home/.config'), LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' };
    // A desktop picture behind the panel.
    const background = path.join(root, 'background.png');
    execFileSync('convert', ['-size', '1600x900', 'gradient:#2c5364-#0f2027', background]);
    // display sets the root's picture and ends with status 1 all the same.
    try { execFileSync('display', ['-window', 'root', background], { env, stdio: 'ignore' }); } catch (e) { /* set */ }
    start(program, ['--start'], { env });
    const status = path.join(web, 'Quorvane.json');
    await waitFor(() => fs.existsSync(status) && JSON.parse(fs.readFileSync(status, 'utf8')).updated, 30, 'a picture');

    const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
      args: ['--no-sandbox', '--user-data-dir=' + path.join(root, 'chromium')] });
    const shots = [['live-page-desktop.png', 1280, 800, 1, 'light'], ['live-page-phone.png', 390, 844, 2, 'dark']];
    for (const [name, width, height, scale, scheme] of shots) {
      const page = await browser.newPage();
      await page.setViewport({ width, height, deviceScaleFactor: scale });
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      await page.goto('file://' + path.join(web, 'cam.html'), { waitUntil: 'load' });
      await waitFor(() => page.evaluate(() => /^Updated /.test(document.getElementById('fresh').textContent)),
        20, 'the freshness line');
      await page.screenshot({ path: path.join(outDir, name) });
      console.log(path.join(outDir, name));
      await page.close();
    }
    await browser.close();
  } finally {
    for (const child of children.reverse()) try { process.kill(-child.pid, 'SIGTERM'); } catch (e) { /* gone */ }
    await sleep(500);
    fs.rmSync(root, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
