// A stand-in for the desktop portal's Screenshot interface on this run's private session bus (the tests run
// under dbus-run-session). Each call is answered on the request path the caller's unique name and token give,
// as the mode says: "grab" takes the X screen with ImageMagick's import into a new file of `folder`,
// "answer" hands over `picture`, "forge" first has a second connection send a Response to the caller on that
// path with `forged`, then answers with `picture`; "cancel" answers 1 and "ended" 2. The log gets "ready"
// once the name is owned, then a line per call, whether the program's window was out of the way by then, and
// each answer.
import { spawn } from 'node:child_process';
import fs from 'node:fs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const SCRIPT = String.raw`
import subprocess, sys, time
from gi.repository import Gio, GLib

mode, picture, folder, forged, log = sys.argv[1:6]
XML = '''<node><interface name="org.freedesktop.portal.Screenshot">
<method name="Screenshot"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
<property name="version" type="u" access="read"/></interface></node>'''
count = [0]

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
        code = {'grab': 0, 'answer': 0, 'forge': 0, 'cancel': 1, 'ended': 2}[mode]
        uri = None
        if mode == 'grab':
            count[0] += 1
            shot = '%s/screen-%d.png' % (folder, count[0])
            subprocess.run(['import', '-window', 'root', shot], check=True)
            uri = 'file://' + shot.replace(' ', '%20')
        elif code == 0:
            uri = 'file://' + picture.replace(' ', '%20')
        respond(conn, sender, handle, code, uri)
        note('answered')
        return False
    GLib.timeout_add(200, answer)

def acquired(conn, name):
    conn.register_object('/org/freedesktop/portal/desktop', Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call, None, None)

Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.portal.Desktop', Gio.BusNameOwnerFlags.NONE, acquired, lambda c, n: note('ready'), None)
GLib.MainLoop().run()
`;

// The system's python, which python3-gi is installed for (a python of its own earlier on PATH has no gi).
const PYTHON = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

export async function startPortal({ mode, log, picture = '', folder = '', forged = '' }) {
  const child = spawn(PYTHON, ['-c', SCRIPT, mode, picture, folder, forged, log], { stdio: ['ignore', 'ignore', 'inherit'] });
  for (let i = 0; i < 300; i += 1) {
    if (fs.existsSync(log) && fs.readFileSync(log, 'utf8').includes('ready')) return child;
    await sleep(100);
  }
  child.kill('SIGTERM');
  throw new Error('the stand-in portal did not come up');
}

export function stopPortal(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) return resolve();
    child.on('exit', resolve);
    child.kill('SIGTERM');
    return undefined;
  });
}
