// Headless Debian Chromium through playwright-core, with web/ served on a loopback port.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { chromium } from 'playwright-core';

const { generatedFile } = createRequire(import.meta.url)('../generated.js');

const WEB_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const ROOT = path.resolve(WEB_DIR, '..');
// The npm packages' files the program serves under /vendor/, from the same list the build embeds.
const VENDOR = JSON.parse(fs.readFileSync(path.join(ROOT, 'src', 'config', 'vendor.json'), 'utf8')).files;
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.json': 'application/json', '.svg': 'image/svg+xml', '.png': 'image/png' };

// Flags without which Chromium tries to reach the network, which is closed on these machines.
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic'];

export async function openBrowser() {
  const server = http.createServer((req, res) => {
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
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: FLAGS });
  return {
    base,
    browser,
    async page(rel) {
      const page = await browser.newPage();
      // Waits end as soon as what they wait for holds; the bound only matters on a slow, loaded machine.
      page.setDefaultTimeout(60000);
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      page.errors = errors;
      if (rel) await page.goto(base + rel);
      return page;
    },
    async close() { await browser.close(); server.close(); },
  };
}
