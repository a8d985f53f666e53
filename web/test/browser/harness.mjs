// Headless Debian Chromium through playwright-core, with web/ served on a loopback port.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { randomBytes } from 'node:crypto';
import vm from 'node:vm';
import { chromium } from 'playwright-core';

const { generatedFile } = createRequire(import.meta.url)('../generated.js');

const WEB_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const ROOT = path.resolve(WEB_DIR, '..');
// The npm packages' files the program serves under /vendor/, from the same list the build embeds.
const VENDOR = JSON.parse(fs.readFileSync(path.join(ROOT, 'src', 'config', 'vendor.json'), 'utf8')).files;
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.json': 'application/json', '.svg': 'image/svg+xml', '.png': 'image/png' };

// Flags without which Chromium tries to reach the network, which is closed on these machines.
// Sandboxed slide frames share the page's process, as in the program's own engine. Kept apart, Chromium
// routes a click by where its frames were last drawn: on a loaded machine a click on a drop-down just
// opened over a slide frame went to the frame instead.
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic', '--disable-site-isolation-trials',
  '--disable-features=IsolateSandboxedIframes,site-per-process'];

// The frame policy exactly as the page names it; the program's back end answers slide documents under the
// same, which its end-to-end tests check.
const frameContext = vm.createContext({});
vm.runInContext(fs.readFileSync(path.join(WEB_DIR, 'slide-frame.js'), 'utf8') + ';globalThis.SlideFrame = SlideFrame;', frameContext);
const framePolicy = frameContext.SlideFrame.policy;
const HASH = /^'sha256-[A-Za-z0-9+/]{43}='$/;
const validSources = (line) => line !== '' && line.split(' ').every((s) => s === "'none'" || s === "'unsafe-hashes'" || HASH.test(s));

// Slide documents as the program's back end keeps them: handed over by POST (with the deck slide each
// shows), loaded by the frames, and said by the page to have loaded.
function serveSlideDoc(req, res, docs) {
  const url = new URL(req.url, 'http://x');
  if (url.pathname === '/slide-doc' && req.method === 'POST') {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks).toString('utf8');
      for (const drop of (url.searchParams.get('drop') || '').split(',')) docs.delete(drop);
      for (const done of (url.searchParams.get('loaded') || '').split(',')) {
        if (docs.has(done) && docs.get(done).stage === 'loading') docs.get(done).stage = 'loaded';
      }
      // A report alone hands nothing over.
      if (body === '') {
        res.writeHead(200); res.end(''); return;
      }
      const line = body.indexOf('\n');
      if (line < 0 || !validSources(body.slice(0, line))) {
        res.writeHead(400); res.end('a slide document\'s script sources are not hashes'); return;
      }
      const id = randomBytes(16).toString('hex');
      const slide = /^\d+$/.test(url.searchParams.get('slide') || '') ? Number(url.searchParams.get('slide')) : null;
      docs.set(id, { policy: framePolicy(body.slice(0, line)), html: body.slice(line + 1), slide, stage: 'handed' });
      res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end(id);
    });
    return true;
  }
  const m = /^\/slide-doc\/([0-9a-f]+)$/.exec(url.pathname);
  if (!m) return false;
  const doc = docs.get(m[1]);
  if (!doc) {
    res.writeHead(404); res.end('Not found'); return true;
  }
  doc.stage = 'loading';
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Security-Policy': doc.policy });
  res.end(doc.html);
  return true;
}

// options.args: more Chromium flags (a fake microphone, say).
// A ribbon control, as a person reaches it: through its group's More menu when the ribbon, fitting the
// page's width, has shed it there.
export async function clickControl(page, id) {
  const inMore = await page.evaluate((x) => {
    const d = document.getElementById(x).closest('details.group-more');
    return !!d && !d.open;
  }, id);
  if (inMore) await page.locator(`details.group-more:has(#${id}) > summary`).click();
  await page.click('#' + id);
}

export async function openBrowser(options) {
  const docs = new Map();
  const server = http.createServer((req, res) => {
    if (serveSlideDoc(req, res, docs)) return;
    const served = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const rel = served.replace(/^\/+/, '');
    // Files the build generates are served from where the build's generator writes them, as it embeds them.
    const vendor = Object.prototype.hasOwnProperty.call(VENDOR, served) ? path.join(ROOT, VENDOR[served]) : generatedFile(rel);
    const file = vendor || path.resolve(WEB_DIR, rel);
    if (!vendor && !file.startsWith(WEB_DIR + path.sep)) {
      res.writeHead(404); res.end(); return;
    }
    if (!fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404); res.end(); return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: [...FLAGS, ...((options && options.args) || [])] });
  return {
    base,
    browser,
    // The slide documents held: id → {policy, html, slide, stage}.
    docs,
    // options.lazyEditor: the main page is left as a person who has not touched it yet finds it; otherwise
    // every page load also brings the editor in, as a first use would (see EditorLoader).
    async page(rel, options) {
      const page = await browser.newPage();
      // Waits end as soon as what they wait for holds; the bound only matters on a slow, loaded machine.
      page.setDefaultTimeout(60000);
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      page.errors = errors;
      const goto = page.goto.bind(page);
      page.goto = async (...args) => {
        const answer = await goto(...args);
        if (!(options && options.lazyEditor)) {
          await page.evaluate(() => (typeof EditorLoader !== 'undefined' ? EditorLoader.load().then(() => true) : null));
        }
        return answer;
      };
      if (rel) await page.goto(base + rel);
      return page;
    },
    async close() { await browser.close(); server.close(); },
  };
}
