// The end-to-end test library: the real program started by WebKitWebDriver with a fresh HOME, driven over
// the W3C WebDriver protocol with plain fetch. Every process a session starts is ended by `close`.
import { execFile, execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
// The release-like build is what users run.
export const BINARY = process.env.QUORVINE_BINARY || path.join(ROOT, 'build', 'default', 'src', 'quorvine');
export const ARTEFACTS = path.join(ROOT, 'build', 'artefacts');

// Whether a tool a fixture is made with is on the PATH.
export function hasCommand(name) {
  try {
    execFileSync('sh', ['-c', 'command -v "$1"', 'sh', name], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
// A session normally starts in well under a second; a slow machine gets plenty more.
// Generous bounds: a wait ends as soon as its condition holds, so these only matter on a slow, loaded machine
// (two cores running a whole test run), where a start-up or a redraw can take many times its usual time.
const SESSION_TIMEOUT_MS = 120000;
const COMMAND_TIMEOUT_MS = 120000;
const WAIT_TIMEOUT_MS = 60000;
const POLL_MS = 50;
// How long an act's effect is waited for before `actUntil` makes the act again.
const ACT_AGAIN_MS = 5000;
// What the driver and the program print, kept for the message of a failed test.
const LOG_KEEP = 16384;

// The W3C key codes for the names a chord is written with ("Control+Shift+S").
export const Keys = {
  Null: '\uE000', Cancel: '\uE001', Help: '\uE002', Backspace: '\uE003', Tab: '\uE004', Clear: '\uE005',
  Return: '\uE006', Enter: '\uE007', Shift: '\uE008', Control: '\uE009', Alt: '\uE00A', Pause: '\uE00B',
  Escape: '\uE00C', Space: '\uE00D', PageUp: '\uE00E', PageDown: '\uE00F', End: '\uE010', Home: '\uE011',
  ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015', Insert: '\uE016',
  Delete: '\uE017', F1: '\uE031', F2: '\uE032', F3: '\uE033', F4: '\uE034', F5: '\uE035', F6: '\uE036',
  F7: '\uE037', F8: '\uE038', F9: '\uE039', F10: '\uE03A', F11: '\uE03B', F12: '\uE03C', Meta: '\uE03D',
};
const MODIFIERS = new Set([Keys.Shift, Keys.Control, Keys.Alt, Keys.Meta]);

// The driver never answers a session the program does not allow: it is told by the wait running out.
export class SessionRefused extends Error {
  constructor(message, programRunning) {
    super(message);
    this.name = 'SessionRefused';
    // Whether the program was up when the wait ran out: a refusal, not a program that never started.
    this.programRunning = programRunning;
  }
}

export class WebDriverError extends Error {
  constructor(command, error, message) {
    super(`${command}: ${error}: ${message}`);
    this.name = 'WebDriverError';
    this.error = error;
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve, reject) => server.once('error', reject).listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((r) => server.close(r));
  return port;
}

// Every live process: pid, parent, process group, state.
function processes() {
  const out = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue; // gone meanwhile
    }
    // The command name may hold spaces and parentheses: the fields after it start at the last ')'.
    const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (rest[0] === 'Z' || rest[0] === 'X') continue;
    out.push({ pid: Number(name), state: rest[0], ppid: Number(rest[1]), pgrp: Number(rest[2]) });
  }
  return out;
}

function signal(pid, sig) {
  try {
    process.kill(pid, sig);
  } catch {
    // already gone
  }
}

async function until(fn, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (fn()) return true;
    await sleep(POLL_MS);
  }
  return fn();
}

function freshHome() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-'));
  const env = { HOME: path.join(dir, 'home') };
  const xdg = { XDG_CONFIG_HOME: 'config', XDG_DATA_HOME: 'data', XDG_CACHE_HOME: 'cache', XDG_STATE_HOME: 'state',
    XDG_RUNTIME_DIR: 'runtime' };
  for (const [key, sub] of Object.entries(xdg)) env[key] = path.join(dir, 'home', sub);
  for (const folder of Object.values(env)) fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
  return { dir, env };
}

// Sessions not yet closed. Should the test process end without its finally blocks (a signal, a runner's
// timeout), their process groups are killed on the way out, so nothing outlives the run.
const open = new Set();
let exitGuard = false;

function killOpenGroups() {
  for (const session of open) {
    for (const pid of session.programPids()) signal(pid, 'SIGKILL');
    if (session.program) signal(-session.program.pid, 'SIGKILL');
    signal(-session.driver.child.pid, 'SIGKILL');
  }
  open.clear();
}

function guardExit() {
  if (exitGuard) return;
  exitGuard = true;
  process.once('exit', killOpenGroups);
  for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.once(sig, () => {
      killOpenGroups();
      process.kill(process.pid, sig);
    });
  }
}

// One WebKitWebDriver on a free port in a process group of its own; the program it starts joins the group.
async function startDriver(env, log, cwd, target) {
  for (let attempt = 0; ; attempt++) {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`, ...(target ? [`--target=${target}`] : [])], { env, cwd, detached: true,
      stdio: ['ignore', 'pipe', 'pipe'] });
    const keep = (chunk) => {
      log.text = (log.text + chunk).slice(-LOG_KEEP);
    };
    child.stdout.setEncoding('utf8').on('data', keep);
    child.stderr.setEncoding('utf8').on('data', keep);
    const exited = new Promise((r) => child.once('exit', r));
    let gone = false;
    exited.then(() => { gone = true; });
    child.once('error', (e) => keep(`\n[driver] ${e.message}\n`));
    const base = `http://127.0.0.1:${port}`;
    const end = Date.now() + 10000;
    while (!gone && Date.now() < end) {
      try {
        const res = await fetch(`${base}/status`, { signal: AbortSignal.timeout(1000) });
        if (res.ok) return { child, base, exited };
      } catch {
        // not listening yet
      }
      await sleep(POLL_MS);
    }
    signal(-child.pid, 'SIGKILL');
    await exited;
    // Another process may have taken the port between the probe and the driver's start.
    if (attempt >= 2) throw new Error(`WebKitWebDriver did not start:\n${log.text}`);
  }
}

// Opens a session on the program started with `args` ("--automation" first unless `automation` is false).
// Options: args, automation, timeoutMs (how long the session may take to start), env (added to the fresh
// HOME and XDG folders), binary, cwd (the folder the driver, and so the program, starts in), attachable:
// the test starts the program itself, with the engine's inspector on a loopback port the driver joins, so
// that `reattach` can open a new session on the same program once its page's process was ended (the driver
// gives up a session whose page ended), lazyEditor (the test's scripts do not start the editor's loading:
// only the page's own first use does).
export async function openSession(options = {}) {
  const { args = [], automation = true, timeoutMs = SESSION_TIMEOUT_MS, env: extra = {}, binary = BINARY, cwd,
    attachable = false, lazyEditor = false } = options;
  if (!fs.existsSync(binary)) throw new Error(`no program to test at ${binary}: build it first`);
  const home = freshHome();
  const log = { text: '' };
  // The driver starts the program with its own environment: that is how the program gets the fresh HOME.
  const env = { ...process.env, ...home.env, ...extra };
  const session = new Session(home, log);
  session.lazyEditor = lazyEditor;
  try {
    guardExit();
    const target = attachable ? `127.0.0.1:${await freePort()}` : null;
    session.driver = await startDriver(env, log, cwd, target);
    open.add(session);
    if (attachable) {
      session.program = spawn(binary, automation ? ['--automation', ...args] : [...args],
        { env: { ...env, WEBKIT_INSPECTOR_SERVER: target }, cwd, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
      const keep = (chunk) => {
        log.text = (log.text + chunk).slice(-LOG_KEEP);
      };
      session.program.stdout.setEncoding('utf8').on('data', keep);
      session.program.stderr.setEncoding('utf8').on('data', keep);
      session.programExited = new Promise((r) => session.program.once('exit', r));
    }
    const capabilities = {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary, args: automation ? ['--automation', ...args] : [...args] },
        timeouts: { script: COMMAND_TIMEOUT_MS, pageLoad: COMMAND_TIMEOUT_MS, implicit: 0 },
      },
    };
    session.asked = capabilities;
    let value;
    try {
      value = await session.newSession(timeoutMs);
    } catch (e) {
      if (e.name !== 'TimeoutError' && e.name !== 'AbortError') throw e;
      const running = session.programPids().length > 0;
      throw new SessionRefused(`no session within ${timeoutMs} ms (program ${running ? 'running' : 'not running'})`,
        running);
    }
    session.id = value.sessionId;
    session.capabilities = value.capabilities;
    return session;
  } catch (e) {
    await session.close();
    throw e;
  }
}

// Runs `fn(session)` on a fresh session and closes it whatever happens; a failure carries the end of the
// driver's and the program's output.
export async function withSession(options, fn) {
  const session = await openSession(options);
  try {
    return await fn(session);
  } catch (e) {
    if (!(e && typeof e === 'object' && session.log.text)) throw e;
    const told = `\n--- driver and program output ---\n${session.log.text}`;
    // A timeout's DOMException has a read-only message: it is told inside an error of our own then.
    try {
      e.message += told;
    } catch {
      throw new Error(`${e.name}: ${e.message}${told}`, { cause: e });
    }
    throw e;
  } finally {
    await session.close();
  }
}

// Run ahead of every script in the page: the first one installs a watcher that keeps the text of every toast
// shown from then on (the page's toast box, where it has one: a slide's frame has none).
const KEEP_TOASTS = `if (!window.__e2eToasts && document.getElementById('toast-container')) {
  window.__e2eToasts = [];
  const seen = new WeakSet();
  const box = document.getElementById('toast-container');
  const keep = () => {
    for (const t of box.querySelectorAll('.toast')) {
      if (!seen.has(t)) { seen.add(t); window.__e2eToasts.push(t.textContent); }
    }
  };
  new MutationObserver(keep).observe(box, { childList: true, subtree: true });
  keep();
}
`;

// The main page loads its editor on first use (EditorLoader); a test's script counts as one.
const KICK_EDITOR = `if (typeof EditorLoader !== 'undefined' && !EditorLoader.loaded) EditorLoader.load();
`;

export class Session {
  constructor(home, log) {
    this.home = home.dir;
    this.env = home.env;
    this.log = log;
    this.driver = null;
    this.program = null;
    this.id = null;
    this.closed = false;
  }

  // A session on the program; one started by the test answers once its inspector listens.
  async newSession(timeoutMs = SESSION_TIMEOUT_MS) {
    if (!this.program) return this.request('POST', '/session', { capabilities: this.asked }, timeoutMs);
    const end = Date.now() + timeoutMs;
    for (;;) {
      try {
        return await this.request('POST', '/session', { capabilities: this.asked }, Math.max(1000, end - Date.now()));
      } catch (e) {
        if (e instanceof WebDriverError && this.program.exitCode === null && Date.now() < end) {
          await sleep(200);
          continue;
        }
        throw e;
      }
    }
  }

  // A new session on the same program (an attachable one), after the driver gave up the last.
  async reattach() {
    if (!this.program) throw new Error('only a session opened attachable can be joined again');
    const value = await this.newSession();
    this.id = value.sessionId;
  }

  // ---- protocol ----

  async request(method, route, body, timeoutMs = COMMAND_TIMEOUT_MS) {
    const url = this.driver.base + (route === '/session' ? route : `/session/${this.id}${route}`);
    const res = await fetch(url, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const text = await res.text();
    let json;
    try {
      json = JSON.parse(text);
    } catch {
      throw new WebDriverError(`${method} ${route}`, `HTTP ${res.status}`, text.slice(0, 500));
    }
    const value = json ? json.value : undefined;
    // Only the status tells a failure: a script may well answer an object with an `error` key.
    if (!res.ok) throw new WebDriverError(`${method} ${route}`, value && value.error, value && value.message);
    return value;
  }

  // The program's processes: what the driver started (and is still running).
  programPids() {
    if (this.program) return this.program.exitCode === null && this.program.signalCode === null ? [this.program.pid] : [];
    if (!this.driver) return [];
    return processes().filter((p) => p.ppid === this.driver.child.pid).map((p) => p.pid);
  }

  // Deletes the session, then ends the program, the driver and anything else left in their process group,
  // and removes the fresh HOME. Safe to call twice.
  async close() {
    if (this.closed) return;
    this.closed = true;
    const driver = this.driver;
    open.delete(this);
    if (driver) {
      if (this.id) {
        try {
          await this.request('DELETE', '', undefined, 5000);
        } catch {
          // the processes are ended below either way
        }
      }
      const group = driver.child.pid;
      const inGroup = () => processes().filter((p) => p.pgrp === group || p.ppid === group);
      // The program first, while the driver is there to reap it.
      for (const pid of this.programPids()) signal(pid, 'SIGTERM');
      await until(() => this.programPids().length === 0, 3000);
      signal(group, 'SIGTERM');
      await Promise.race([driver.exited, sleep(3000)]);
      for (const p of inGroup()) signal(p.pid, 'SIGTERM');
      if (!(await until(() => inGroup().length === 0, 2000))) {
        for (const p of inGroup()) signal(p.pid, 'SIGKILL');
        await until(() => inGroup().length === 0, 2000);
      }
      signal(-group, 'SIGKILL');
      await Promise.race([driver.exited, sleep(2000)]);
    }
    if (this.program) {
      // Started by the test, in a process group of its own with its web processes.
      const group = this.program.pid;
      signal(group, 'SIGTERM');
      await Promise.race([this.programExited, sleep(3000)]);
      signal(-group, 'SIGTERM');
      const inGroup = () => processes().filter((p) => p.pgrp === group);
      if (!(await until(() => inGroup().length === 0, 2000))) signal(-group, 'SIGKILL');
      await until(() => inGroup().length === 0, 2000);
    }
    fs.rmSync(this.home, { recursive: true, force: true });
  }

  // ---- page ----

  navigate(url) { return this.request('POST', '/url', { url }); }

  url() { return this.request('GET', '/url'); }

  title() { return this.request('GET', '/title'); }

  // The script's body gets `arguments`; elements come back as element references and may be passed in.
  // Every script first makes sure the page keeps the toasts it shows (see toastSeen).
  execute(script, ...args) { return this.request('POST', '/execute/sync', { script: this.prelude() + script, args }); }

  // The last argument is the callback that ends the script with its value.
  executeAsync(script, ...args) { return this.request('POST', '/execute/async', { script: this.prelude() + script, args }); }

  // Ahead of every script: the toast watcher, and (unless the session keeps the editor lazy) the editor's
  // loading started, as a person's first use would start it.
  prelude() { return KEEP_TOASTS + (this.lazyEditor ? '' : KICK_EDITOR); }

  // Waits for a toast reading `text` that the page showed since the test first looked at it, and takes it,
  // so that a second wait for the same words needs a second toast. A toast lasts a few seconds: on a loaded
  // machine one can come and go between two looks, which a look at the screen alone would miss.
  toastSeen(text, { timeout } = {}) {
    return this.waitFor(() => this.execute(`const kept = window.__e2eToasts || [];
      const at = kept.indexOf(arguments[0]);
      if (at < 0) return false;
      kept.splice(at, 1);
      return true;`, text), { timeout, what: `the toast "${text}"` });
  }

  // A back-end command called through the page's QuorShell, as the page calls it: {ok: true, value} or
  // {ok: false, error}, the error text as the back end gave it.
  tryInvoke(command, args = {}) {
    return this.executeAsync(`
      const [command, args, done] = arguments;
      const text = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));
      try {
        Promise.resolve(window.QuorShell.core.invoke(command, args)).then(
          (value) => done({ ok: true, value: value === undefined ? null : value }),
          (e) => done({ ok: false, error: text(e) }));
      } catch (e) {
        done({ ok: false, error: text(e) });
      }`, command, args);
  }

  // The command's answer; a refusal throws with its text.
  async invoke(command, args = {}) {
    const r = await this.tryInvoke(command, args);
    if (!r.ok) throw new Error(`${command}: ${r.error}`);
    return r.value;
  }

  // Polls `fn` (sync or async) until it answers something truthy, and answers that.
  async waitFor(fn, { timeout = WAIT_TIMEOUT_MS, what = 'the condition' } = {}) {
    const end = Date.now() + timeout;
    let last;
    for (;;) {
      try {
        const v = await fn();
        if (v) return v;
      } catch (e) {
        last = e;
      }
      if (Date.now() >= end) throw new Error(`waited ${timeout} ms for ${what}${last ? `: ${last.message}` : ''}`);
      await sleep(POLL_MS);
    }
  }

  // Does `act` (a click, a menu item) until `shown` answers true: an act that did not reach its control
  // (the page settling under load) is made again, a few seconds apart, while what it opens stays closed.
  actUntil(act, shown, { what = 'the action to take', timeout } = {}) {
    return this.waitFor(async () => {
      if (await shown()) return true;
      await act();
      return this.waitFor(shown, { what, timeout: ACT_AGAIN_MS }).then(() => true, () => false);
    }, { what, timeout });
  }

  // ---- elements ----

  // The first element for a CSS selector, waiting for it to appear.
  find(css, { timeout } = {}) {
    return this.waitFor(() => this.request('POST', '/element', { using: 'css selector', value: css }).catch((e) => {
      if (e.error === 'no such element') return null;
      throw e;
    }), { timeout, what: `an element ${css}` });
  }

  async findAll(css) {
    return this.request('POST', '/elements', { using: 'css selector', value: css });
  }

  // The innermost visible element among `css` whose whole text (trimmed) is `text`, waiting for it.
  findText(text, { css = '*', timeout } = {}) {
    return this.waitFor(() => this.execute(`
      const [text, css] = arguments;
      const hits = [...document.querySelectorAll(css)].filter((el) =>
        el.textContent.trim() === text && (typeof el.checkVisibility !== 'function' || el.checkVisibility()));
      return hits.find((el) => !hits.some((other) => other !== el && el.contains(other))) || null;`, text, css),
    { timeout, what: `an element showing "${text}"` });
  }

  click(el) { return this.request('POST', `/element/${id(el)}/click`, {}); }

  // The element `css` finds, clicked once it takes clicks: launched with a deck, the start-up page hands the
  // window over to the deck's view a little after the back end has the deck, and until then the ribbon is
  // covered.
  async clickWhenShown(css, what = css) {
    await this.waitFor(async () => {
      try {
        await this.click(await this.find(css));
        return true;
      } catch (e) {
        if (/not interactable/.test(String(e && e.message))) return false;
        throw e;
      }
    }, { what: `${what} to take a click` });
  }

  // A ribbon control, as a person reaches it: through its group's More menu when the ribbon, fitting a
  // narrow window, has shed it there. The fitting runs after a tab is shown and a menu may still be opening,
  // so each try looks again where the control is.
  async clickControl(controlId) {
    await this.waitFor(async () => {
      const inMore = await this.execute(`const e = document.getElementById(arguments[0]); const d = e && e.closest('details.group-more');
        if (d && !d.open) d.querySelector('summary').scrollIntoView(); return !!d && !d.open;`, controlId);
      try {
        if (inMore) {
          await this.click(await this.execute("return document.getElementById(arguments[0]).closest('details.group-more').querySelector('summary');", controlId));
        }
        await this.click(await this.find('#' + controlId));
        return true;
      } catch (e) {
        if (/not interactable/.test(String(e && e.message))) return false;
        throw e;
      }
    }, { what: `the control #${controlId} to take a click` });
  }

  // Types `text` into the element. One chord per call: the Null key releases no modifier in this driver.
  sendKeys(el, text) { return this.request('POST', `/element/${id(el)}/value`, { text }); }

  // Presses one chord ("Control+S", "Escape", "a") on the focused element through the actions API.
  async press(chord) {
    const keys = chord.split('+').map((name) => (name.length === 1 ? name : Keys[name]));
    if (keys.some((k) => !k)) throw new Error(`unknown key in ${chord}`);
    const actions = [...keys.map((value) => ({ type: 'keyDown', value })),
      ...keys.slice().reverse().map((value) => ({ type: 'keyUp', value }))];
    await this.request('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    if (keys.some((k) => MODIFIERS.has(k))) await this.request('DELETE', '/actions');
  }

  text(el) { return this.request('GET', `/element/${id(el)}/text`); }

  property(el, name) { return this.request('GET', `/element/${id(el)}/property/${encodeURIComponent(name)}`); }

  displayed(el) { return this.request('GET', `/element/${id(el)}/displayed`); }

  rect(el) { return this.request('GET', `/element/${id(el)}/rect`); }

  // Runs `fn` with the driver inside the frame element `frame` (of the current browsing context), and
  // comes back to the parent whatever `fn` does.
  async inFrame(frame, fn) {
    await this.request('POST', '/frame', { id: frame });
    try {
      return await fn();
    } finally {
      await this.request('POST', '/frame/parent', {});
    }
  }

  // ---- window ----

  windowRect() { return this.request('GET', '/window/rect'); }

  // The program's windows the driver sees (the main window and, while presenter view runs, the presenter
  // window), the one commands go to now, and a switch to another.
  windowHandles() { return this.request('GET', '/window/handles'); }

  windowHandle() { return this.request('GET', '/window'); }

  switchToWindow(handle) { return this.request('POST', '/window', { handle }); }

  // Runs `fn` with the driver in the window whose page is at `pathname` ("/presenter.html"), waiting for it
  // to open, and comes back to the window it was in whatever `fn` does.
  async inWindow(pathname, fn, { timeout } = {}) {
    const home = await this.windowHandle();
    const target = await this.waitFor(async () => {
      for (const h of await this.windowHandles()) {
        if (h === home) continue;
        await this.switchToWindow(h);
        const at = await this.execute('return location.pathname;').catch(() => null);
        if (at === pathname) return h;
      }
      await this.switchToWindow(home);
      return null;
    }, { timeout, what: `a window showing ${pathname}` });
    try {
      await this.switchToWindow(target);
      return await fn();
    } finally {
      await this.switchToWindow(home).catch(() => {});
    }
  }

  setWindowRect(rect) { return this.request('POST', '/window/rect', rect); }

  // Writes the screen's picture to build/artefacts/<name>.png and answers the path. It is read off the X
  // server, as the person sees it: WebDriver's own screenshot repaints the page inside its web process,
  // which under a loaded Xvfb was seen to crash that process now and then.
  async screenshot(name) {
    fs.mkdirSync(ARTEFACTS, { recursive: true });
    const file = path.join(ARTEFACTS, `${name}.png`);
    await new Promise((resolve, reject) => {
      execFile('import', ['-window', 'root', file], { timeout: COMMAND_TIMEOUT_MS }, (e) => (e ? reject(e) : resolve()));
    });
    return file;
  }
}

function id(el) {
  const ref = el && el[ELEMENT];
  if (typeof ref !== 'string') throw new Error('not an element reference');
  return ref;
}
