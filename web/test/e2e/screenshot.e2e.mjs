// Screenshots in the real program, with a stand-in for the desktop portal on this run's private session bus
// (the tests run under dbus-run-session) and openbox as the window manager. The window is out of the way
// while the desktop's dialog runs and back in front after; a cancelled or otherwise ended dialog gives
// nothing; without a portal the message names why; a "Response" sent by another program on the bus is not
// taken for the portal's. A stored picture carries the producer mark right after its header.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from './driver.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The portal's Screenshot interface: answers each call on the request path the caller's unique name and
// token give, with a code and a file address as the mode says. "forge" first has a second connection send a
// Response to the caller on that path, with another file, then answers with the real one.
const PORTAL = String.raw`
import os, subprocess, sys, time
from gi.repository import Gio, GLib

mode, picture, forged, log = sys.argv[1:5]
XML = '''<node><interface name="org.freedesktop.portal.Screenshot">
<method name="Screenshot"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
<property name="version" type="u" access="read"/></interface></node>'''

def note(text):
    with open(log, 'a') as f:
        f.write(text + '\n')

def visible():
    try:
        return subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^Vine$'], capture_output=True, text=True).stdout.split()
    except Exception:
        return []

def respond(conn, sender, handle, code, uri):
    results = {'uri': GLib.Variant('s', uri)} if uri else {}
    conn.emit_signal(sender, handle, 'org.freedesktop.portal.Request', 'Response', GLib.Variant('(ua{sv})', (code, results)))
    conn.flush_sync(None)

def call(conn, sender, path, iface, method, params, invocation):
    options = params.unpack()[1]
    token = options.get('handle_token', 'none')
    handle = '/org/freedesktop/portal/desktop/request/%s/%s' % (sender[1:].replace('.', '_'), token)
    note('called interactive=%s' % options.get('interactive'))
    # The program minimised its window before it asked; the window manager may take a moment.
    hidden = False
    for _ in range(50):
        if not visible():
            hidden = True
            break
        time.sleep(0.1)
    note('hidden=%s' % hidden)
    invocation.return_value(GLib.Variant('(o)', (handle,)))
    def answer():
        if mode == 'forge':
            other = Gio.DBusConnection.new_for_address_sync(Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            respond(other, sender, handle, 0, 'file://' + forged)
            note('forged')
            time.sleep(1.0)
        code = {'answer': 0, 'forge': 0, 'cancel': 1, 'ended': 2}[mode]
        respond(conn, sender, handle, code, 'file://' + picture.replace(' ', '%20') if code == 0 else None)
        note('answered')
        return False
    GLib.timeout_add(200, answer)

def acquired(conn, name):
    conn.register_object('/org/freedesktop/portal/desktop', Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call, None, None)

def owned(conn, name):
    note('ready')

Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.portal.Desktop', Gio.BusNameOwnerFlags.NONE, acquired, owned, None)
GLib.MainLoop().run()
`;

// The system's python, which python3-gi is installed for (a python of its own earlier on PATH has no gi).
const PYTHON = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

let dir;
let wm = null;
let portalScript;
before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-shot-'));
  portalScript = path.join(dir, 'portal.py');
  fs.writeFileSync(portalScript, PORTAL);
  wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  await sleep(500);
});
after(() => {
  if (wm) wm.kill('SIGTERM');
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// A small real PNG, made by python's zlib, with a Software text chunk of its own before the pixels.
function makePng(file) {
  execFileSync('python3', ['-c', `
import struct, sys, zlib
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
raw = b''.join(b'\\x00' + b'\\xff\\x00\\x00' * 4 for _ in range(4))
png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 4, 8, 2, 0, 0, 0)) \\
    + chunk(b'tEXt', b'Software\\x00Someone else') + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
`, file]);
}

async function startPortal(mode, picture, forged, log) {
  const child = spawn(PYTHON, [portalScript, mode, picture, forged, log], { stdio: ['ignore', 'ignore', 'inherit'] });
  for (let i = 0; i < 300; i += 1) {
    if (fs.existsSync(log) && fs.readFileSync(log, 'utf8').includes('ready')) return child;
    await sleep(100);
  }
  child.kill('SIGTERM');
  throw new Error('the stand-in portal did not come up');
}

function stop(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) return resolve();
    child.on('exit', resolve);
    child.kill('SIGTERM');
  });
}

const activeWindow = () => {
  try {
    return execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim();
  } catch {
    return null;
  }
};
const visibleVine = () => {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Vine$'], { encoding: 'utf8' }).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
};

test('the portal picture comes back as a PNG data URL, with the window out of the way meanwhile', async () => {
  const picture = path.join(dir, 'my shot.png');
  const forged = path.join(dir, 'forged.png');
  makePng(picture);
  fs.writeFileSync(forged, 'not the picture the person chose');
  const expected = 'data:image/png;base64,' + fs.readFileSync(picture).toString('base64');
  await withSession({}, async (s) => {
    await s.waitFor(() => visibleVine().length > 0, { what: 'the window on screen' });
    const cases = [
      ['answer', expected],
      ['forge', expected],
      ['cancel', null],
      ['ended', null],
    ];
    for (const [mode, want] of cases) {
      const log = path.join(dir, `portal-${mode}.log`);
      const portal = await startPortal(mode, picture, forged, log);
      try {
        const got = await s.invoke('screenshot_take', { kind: 'portal', id: 0 });
        assert.equal(got, want, mode);
        const lines = fs.readFileSync(log, 'utf8').split('\n');
        assert.ok(lines.includes('called interactive=True'), mode + ': ' + lines);
        assert.ok(lines.includes('hidden=True'), mode + ': the window was not minimised: ' + lines);
        if (mode === 'forge') assert.ok(lines.includes('forged'), lines.join(' '));
        // Back on screen and in front.
        const shown = await s.waitFor(() => visibleVine()[0], { what: 'the window back after ' + mode });
        await s.waitFor(() => activeWindow() === shown, { what: 'the window focused after ' + mode });
      } finally {
        await stop(portal);
      }
    }
    // Other kinds are not this platform's: nothing is minimised.
    const other = await s.tryInvoke('screenshot_take', { kind: 'window', id: 3 });
    assert.deepEqual(other, { ok: false, error: "On Linux the desktop's own screenshot dialog does the choosing" });
    assert.deepEqual(await s.invoke('screenshot_sources'), { mode: 'portal', sources: [] });
    // No portal on the bus: its message, and the window comes back.
    const none = await s.tryInvoke('screenshot_take', { kind: 'portal', id: 0 });
    assert.equal(none.ok, false);
    assert.match(none.error, /^The desktop has no screenshot dialog Quorvine can use: ./);
    await s.waitFor(() => visibleVine().length > 0, { what: 'the window back after no portal' });
  });
});

test('a stored screenshot carries one producer mark right after its header', async (t) => {
  const deck = path.join(dir, 'deck');
  fs.mkdirSync(path.join(deck, 'images'), { recursive: true });
  fs.writeFileSync(path.join(deck, 'manifest.json'), JSON.stringify({ version: '1.0.0', title: 'Shots', slides: [{ index: 0, file: 'slide-0.html', title: 'One' }] }));
  fs.writeFileSync(path.join(deck, 'slide-0.html'), '<!DOCTYPE html><html><body><h1>One</h1></body></html>');
  const picture = path.join(dir, 'stored.png');
  makePng(picture);
  await withSession({ args: [deck] }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck' });
    const dataUrl = 'data:image/png;base64,' + fs.readFileSync(picture).toString('base64');
    const first = await s.invoke('save_screenshot', { dataUrl });
    const second = await s.invoke('save_screenshot', { dataUrl });
    assert.match(first, /^\.\/images\/screenshot-\d{8}-\d{6}\.png$/);
    assert.notEqual(first, second);
    const stored = path.join(deck, first.slice(2));
    const check = execFileSync('pngcheck', ['-vt', stored], { encoding: 'utf8' });
    const chunks = [...check.matchAll(/chunk (\w{4}) at offset/g)].map((m) => m[1]);
    assert.deepEqual(chunks.slice(0, 2), ['IHDR', 'tEXt'], check);
    assert.equal(chunks.filter((c) => c === 'tEXt').length, 1, check);
    assert.match(check, /keyword: Software\n\s+Quorstudio Vine \S+\n/);
    assert.doesNotMatch(check, /Someone else/);
    assert.match(check, /No errors detected/);
    const manifest = JSON.parse(fs.readFileSync(path.join(deck, 'manifest.json'), 'utf8'));
    assert.deepEqual(manifest.images, [first.slice(2), second.slice(2)]);
  });
});
