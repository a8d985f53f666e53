// RenderFrame: opens a slide for export in a frame with no origin at all (scripts allowed, the origin
// not), talks to it only by messages, and hands out its cleaned snapshot as a document the application
// may read. The slide's document is handed to the back end and answered under the slide frames' own
// policy; the program's agent scripts go in as hashed inline scripts, so the policy is widened by their
// hashes and nothing else: no address of any kind opens for the slide. Every reply is an attacker's data.
'use strict';

const RenderFrame = (() => {
  const MARK = 'qv-render';
  // In load order; a file the build does not have (the 3D viewer) is left out.
  const AGENT_SCRIPTS = Object.freeze(['frame-pump.js', 'slide-describe.js', 'text-scan.js', 'animations.js',
    'slide-scan.js', 'render-ops.js', 'model3d.js', 'render-agent.js']);
  const WAITS = Object.freeze({ settle: 30000, models: 20000, describe: 30000, scan: 20000, animations: 20000, snapshot: 30000 });
  const DEFAULT_WAIT_MS = 30000;
  const READY_MS = 15000;
  const ERROR_CHARS = 300;
  // One run of a slide's script in an export frame may loop this long before the loop guard stops it:
  // the frame pump runs a slide's frames and timers in one go, and an export is a wait the person chose;
  // a slide that loops for ever then holds the window for seconds, not for good.
  const EXPORT_LOOP_MS = 2500;

  const agents = new Map();
  let staleDoc = null;

  function agentTexts(baseUrl) {
    const base = baseUrl || new URL('.', document.baseURI).href;
    if (!agents.has(base)) {
      const loading = Promise.all(AGENT_SCRIPTS.map(async (file) => {
        const r = await fetch(new URL(file, base).href);
        if (!r.ok) {
          if (file === 'render-agent.js') throw new Error('the render agent did not load');
          return null;
        }
        return r.text();
      })).then((texts) => texts.filter((t) => typeof t === 'string'));
      loading.catch(() => agents.delete(base));
      agents.set(base, loading);
    }
    return agents.get(base);
  }

  // The slide's document with the export's loop guard first, the agent scripts next and the slide after
  // them (its scripts guarded and hashed), and the script texts the policy allows.
  function withAgent(html, agentScripts) {
    const prepared = SlideFrame.prepare(html, { runtime: LoopGuard.runtimeFor(EXPORT_LOOP_MS) });
    const at = prepared.html.indexOf('</script>') + '</script>'.length;
    // The HTML reader would end (or hold open) an inline script early at these.
    if ((agentScripts || []).some((t) => /<\/script|<!--[\s\S]*<script/i.test(t))) throw new Error('the render agent cannot go into a slide');
    const markup = (agentScripts || []).map((t) => '<script data-qv-agent>' + t + '</script>').join('');
    return { html: prepared.html.slice(0, at) + markup + prepared.html.slice(at),
      scripts: [...prepared.scripts, ...(agentScripts || [])], scriptsOff: prepared.scriptsOff };
  }

  async function handOver(doc) {
    const sources = await SlideFrame.scriptSources(doc.scripts);
    const drop = staleDoc;
    staleDoc = null;
    // "export" gives the page the export's longer time to answer the shell's watchdog while it draws.
    const url = SlideFrame.DOC_PATH + '?export=1' + (drop ? '&drop=' + encodeURIComponent(drop) : '');
    const r = await fetch(url, { method: 'POST', body: sources + '\n' + doc.html,
      headers: { 'Content-Type': 'text/plain; charset=utf-8' } });
    const answer = await r.text();
    if (!r.ok) throw new Error(answer || 'the slide was not taken (' + r.status + ')');
    return answer;
  }

  function place(frame, size) {
    frame.setAttribute('aria-hidden', 'true');
    frame.tabIndex = -1;
    frame.style.cssText = 'position:fixed;left:-9999px;top:0;width:' + size.w + 'px;height:' + size.h + 'px;border:0;';
  }

  async function openIsolated(html, size, options) {
    const o = options || {};
    const box = { w: Math.max(1, Math.round(size.w)), h: Math.max(1, Math.round(size.h)) };
    const doc = withAgent(html, await agentTexts(o.baseUrl));
    const id = await handOver(doc);
    const frame = document.createElement('iframe');
    // Before any content, as the frame guard demands.
    frame.setAttribute('sandbox', 'allow-scripts');
    place(frame, box);
    frame.src = SlideFrame.DOC_PATH + '/' + encodeURIComponent(id);
    document.body.appendChild(frame);
    const win = frame.contentWindow;
    const pending = new Map();
    let nextId = 1;
    let closed = false;
    let loaded = null;
    const snapshot = Snapshot.readable(() => request('snapshot'), box);
    const ready = new Promise((resolve) => { loaded = resolve; });

    function onMessage(e) {
      if (e.source !== win || closed) return;
      const m = e.data;
      if (!m || typeof m !== 'object' || m.mark !== MARK) return;
      if (m.ready === true) {
        loaded(true);
        return;
      }
      if (typeof m.id !== 'number' || !pending.has(m.id)) return;
      const p = pending.get(m.id);
      pending.delete(m.id);
      clearTimeout(p.timer);
      if (m.ok === true) p.resolve(m.result);
      else p.reject(new Error(typeof m.error === 'string' ? m.error.slice(0, ERROR_CHARS) : 'the slide frame failed'));
    }
    window.addEventListener('message', onMessage);

    function close() {
      if (closed) return;
      closed = true;
      window.removeEventListener('message', onMessage);
      for (const p of pending.values()) {
        clearTimeout(p.timer);
        p.reject(new Error('the slide frame was closed'));
      }
      pending.clear();
      snapshot.close();
      frame.remove();
      staleDoc = id;
    }

    function request(op, args) {
      if (closed) return Promise.reject(new Error('the slide frame is closed'));
      const n = nextId++;
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          pending.delete(n);
          reject(new Error('the slide frame did not answer: ' + op));
        }, Object.prototype.hasOwnProperty.call(WAITS, op) ? WAITS[op] : DEFAULT_WAIT_MS);
        pending.set(n, { resolve, reject, timer });
        try {
          win.postMessage({ mark: MARK, id: n, op, args: args || {} }, '*');
        } catch (e) {
          pending.delete(n);
          clearTimeout(timer);
          reject(e);
        }
      });
    }


    let timer = null;
    const late = new Promise((resolve) => { timer = setTimeout(() => resolve(false), o.readyMs || READY_MS); });
    const came = await Promise.race([ready, late]);
    clearTimeout(timer);
    if (!came) {
      close();
      throw new Error('the slide did not load');
    }
    return Object.freeze({
      frame, isolated: true,
      settle: () => request('settle'),
      models: () => request('models'),
      describe: (args) => request('describe', args),
      scan: () => request('scan'),
      inspect: () => request('animations'),
      document: snapshot.document,
      abandon: close,
      close,
    });
  }

  // A slide that would not describe, drawn from its cleaned tree with nothing in it running.
  async function openStatic(html, size) {
    const box = { w: Math.max(1, Math.round(size.w)), h: Math.max(1, Math.round(size.h)) };
    const opened = Snapshot.openPlainFrame(html, box);
    let closed = false;
    const close = () => {
      if (closed) return;
      closed = true;
      opened.frame.remove();
    };
    return Object.freeze({ frame: opened.frame, isolated: true, document: async () => opened.doc, abandon: close, close });
  }

  function renderer(options) {
    return Object.freeze({ isolated: true, open: (html, size) => openIsolated(html, size, options), openStatic });
  }

  return Object.freeze({ MARK, AGENT_SCRIPTS, WAITS, READY_MS, EXPORT_LOOP_MS, withAgent, openIsolated, openStatic,
    renderer });
})();
