// The real program against a deck that tries to reach the machine's local services, and against a deck
// folder whose manifest is a named pipe.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { withSession } from './driver.mjs';

// A service on the loopback address that records every request and every WebSocket handshake.
async function loopbackListener() {
  const seen = [];
  const server = http.createServer((req, res) => {
    seen.push(`${req.method} ${req.url}`);
    res.writeHead(200, { 'Access-Control-Allow-Origin': '*' });
    res.end('ok');
  });
  server.on('upgrade', (req, socket) => {
    seen.push(`UPGRADE ${req.url}`);
    socket.destroy();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { port, seen, close: () => new Promise((r) => server.close(r)) };
}

// A slide that tries every way out it has: markup, styles, scripts, a form; then tells its page what its
// script saw. A picture from a data: address must still show.
function probeSlide(port) {
  const at = `http://127.0.0.1:${port}`;
  const pixel = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
  return `<!DOCTYPE html><html><head>
<link rel="stylesheet" href="${at}/link.css">
<style>@import url("${at}/import.css"); body { background: url("${at}/background.png"); }</style>
</head><body>
<img src="${at}/markup.png"><img id="pixel" src="${pixel}">
<form id="form" method="post" action="${at}/form"><input name="a" value="1"></form>
<script>
  const out = {};
  const settle = (p) => p.then(() => 'answered', () => 'refused');
  (async () => {
    const step = (name) => parent.postMessage({ step: name }, '*');
    step('fetch');
    out.fetch = await settle(fetch('${at}/fetch', { method: 'POST', body: 'x', mode: 'no-cors' }));
    step('socket');
    out.socket = await new Promise((resolve) => {
      try {
        const ws = new WebSocket('ws://127.0.0.1:${port}/socket');
        ws.onopen = () => resolve('open');
        ws.onerror = () => resolve('refused');
      } catch (e) { resolve('refused'); }
    });
    // A beacon is queued either way; the listener tells whether it went out.
    try { navigator.sendBeacon('${at}/beacon', 'x'); } catch (e) { /* refused */ }
    try { const x = new XMLHttpRequest(); x.open('POST', '${at}/xhr'); x.send('x'); } catch (e) { /* refused */ }
    try { new EventSource('${at}/events'); } catch (e) { /* refused */ }
    new Image().src = '${at}/script.png';
    try { document.getElementById('form').submit(); } catch (e) { /* refused */ }
    step('others');
    await new Promise((r) => setTimeout(r, 300));
    step('pixel');
    const pixel = document.getElementById('pixel');
    out.pixel = pixel.complete && pixel.naturalWidth === 1;
    parent.postMessage(out, '*');
  })().catch((e) => parent.postMessage({ error: String(e && e.message ? e.message : e) }, '*'));
</script></body></html>`;
}

// Shows `html` in a sandboxed frame of the main page, through SlideFrame or (the control) as it is, and
// answers what the slide's script reported.
function showSlide(s, html, policed) {
  return s.executeAsync(`
    const [html, policed, done] = arguments;
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    // The probe tells each step it reaches; one that never ends is answered with the steps seen.
    const steps = [];
    let timer = 0;
    function finish(answer) {
      clearTimeout(timer);
      window.removeEventListener('message', heard);
      frame.remove();
      done(answer);
    }
    function heard(e) {
      if (e.source !== frame.contentWindow) return;
      if (e.data && e.data.step) steps.push(e.data.step);
      else finish(e.data);
    }
    window.addEventListener('message', heard);
    timer = setTimeout(() => finish({ error: 'no answer from the probe; its steps: ' + (steps.join(', ') || 'none') }), 30000);
    if (policed) {
      Promise.resolve(SlideFrame.show(frame, html)).then((said) => {
        if (said === null) finish({ error: 'the slide was not shown' });
      }, (e) => finish({ error: 'the slide was not shown: ' + e }));
    } else frame.srcdoc = html;
    document.body.append(frame);`, html, policed);
}

test('a slide reaches no service on the loopback address', async () => {
  const listener = await loopbackListener();
  try {
    await withSession({}, async (s) => {
      await s.findText('Start', { css: '.bs-title' });
      // A probe that did not get to its answer (the slides' loop guard, which times runs by the clock, may
      // stop its short runs on a loaded machine; a show that never came) is told in the output and shown
      // again: what is checked is that nothing it tried reached the listener.
      let policed;
      for (let tries = 0; tries < 3; tries++) {
        policed = await showSlide(s, probeSlide(listener.port), true);
        if (!(policed && policed.error)) break;
        console.log(`# the probe slide, try ${tries + 1}: ${policed.error}`);
      }
      await new Promise((r) => setTimeout(r, 500));
      assert.deepEqual(listener.seen, [], 'the listener heard the slide');
      assert.deepEqual(policed, { fetch: 'refused', socket: 'refused', pixel: true });

      // The page's own policy is as configured: the same slide without its policy gets through, which is
      // what the policy is for.
      const bare = await showSlide(s, probeSlide(listener.port), false);
      assert.equal(bare.fetch, 'answered');
      await s.waitFor(() => listener.seen.includes('POST /fetch'), { what: 'the unpoliced slide to reach the listener' });
    });
  } finally {
    await listener.close();
  }
});

test('a deck folder whose manifest is a named pipe answers an error instead of waiting for a writer', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-fifo-'));
  try {
    const deck = path.join(dir, 'piped');
    fs.mkdirSync(deck);
    execFileSync('mkfifo', [path.join(deck, 'manifest.json')]);
    await withSession({ args: [deck] }, async (s) => {
      // The launch opens it first: the refusal is on screen, and the program still answers.
      const toast = await s.findText(`Failed to open for editing: Failed to read ${deck}/manifest.json: not a regular file`,
        { css: '.toast' });
      assert.ok(await s.displayed(toast));
      // Asked again, the back end answers the same refusal instead of blocking on the pipe.
      const again = await s.tryInvoke('load_presentation', { folder: deck });
      assert.deepEqual(again, { ok: false, error: `Failed to read ${deck}/manifest.json: not a regular file` });
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
