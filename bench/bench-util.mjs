// Small pieces every JavaScript benchmark here uses: the median of a list of figures, a pause, the median time
// of a few runs of a step, and a deck archive written by python's zipfile (an archive another program made,
// as a person's decks are).
import { execFileSync, spawn } from 'node:child_process';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

// The middle figure; for an even count, the mean of the two middle ones.
export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Milliseconds: the median of `times` runs of `fn` (awaited when it answers a promise).
export async function timeOf(fn, times = 5) {
  const runs = [];
  for (let i = 0; i < times; i += 1) {
    const t0 = process.hrtime.bigint();
    await fn();
    runs.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  return median(runs);
}

// Writes `members` ({name: text}) as a deflated ZIP archive at `file`.
export function writeZip(file, members) {
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members), maxBuffer: 1 << 30 });
}

// The XTest clicker and screen watcher of screen_watch.py, one line per command.
export function screenWatch() {
  const child = spawn('python3', [fileURLToPath(new URL('./screen_watch.py', import.meta.url))], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  // A line that comes before anyone asks for it (a change the screen showed before the page's call that
  // made it returned) is kept for the next reader.
  const early = [];
  lines.on('line', (l) => (waiting.length ? waiting.shift()(l) : early.push(l)));
  const nextLine = () => new Promise((resolve) => (early.length ? resolve(early.shift()) : waiting.push(resolve)));
  return {
    ask: (command) => {
      const line = nextLine();
      child.stdin.write(command + '\n');
      return line;
    },
    // The next line of an answer that comes in two.
    next: nextLine,
    close: () => child.stdin.end(),
  };
}
