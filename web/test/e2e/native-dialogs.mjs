// Native windows of the program under test, found and answered through xdotool as a person would: the GTK
// file dialogs (typed paths) and the windows they belong to.
import { execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import path from 'node:path';
import { ARTEFACTS } from './driver.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// A dialog on a loaded machine can take many seconds to map, take the focus and read what was typed.
const DIALOG_MS = 60000;

// The X window whose name is exactly `name`, once it is on screen.
export async function xWindow(s, name) {
  return s.waitFor(() => {
    try {
      return execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], { encoding: 'utf8' }).trim().split('\n')[0];
    } catch {
      return null;
    }
  }, { what: `the window "${name}"`, timeout: DIALOG_MS });
}

export const windowThere = (id) => {
  try {
    execFileSync('xdotool', ['getwindowname', id], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};

// Answers a native file dialog with a full path (an open dialog takes it in its location field, which opens
// with Ctrl+L). A window just mapped may refuse the focus for a moment (BadMatch), and keys that come while
// the field is still being shown, or while it completes what was typed, can be lost: the focus is asked for
// again, the path typed again and Return pressed again, until the dialog has gone.
export async function answerFileDialog(s, title, file, { open = true } = {}) {
  const dialog = await xWindow(s, title);
  const end = Date.now() + DIALOG_MS;
  while (windowThere(dialog) && Date.now() < end) {
    try {
      execFileSync('xdotool', ['windowfocus', '--sync', dialog], { stdio: 'ignore' });
    } catch {
      await sleep(300);
      continue;
    }
    if (open) {
      execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
      await sleep(300);
    }
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
    execFileSync('xdotool', ['type', '--delay', '2', file]);
    for (let tries = 0; tries < 3 && windowThere(dialog); ++tries) {
      await sleep(300);
      execFileSync('xdotool', ['key', 'Return']);
      for (let k = 0; k < 20 && windowThere(dialog); ++k) await sleep(100);
    }
  }
  if (windowThere(dialog)) {
    try {
      execFileSync('import', ['-window', 'root', path.join(ARTEFACTS, 'dialog-stuck.png')]);
    } catch {
      // Without ImageMagick there is no picture of it.
    }
    assert.fail(`the dialog "${title}" did not take ${file}`);
  }
}

// Answers the native folder chooser: the folder's path typed in its location field (Ctrl+L) and Return
// choose it. Keys sent while the window is still taking the focus can be lost, so the steps are repeated
// until the chooser has gone.
export async function answerFolderDialog(s, title, folder) {
  const dialog = await xWindow(s, title);
  const end = Date.now() + 60000;
  while (windowThere(dialog) && Date.now() < end) {
    try {
      execFileSync('xdotool', ['windowfocus', '--sync', dialog], { stdio: 'ignore' });
    } catch {
      await sleep(300);
      continue;
    }
    // It opens on the recent files, where a typed folder leads nowhere: Alt+Home browses first.
    execFileSync('xdotool', ['key', '--clearmodifiers', 'alt+Home']);
    await sleep(500);
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
    await sleep(300);
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
    execFileSync('xdotool', ['type', '--delay', '2', folder]);
    await sleep(500);
    execFileSync('xdotool', ['key', 'Return']);
    // Return may take the chooser into the folder rather than choose it; then Return chooses the folder
    // it shows.
    for (let k = 0; k < 10 && windowThere(dialog); ++k) await sleep(100);
    if (windowThere(dialog)) execFileSync('xdotool', ['key', 'Return']);
    for (let k = 0; k < 30 && windowThere(dialog); ++k) await sleep(100);
  }
  assert.ok(!windowThere(dialog), `the dialog "${title}" did not take the folder`);
}
