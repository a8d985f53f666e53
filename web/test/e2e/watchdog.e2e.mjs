// The page's web process ended under the person's hands, in the real program: a slide title typed and
// not saved, the web process killed by its pid, the native dialog that says so, Reload, the title offered
// back, and the deck saved with it (`quorvine --dump` shows it); and the same for a page held in a loop,
// which is loaded again by itself twice, and the third time within a minute is put to the person.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ARTEFACTS, BINARY, withSession } from './driver.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// For a reviewer; the driver's own screenshot needs the session the crash ends.
const shot = (name) => {
  try {
    fs.mkdirSync(ARTEFACTS, { recursive: true });
    execFileSync('import', ['-window', 'root', path.join(ARTEFACTS, `${name}.png`)], { stdio: 'ignore' });
  } catch {
    // without ImageMagick there is no picture
  }
};
const dump = (file) => execFileSync(BINARY, ['--dump', file], { encoding: 'utf8' });

let dir;
let deck;

function makeDeck(file, titles) {
  const manifest = { version: '1.0.0', title: 'Kept', slides: titles.map((title, index) => ({ index, file: `s${index}.html`, title })) };
  const members = { 'manifest.json': JSON.stringify(manifest) };
  titles.forEach((title, i) => {
    members[`s${i}.html`] = `<!DOCTYPE html><html><head><style>body { margin: 0; }</style></head><body><div class="slide"><h1>${title}</h1></div></body></html>`;
  });
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members) });
}

before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-watchdog-'));
  deck = path.join(dir, 'kept.qvnx');
});

after(() => fs.rmSync(dir, { recursive: true, force: true }));

// Every process below `root`, with its command name.
function descendants(root) {
  const all = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (rest[0] !== 'Z') all.push({ pid: Number(name), ppid: Number(rest[1]), comm });
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const walk = (pid) => {
    for (const p of all.filter((q) => q.ppid === pid)) {
      out.push(p);
      walk(p.pid);
    }
  };
  walk(root);
  return out;
}

// The kernel keeps 15 characters of a command name.
const webProcesses = (s) => s.programPids().flatMap((pid) => descendants(pid)).filter((p) => p.comm.startsWith('WebKitWebProces'));

const windowThere = (id) => {
  try {
    execFileSync('xdotool', ['getwindowname', id], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};

// Presses the dialog's default button (Reload) as a person would, with Return, until the dialog is gone.
async function pressReload(s, dialog) {
  await s.waitFor(async () => {
    if (!windowThere(dialog)) return true;
    try {
      execFileSync('xdotool', ['windowfocus', '--sync', dialog], { stdio: 'ignore' });
      execFileSync('xdotool', ['key', '--clearmodifiers', 'Return'], { stdio: 'ignore' });
    } catch {
      // not viewable yet
    }
    await sleep(500);
    return !windowThere(dialog);
  }, { what: 'the dialog to take Reload', timeout: 30000 });
}

// How the page is stopped, and what the dialog then says. A page that stops answering is seen as such
// without any input; it is loaded again by itself as long as it has not stopped twice in the last minute.
const holdInLoop = (s) => s.execute('for (;;) {}').catch(() => undefined);
const ROUTES = [
  { how: 'killed by its pid', dialog: 'The page has stopped',
    stop: (s) => {
      const victims = webProcesses(s);
      assert.ok(victims.length > 0, 'a web process under the program');
      for (const p of victims) process.kill(p.pid, 'SIGKILL');
    } },
  { how: 'held in a loop that never ends, three times', dialog: 'The page is not answering', attachable: true,
    stop: async (s) => {
      for (let time = 1; time <= 2; time += 1) {
        // A page loaded again starts a clock of its own: an answer from the page that stopped (the driver
        // may still hand one over while that page goes) does not count as the page back.
        const stopped = await s.execute('return performance.timeOrigin;');
        holdInLoop(s);
        // Loaded again with nobody asked: the deck and the typed title come back, offered.
        await s.waitFor(async () => {
          try {
            return await s.execute("return performance.timeOrigin !== arguments[0] && !document.getElementById('confirm-modal').hidden"
              + " && Editor.getCMValue('body').length > 0;", stopped);
          } catch (e) {
            if (/invalid session id/.test(String(e && e.message))) await s.reattach();
            throw e;
          }
        }, { what: `the page back by itself, stop ${time}`, timeout: 60000 });
      }
      holdInLoop(s);
    } },
];

for (const route of ROUTES) {
  test(`the page ${route.how} with a typed, unsaved title: the dialog, Reload, the title back, saved`, () => {
    makeDeck(deck, ['First', 'Second']);
    return withSession({ args: [deck], attachable: !!route.attachable }, async (s) => {
      await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck' });
      await s.waitFor(() => s.execute("return document.getElementById('slide-title').value === 'First'"), { what: 'slide 1' });
      const title = await s.find('#slide-title');
      await s.click(title);
      await s.press('Control+a');
      await s.sendKeys(title, 'Kept through the stop');
      // The page hands its unsaved state over by itself; the back end holds it once it has.
      await s.waitFor(async () => {
        const kept = await s.invoke('unsaved_recovery');
        return kept && kept.state.includes('Kept through the stop');
      }, { what: 'the typed title handed over', timeout: 20000 });

      // The driver gives up its session when the page's process ends or hangs, so from here on the test,
      // like the person, has only the screen and the keyboard: the window is found by the program's pid.
      const [program] = s.programPids();
      const mainWindow = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(program)], { encoding: 'utf8' })
        .trim().split('\n')[0];
      await route.stop(s);

      const dialog = await s.waitFor(() => {
        try {
          execFileSync('xdotool', ['key', '--window', mainWindow, 'shift'], { stdio: 'ignore' });
          return execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${route.dialog}$`], { encoding: 'utf8' })
            .trim().split('\n')[0];
        } catch {
          return null;
        }
      }, { what: `the dialog "${route.dialog}"`, timeout: 60000 });
      shot(`watchdog-dialog-${route.dialog.split(' ').pop()}`);
      assert.deepEqual(s.programPids(), [program], 'the program runs on');
      await pressReload(s, dialog);

      // The reloaded page offers the edits back with Restore as its default answer; Ctrl+S then saves (a
      // save asked for before the answer waits for it). Until the offer is on screen Return finds nothing to do.
      await s.waitFor(async () => {
        try {
          execFileSync('xdotool', ['windowfocus', '--sync', mainWindow], { stdio: 'ignore' });
          execFileSync('xdotool', ['key', '--clearmodifiers', 'Return'], { stdio: 'ignore' });
          await sleep(300);
          execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+s'], { stdio: 'ignore' });
        } catch {
          // the window is busy being drawn again
        }
        await sleep(1000);
        return dump(deck).includes('Kept through the stop');
      }, { what: 'the offered title restored and saved', timeout: 90000 });
      assert.match(dump(deck), /^=== slide 1 : Kept through the stop/m);
      assert.deepEqual(s.programPids(), [program]);
    });
  });
}
