// The big deck the WebKitWebDriver benchmarks open: slides of the size people write, in an archive written by
// python's zipfile, and when the program that opened it started.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { BINARY } from '../web/test/e2e/driver.mjs';
import { writeZip } from './bench-util.mjs';

export const SLIDES = 200;

// A slide of the size people write: its own style sheet, a heading, a list, a small drawing and a script.
function slide(n) {
  const items = Array.from({ length: 6 }, (_, i) => `    <li>Point ${i + 1} of slide ${n}: ${'words '.repeat(8)}</li>`).join('\n');
  return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<style>
  .slide { width: 100vw; height: 100vh; padding: 6vmin; display: grid; grid-template-rows: auto 1fr; }
  h1 { font-size: 6vmin; color: var(--qv-accent); }
  li { font-size: 2.6vmin; margin: 1vmin 0; }
  svg { width: 30vmin; justify-self: end; }
</style>
</head>
<body>
<div class="slide">
  <h1>Slide ${n} heading</h1>
  <ul>
${items}
  </ul>
  <svg viewBox="0 0 100 60"><rect x="5" y="5" width="40" height="50" fill="#c23049"/><circle cx="75" cy="30" r="20" fill="#5b3fa8"/></svg>
</div>
<script>document.querySelectorAll('li').forEach((li, i) => { li.dataset.i = i; });</script>
</body>
</html>
`;
}

// `sections`: a section starts every 40 slides.
export function makeDeck(file, { sections = false } = {}) {
  const manifest = { version: '1.0.0', title: 'Big deck', slides: [] };
  const members = {};
  for (let i = 0; i < SLIDES; i += 1) {
    manifest.slides.push({ index: i, file: `slide-${i}.html`, title: `Slide ${i + 1}`, ...(sections && i % 40 === 0 ? { section: `Part ${i / 40 + 1}` } : {}) });
    members[`slide-${i}.html`] = slide(i + 1);
  }
  members['manifest.json'] = JSON.stringify(manifest);
  writeZip(file, members);
}

// When the process running `deck` started, in milliseconds since 1970 (to the kernel's 10 ms tick).
export function processStart(deck) {
  const ticks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  // The boot time in milliseconds from the uptime clock (hundredths of a second), not /proc/stat's btime,
  // which is whole seconds and puts every start up to a second off.
  const bootMs = Date.now() - Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let cmd;
    try {
      cmd = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0');
    } catch {
      continue;
    }
    if (cmd[0] !== BINARY || !cmd.includes(deck)) continue;
    const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
    const start = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
    return bootMs + (start / ticks) * 1000;
  }
  throw new Error('the program is not running');
}
