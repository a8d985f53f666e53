// Files named on the command line that cannot be opened, in the real program: each is named as it was
// typed, with the reason, on the start page; "--" ends the options; a PowerPoint name that links elsewhere
// still goes to the PowerPoint import, and its refusal names the link, not where it leads.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from './driver.mjs';

let dir;

before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-launch-'));
  fs.mkdirSync(path.join(dir, 'folder.pptx'));
  execFileSync('mkfifo', [path.join(dir, 'pipe.pptx')]);
  fs.symlinkSync('nowhere.pptx', path.join(dir, 'dangling.pptx'));
  fs.writeFileSync(path.join(dir, '-dash.pptx'), 'not a package, only text '.repeat(8));
  fs.writeFileSync(path.join(dir, 'accounts'), 'root:x:0:0:root:/root:/bin/sh\n');
  fs.symlinkSync(path.join(dir, 'accounts'), path.join(dir, 'link.pptx'));
});

after(() => fs.rmSync(dir, { recursive: true, force: true }));

const toasts = (s) => s.execute("return [...document.querySelectorAll('#toast-container .toast')].map((t) => t.textContent)");
const onStartPage = (s) => s.execute(
  "return !document.getElementById('backstage').hidden && document.querySelector('.bs-pane.active').dataset.section === 'start'");

const notOpened = (name, reason) => `${name} was not opened: ${reason}`;
const importRefusal = (name) => `Could not import ${name}: Not a readable PowerPoint file: i/o error: not a readable zip package: `
  + 'there is no end-of-directory record at its end';

const CASES = [
  { what: 'a missing path', args: ['gone.qvlg'], want: notOpened('gone.qvlg', 'there is no such file or folder') },
  { what: 'a folder named as PowerPoint', args: ['folder.pptx'], want: notOpened('folder.pptx', 'it is a folder, not a PowerPoint file') },
  { what: 'a named pipe', args: ['pipe.pptx'], want: notOpened('pipe.pptx', 'it is a named pipe, not a file') },
  { what: 'a device', args: ['/dev/zero'], want: notOpened('/dev/zero', 'it is a device, not a file') },
  { what: 'a dangling link', args: ['dangling.pptx'], want: notOpened('dangling.pptx', 'it is a link to a file that is not there') },
  { what: 'a name read as an option', args: ['-dash.pptx'],
    want: notOpened('-dash.pptx', 'a name that begins with "-" is read as an option; to open it, write -- before it') },
  // After "--" it is a file, so it goes to the PowerPoint import, which names it as typed.
  { what: 'the same name after --', args: ['--', '-dash.pptx'], want: importRefusal('-dash.pptx') },
  { what: 'a PowerPoint name linking to a text file', args: ['link.pptx'], want: importRefusal('link.pptx') },
];

for (const c of CASES) {
  test(`launched with ${c.what}: the start page says so`, () => withSession({ args: c.args, cwd: dir }, async (s) => {
    await s.waitFor(async () => (await toasts(s)).includes(c.want), { what: `"${c.want}"`, timeout: 30000 });
    await s.waitFor(() => onStartPage(s), { what: 'the start page' });
    assert.equal((await s.tryInvoke('get_total_slides')).ok, false);
    // Nothing but the one message: the text file behind the link is named nowhere.
    const shown = await toasts(s);
    assert.ok(!shown.some((t) => t.includes('accounts') || t.includes('root:')), shown.join('\n'));
  }));
}
