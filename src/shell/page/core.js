// The core page API, injected by the shell into the top frame of every page of ours ahead of the page's
// own scripts: command calls, events, windows and webview windows, and the shell's other operations.
// It runs inside a function that the shell calls with this window's secret and label, so the secret lives
// only in this closure: a frame cannot read it, and a call without it is refused by the shell.

const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quor;
if (!channel || window.QuorShell) return;

// The road's tags and sizes (PROTOCOL, from src/shell/protocol.json, comes ahead of this script).
const CALL = PROTOCOL.call;
const BODY = PROTOCOL.body;
const ANSWER = PROTOCOL.answer;
const MESSAGE = PROTOCOL.message;
const CHANNEL = PROTOCOL.channel;
// JSON texts above this size, and every raw buffer, travel by the command channel's scheme: a script
// message carries a large text many times slower.
const LARGE = PROTOCOL.framing.large_text;
// Byte arrays (typed arrays, ArrayBuffers) at least this long ride beside the JSON text as raw runs, which
// the shell writes back as arrays of integers: this engine builds and reads long JSON arrays slowly.
const RUN = PROTOCOL.framing.call_run_min;
const MARK = '\u0000' + PROTOCOL.framing.run_mark;
const NONCE_BYTES = PROTOCOL.framing.nonce_length / 2;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function isBytes(v) {
  return v instanceof ArrayBuffer || (ArrayBuffer.isView(v) && !(v instanceof DataView));
}
function asUint8(v) {
  if (v instanceof Uint8Array) return v;
  if (v instanceof ArrayBuffer) return new Uint8Array(v);
  return new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
}
// A view on its own buffer, so that nothing else of the answer hangs on it.
function own(v) { return v.byteOffset === 0 && v.byteLength === v.buffer.byteLength ? v : v.slice(); }

function nonce() {
  const b = new Uint8Array(NONCE_BYTES);
  crypto.getRandomValues(b);
  return Array.from(b, (x) => (x + 256).toString(16).slice(1)).join('');
}

// A framed body: nonce, text length, text, then each run's length and bytes (lengths 32-bit little-endian).
// Run i stands in the text as the string MARK + nonce + ":" + i. Answered as its parts, joined only when
// sent.
function frame(tag, text, runs) {
  const t = encoder.encode(text);
  const at = tag.length;
  const head = new Uint8Array(at + 4 + t.length);
  head.set(encoder.encode(tag), 0);
  new DataView(head.buffer).setUint32(at, t.length, true);
  head.set(t, at + 4);
  const parts = [head];
  for (const r of runs) {
    const n = new Uint8Array(4);
    new DataView(n.buffer).setUint32(0, r.length, true);
    parts.push(n, r);
  }
  return parts;
}

function joined(parts) {
  if (!Array.isArray(parts)) return parts;
  let size = 0;
  for (const p of parts) size += p.length;
  const out = new Uint8Array(size);
  let pos = 0;
  for (const p of parts) { out.set(p, pos); pos += p.length; }
  return out;
}

function unframe(b) {
  const at = PROTOCOL.framing.nonce_length;
  const tag = decoder.decode(b.subarray(0, at));
  const dv = new DataView(b.buffer, b.byteOffset, b.byteLength);
  const length = dv.getUint32(at, true);
  const text = decoder.decode(b.subarray(at + 4, at + 4 + length));
  const runs = [];
  for (let pos = at + 4 + length; pos < b.length;) {
    const n = dv.getUint32(pos, true);
    runs.push(b.slice(pos + 4, pos + 4 + n));
    pos += 4 + n;
  }
  const mark = MARK + tag + ':';
  return JSON.parse(text, (k, v) => (typeof v === 'string' && v.startsWith(mark) ? runs[Number(v.slice(mark.length))] : v));
}

// The argument object as the command interface's JSON: byte arrays as arrays of integers, long ones framed
// as runs. Small arguments come back as text, the rest as bytes.
function encodeArgs(args) {
  if (args === undefined || args === null) return { text: '{}' };
  const tag = nonce();
  const mark = MARK + tag + ':';
  const runs = [];
  const text = JSON.stringify(args, (key, value) => {
    if (!isBytes(value)) return value;
    const b = asUint8(value);
    if (b.length < RUN) return Array.from(b);
    runs.push(b);
    return mark + (runs.length - 1);
  });
  if (runs.length) return { framed: frame(tag, text, runs) };
  return text.length > LARGE ? { bytes: encoder.encode(text) } : { text };
}

// The answer as the page receives it: the value (ANSWER.value, or ANSWER.framed with its byte arrays as
// Uint8Array), raw bytes (ANSWER.raw), or a rejection with the error text itself (ANSWER.error).
function settle(kind, body) {
  const bytes = typeof body === 'string' ? null : asUint8(body);
  if (kind === ANSWER.raw) return own(bytes);
  if (kind === ANSWER.error) throw (bytes ? decoder.decode(bytes) : body);
  if (kind === ANSWER.framed) return unframe(bytes);
  return JSON.parse(bytes ? decoder.decode(bytes) : body);
}

function channelPath(where) {
  if (where.t === CALL.command || where.t === CALL.take) return where.t + '/' + encodeURIComponent(where.n);
  return CALL.operation + '/' + where.m + '/' + where.n;
}

async function viaChannel(where, body, kind) {
  const url = CHANNEL.origin + '/' + channelPath(where) + '?' + CHANNEL.secret + '=' + encodeURIComponent(SECRET) +
    '&' + CHANNEL.body + '=' + kind;
  // A Blob body would crash this engine's UI process: only bytes are sent.
  const r = await fetch(url, { method: 'POST', body: body ? joined(body) : new Uint8Array(0) });
  const answer = r.headers.get(CHANNEL.answer_header);
  if (!answer) throw 'the command channel answered nothing';
  return settle(answer, new Uint8Array(await r.arrayBuffer()));
}

async function viaMessage(message) {
  const reply = await channel.postMessage(message);
  const kind = reply.charAt(0);
  // An answer too large for the reply waits in the shell under the token that follows.
  if (kind === ANSWER.kept) return viaChannel({ t: CALL.take, n: reply.slice(1) }, null, BODY.json);
  return settle(kind, reply.slice(1));
}

// One road for program commands and shell operations alike: `where` is {t: CALL.command, n} or
// {t: CALL.operation, m, n}.
function call(where, args) {
  if (isBytes(args)) return viaChannel(where, asUint8(args), BODY.raw);
  let encoded;
  try { encoded = encodeArgs(args); } catch (e) { return Promise.reject(String(e && e.message || e)); }
  if (encoded.framed) return viaChannel(where, encoded.framed, BODY.framed);
  if (encoded.bytes) return viaChannel(where, encoded.bytes, BODY.json);
  const message = { [MESSAGE.secret]: SECRET, [MESSAGE.call]: where.t, [MESSAGE.name]: where.n, [MESSAGE.args]: encoded.text };
  if (where.m !== undefined) message[MESSAGE.module] = where.m;
  return viaMessage(message);
}

function invoke(command, args) { return call({ t: CALL.command, n: String(command) }, args === undefined ? {} : args); }
function op(module, name, args) { return call({ t: CALL.operation, m: module, n: name }, args || {}); }

// ---- events ----

const handlers = new Map();  // listener id -> handler

Object.defineProperty(window, '__quorShellDeliver', {
  value(secret, delivery) {
    if (secret !== SECRET) return;
    const [name, ids, payload] = delivery;
    for (const id of ids) {
      const h = handlers.get(id);
      if (!h) continue;
      try {
        const r = h({ event: name, id, payload });
        if (r && typeof r.catch === 'function') r.catch((e) => console.error(e));
      } catch (e) { console.error(e); }
    }
  },
});

async function listen(name, handler, options) {
  const target = options && options.target !== undefined ? options.target : null;
  const id = await op('event', 'listen', { event: String(name), target: target === null ? null : String(target) });
  handlers.set(id, handler);
  return () => { if (handlers.delete(id)) op('event', 'unlisten', { id }).catch(() => {}); };
}
async function once(name, handler, options) {
  let unlisten = null;
  let done = false;
  unlisten = await listen(name, (e) => {
    if (done) return undefined;
    done = true;
    if (unlisten) unlisten();
    return handler(e);
  }, options);
  return unlisten;
}
function emit(name, payload) { return op('event', 'emit', { event: String(name), payload: payload === undefined ? null : payload }); }
function emitTo(target, name, payload) {
  return op('event', 'emit_to', { target: String(target), event: String(name), payload: payload === undefined ? null : payload });
}

// ---- windows ----

const SIZE = (p) => ({ width: p[0], height: p[1] });
const POINT = (p) => ({ x: p[0], y: p[1] });

class Window {
  constructor(label) { this.label = label; }
  static getCurrent() { return current; }
  static async getAll() { return (await op('window', 'get_all_windows')).map((l) => (l === LABEL ? current : new Window(l))); }
  static async getByLabel(label) { return (await Window.getAll()).find((w) => w.label === label) || null; }

  q(name, extra) { return op('window', name, { label: this.label, ...extra }); }

  listen(name, handler) { return listen(name, handler, { target: this.label }); }
  once(name, handler) { return once(name, handler, { target: this.label }); }
  emit(name, payload) { return emit(name, payload); }
  emitTo(target, name, payload) { return emitTo(target, name, payload); }

  scaleFactor() { return this.q('scale_factor'); }
  async innerPosition() { return POINT(await this.q('inner_position')); }
  async outerPosition() { return POINT(await this.q('outer_position')); }
  async innerSize() { return SIZE(await this.q('inner_size')); }
  async outerSize() { return SIZE(await this.q('outer_size')); }
  isFullscreen() { return this.q('is_fullscreen'); }
  isMinimized() { return this.q('is_minimized'); }
  isMaximized() { return this.q('is_maximized'); }
  isFocused() { return this.q('is_focused'); }
  isDecorated() { return this.q('is_decorated'); }
  isResizable() { return this.q('is_resizable'); }
  isMaximizable() { return this.q('is_maximizable'); }
  isMinimizable() { return this.q('is_minimizable'); }
  isClosable() { return this.q('is_closable'); }
  isVisible() { return this.q('is_visible'); }
  isEnabled() { return this.q('is_enabled'); }
  isAlwaysOnTop() { return this.q('is_always_on_top'); }
  title() { return this.q('title'); }
  theme() { return this.q('theme'); }
  currentMonitor() { return this.q('current_monitor'); }
  primaryMonitor() { return this.q('primary_monitor'); }
  monitorFromPoint(x, y) { return this.q('monitor_from_point', { x, y }); }
  availableMonitors() { return this.q('available_monitors'); }
  async cursorPosition() { return POINT(await this.q('cursor_position')); }

  close() { return this.q('close'); }
  destroy() { return this.q('destroy'); }
  minimize() { return this.q('minimize'); }
  toggleMaximize() { return this.q('toggle_maximize'); }
  setTitle(title) { return this.q('set_title', { value: String(title) }); }
  setFullscreen(on) { return this.q('set_fullscreen', { value: !!on }); }
  setSize(size) { return this.q('set_size', { width: size.width, height: size.height }); }
  setPosition(p) { return this.q('set_position', { x: p.x, y: p.y }); }
  setBackgroundColor(c) { return this.q('set_background_color', { value: c }); }
  startDragging() { return this.q('start_dragging'); }
  startResizeDragging(edge) { return this.q('start_resize_dragging', { value: String(edge) }); }

  // Asked of the shell, which refuses them to our pages (the caption and the close guard go without).
  show() { return this.q('show'); }
  hide() { return this.q('hide'); }
  setFocus() { return this.q('set_focus'); }
  maximize() { return this.q('maximize'); }
  unmaximize() { return this.q('unmaximize'); }
  unminimize() { return this.q('unminimize'); }
  center() { return this.q('center'); }
  setDecorations(on) { return this.q('set_decorations', { value: !!on }); }
  setAlwaysOnTop(on) { return this.q('set_always_on_top', { value: !!on }); }
  setMinSize(size) { return this.q('set_min_size', { value: size ? [size.width, size.height] : null }); }
  setMaxSize(size) { return this.q('set_max_size', { value: size ? [size.width, size.height] : null }); }

  // The handler may call preventDefault() to keep the window; otherwise it is destroyed once the handler
  // has finished, awaited when it is asynchronous.
  onCloseRequested(handler) {
    return this.listen('quor://close-requested', async (e) => {
      let prevented = false;
      const ev = { ...e, preventDefault() { prevented = true; }, isPreventDefault() { return prevented; } };
      try { await handler(ev); } catch (err) { console.error(err); }
      if (!prevented) await this.destroy();
    });
  }
  onResized(handler) { return this.listen('quor://resized', (e) => handler({ ...e, payload: SIZE(e.payload) })); }
  onMoved(handler) { return this.listen('quor://moved', (e) => handler({ ...e, payload: POINT(e.payload) })); }
  async onFocusChanged(handler) {
    const a = await this.listen('quor://focus', (e) => handler({ ...e, payload: true }));
    const b = await this.listen('quor://blur', (e) => handler({ ...e, payload: false }));
    return () => { a(); b(); };
  }
}

// A window with its webview, opened by a page: `new WebviewWindow('presenter', {url: 'presenter.html'})`.
// "quor://created" or "quor://error" (with the reason) follows on the object.
class WebviewWindow extends Window {
  constructor(label, options) {
    super(label);
    if (options && options.skip) return;
    const local = new Map();
    this.localOnce = (name, h) => { local.set(name, h); };
    // Deferred one turn, so that handlers attached right after `new` see the outcome.
    Promise.resolve().then(() => op('webview', 'create_webview_window', { label, options: options || {} })).then(
      () => { const h = local.get('quor://created'); if (h) h({ event: 'quor://created', payload: null }); },
      (error) => { const h = local.get('quor://error'); if (h) h({ event: 'quor://error', payload: error }); else console.error(error); });
  }
  static getCurrent() { return currentWebview; }
  static async getAll() { return (await op('window', 'get_all_windows')).map((l) => new WebviewWindow(l, { skip: true })); }
  static async getByLabel(label) { return (await WebviewWindow.getAll()).find((w) => w.label === label) || null; }
  once(name, handler) {
    if (this.localOnce && (name === 'quor://created' || name === 'quor://error')) { this.localOnce(name, handler); return Promise.resolve(() => {}); }
    return super.once(name, handler);
  }
  async position() { return POINT(await op('webview', 'webview_position', { label: this.label })); }
  async size() { return SIZE(await op('webview', 'webview_size', { label: this.label })); }
}

const current = new Window(LABEL);
const currentWebview = new WebviewWindow(LABEL, { skip: true });

const shell = {
  core: {
    invoke,
    // Any operation of the shell's modules by name; the capability table decides.
    callOperation: op,
  },
  event: { listen, once, emit, emitTo },
  window: { Window, getCurrentWindow: () => current, getAllWindows: () => Window.getAll() },
  webviewWindow: {
    WebviewWindow,
    getCurrentWebviewWindow: () => currentWebview,
    getAllWebviewWindows: () => WebviewWindow.getAll(),
  },
  webview: {
    getAllWebviews: () => op('webview', 'get_all_webviews'),
    toggleDevtools: () => op('webview', 'toggle_devtools', { label: LABEL }),
  },
  app: {
    getName: () => op('app', 'name'),
    getVersion: () => op('app', 'version'),
    getIdentifier: () => op('app', 'identifier'),
    getShellVersion: () => op('app', 'shell_version'),
    getPackageKind: () => op('app', 'package_kind'),
    show: () => op('app', 'show'),
    hide: () => op('app', 'hide'),
    defaultWindowIcon: () => op('app', 'default_window_icon'),
  },
  path: {
    resolveDirectory: (which) => op('path', 'resolve_directory', { directory: String(which) }),
    resolve: (...paths) => op('path', 'resolve', { paths }),
    normalize: (p) => op('path', 'normalize', { path: p }),
    join: (...paths) => op('path', 'join', { paths }),
    dirname: (p) => op('path', 'dirname', { path: p }),
    extname: (p) => op('path', 'extname', { path: p }),
    basename: (p, ext) => op('path', 'basename', { path: p, ext: ext === undefined ? null : ext }),
    isAbsolute: (p) => op('path', 'is_absolute', { path: p }),
  },
  image: { fromBytes: (bytes) => op('image', 'from_bytes', { bytes }) },
  // A command's byte answer as an address a media element of this page streams from; release() lets go.
  media: {
    stream: (command, type) => op('media', 'stream', { command: String(command), type: String(type) }),
    release: (url) => op('media', 'release', { url: String(url) }),
  },
  // Hidden views made only for exports (main window only): a slide document handed over is shown in one,
  // its render steps run out of the slide's reach, and its picture is the engine's own, held by the shell.
  render: {
    open: (args) => op('render', 'open', args),
    step: (args) => op('render', 'step', args),
    picture: (args) => op('render', 'picture', args || {}),
    take: (picture) => op('render', 'take', { picture }),
    page: (picture, args) => op('render', 'page', { picture, args }),
    end: () => op('render', 'end'),
  },
  menu: { create: (options) => op('menu', 'new', options || {}) },
  tray: { create: (options) => op('tray', 'new', options || {}) },
};

Object.defineProperty(window, 'QuorShell', { value: shell, enumerable: true });
