// Streaming a show and joining a talk in the real program, against a relay written for the test on
// 127.0.0.1. One program streams its deck: the relay gets the deck and the slide, then every move in the
// editor and in a show, the deck again after a dropped connection, and a refusal puts the button back (the
// relay named as localhost, which is the one on 127.0.0.1; one elsewhere or on the local network is out of
// reach and said so). A second program with its own HOME joins at start-up from a watch link, follows the
// talk, opens nothing from a joined slide's link, is told when the talk ended, and leaves to its own deck
// unchanged. A joined window reads a long deck without stopping, and refuses one message past the bound.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from './driver.mjs';
import { onScreen, writeShowDeck } from './show-helpers.mjs';
import { startRelay } from './fake-relay.mjs';

const KEY = 'test_Broadcast-Key1';
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const CODE = 'abcde';

// A HOME whose settings name the relay as the account site, and a PATH whose xdg-open only writes down
// what it was asked to open.
function makeHome(dir, name, relay) {
  const home = path.join(dir, name);
  const env = { XDG_CONFIG_HOME: path.join(home, 'config'), XDG_DATA_HOME: path.join(home, 'data') };
  fs.mkdirSync(path.join(env.XDG_CONFIG_HOME, 'dev.quorvine.viewer'), { recursive: true });
  fs.writeFileSync(path.join(env.XDG_CONFIG_HOME, 'dev.quorvine.viewer', 'settings.json'), JSON.stringify({ accountSite: relay.url }));
  const bin = path.join(home, 'bin');
  fs.mkdirSync(bin);
  const log = path.join(home, 'opened');
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\necho "$*" >> '${log}'\n`, { mode: 0o755 });
  env.PATH = `${bin}:${process.env.PATH}`;
  return { env, opened: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim().split('\n') : []) };
}

const TALK = [
  { title: 'Welcome' },
  { title: 'Second', body: '<p><a id="link" href="#" data-qv-action="url:https://example.org/from-the-talk">Read more</a></p>' },
  { title: 'Third' },
];

async function waitEditor(s) {
  await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok
    && s.execute("return currentMode === 'editor' && typeof Editor !== 'undefined' && Editor.currentSlideIndex === 0;"),
  { what: 'the deck in the editor' });
}

const moves = (relay, from = 0) => relay.sent(CODE).slice(from).filter((m) => m.type !== 'ping')
  .map((m) => (m.type === 'slide' ? 'slide:' + m.index : m.type));

async function streamStatus(s) {
  return s.execute("return document.getElementById('stream-status').textContent;");
}

// The Stream Presentation button, the address pasted, Start streaming.
async function startStreaming(s, address) {
  await s.execute("document.getElementById('stream-open').click(); return null;");
  const box = await s.find('#stream-url');
  await s.execute("document.getElementById('stream-url').value = ''; return null;");
  await s.sendKeys(box, address);
  await s.click(await s.find('#stream-start'));
}

const noticeText = (s) => s.execute(`const n = document.getElementById('join-notice');
  return n && n.style.display !== 'none' ? document.getElementById('join-notice-text').textContent : null;`);

async function shows(s, heading, counter) {
  await s.waitFor(async () => {
    if (!(await s.execute('return Viewer.joined && Viewer.shownIndex >= 0;'))) return false;
    const seen = await onScreen(s);
    return seen.heading === heading && seen.counter === counter;
  }, { what: `the joined talk on "${heading}"` });
}

test('streaming: the broadcast address streams the deck and every move, presenter view\'s too; a drop resends; 4001 puts the button back', async () => {
  const relay = await startRelay();
  relay.addRoom({ key: KEY, code: CODE });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-stream-'));
  try {
    const deck = path.join(dir, 'Talk.qvnx');
    writeShowDeck(deck, TALK);
    const { env } = makeHome(dir, 'presenter', relay);
    await withSession({ env, args: [deck] }, async (s) => {
      await waitEditor(s);
      // The audience link is not a streaming address: said, and no connection is made.
      await startStreaming(s, `${relay.url}/p/${CODE}/`);
      await s.waitFor(async () => (await streamStatus(s)).startsWith('That does not look like a streaming address.'),
        { what: 'the streaming-address message' });
      assert.equal(relay.connections.length, 0);
      // A relay the window may not reach is said so, not retried in silence: one elsewhere, and one on the
      // local network, which may have plain sockets but is not this computer.
      for (const elsewhere of [`https://relay.example/s/${KEY}`, `http://room.local/s/${KEY}`]) {
        await startStreaming(s, elsewhere);
        await s.waitFor(async () => (await streamStatus(s)).startsWith('Vine can only reach the relays of'), { what: 'the unreachable line' });
      }
      assert.equal(relay.connections.length, 0);
      assert.equal(await s.execute("return document.getElementById('stream-stop').hidden;"), true);

      await startStreaming(s, `${relay.url}/s/${KEY}`);
      await s.waitFor(() => moves(relay).length >= 2, { what: 'the deck at the relay' });
      assert.deepEqual(moves(relay), ['deck', 'slide:0']);
      assert.deepEqual(relay.sent(CODE)[0].slides.map((h) => /<h1>([^<]*)</.exec(h)[1]), ['Welcome', 'Second', 'Third']);
      assert.equal(await s.execute("return document.getElementById('stream-stop').hidden;"), false);
      assert.equal(await s.execute("return document.getElementById('stream-open').hidden;"), true);
      assert.equal(await s.execute("return document.getElementById('stream-modal').classList.contains('hidden');"), true);

      // The editor's moves, then a show's.
      await s.execute('Editor.loadSlide(2); return null;');
      await s.waitFor(() => moves(relay).includes('slide:2'), { what: 'the editor move at the relay' });
      await s.execute('document.body.focus(); return null;');
      await s.press('F5');
      await s.waitFor(() => s.execute('return Viewer.shownIndex === 0 && Viewer.settled;'), { what: 'the show' });
      await s.press('ArrowRight');
      await s.waitFor(() => s.execute('return Viewer.shownIndex === 1 && Viewer.settled;'), { what: 'slide 2 in the show' });
      await s.waitFor(() => moves(relay).slice(-2).join() === 'slide:0,slide:1', { what: 'the show moves at the relay' });
      await s.press('Escape');
      // The editor comes back on the slide the show ended on, once it has loaded it.
      await s.waitFor(() => s.execute("return currentMode === 'editor' && Editor.currentSlideIndex === 1;"), { what: 'the editor again, on slide 2' });

      // And presenter view's: a Next pressed in the presenter window reaches the room.
      const at = await s.execute('return Editor.currentSlideIndex;');
      await s.execute('document.body.focus(); return null;');
      await s.press('F6');
      await s.waitFor(async () => (await s.windowHandles()).length === 2
        && s.execute('return Viewer.shownIndex === arguments[0] && Viewer.settled;', at), { what: 'presenter view' });
      const sentBefore = relay.sent(CODE).length;
      await s.inWindow('/presenter.html', async () => {
        await s.execute('document.body.focus(); return null;');
        await s.press('ArrowRight');
      });
      await s.waitFor(() => moves(relay, sentBefore).includes('slide:' + (at + 1)), { what: 'the presenter view move at the relay' });
      // Ended from the room display: an Escape in the presenter window closes the window under the key's release.
      await s.execute('document.body.focus(); return null;');
      await s.press('Escape');
      await s.waitFor(() => s.execute("return currentMode === 'editor';"), { what: 'the editor after presenter view' });

      // A dropped connection: a new socket gets the deck and where the talk is, before anything else.
      const before = relay.sent(CODE).length;
      relay.dropPresenter(CODE);
      await s.waitFor(() => relay.presentersOf(CODE).length === 2 && moves(relay, before).length >= 2, { what: 'the reconnect' });
      const index = await s.execute('return Editor.currentSlideIndex;');
      assert.deepEqual(moves(relay, before).slice(0, 2), ['deck', 'slide:' + index]);

      // Stop: the room is told.
      await s.execute("document.getElementById('stream-stop').click(); return null;");
      await s.waitFor(() => moves(relay).at(-1) === 'end', { what: 'the end at the relay' });
      assert.equal(await s.execute("return typeof window.__qvStreamShow === 'function';"), false);

      // Something else holds the room: refused, said, and Stream Presentation is back. The address names the
      // relay as localhost, which is this computer's loopback address: the relay on 127.0.0.1 is the one asked.
      relay.occupy(CODE);
      const presenters = relay.presentersOf(CODE).length;
      await startStreaming(s, `${relay.url.replace('127.0.0.1', 'localhost')}/s/${KEY}`);
      await s.waitFor(async () => (await streamStatus(s)) === 'Something else is already presenting there.', { what: 'the refusal' });
      assert.ok(relay.presentersOf(CODE).length > presenters, 'the refused socket reached the relay');
      assert.equal(await s.execute("return document.getElementById('stream-open').hidden;"), false);
      assert.equal(await s.execute("return document.getElementById('stream-stop').hidden;"), true);
      // The key is in no line the page showed.
      assert.equal(await s.execute('return document.body.innerText.includes(arguments[0]);', KEY), false);
    });
  } finally {
    await relay.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('joining: a watch link at start-up shows the running talk at once; a link opens nothing; ended, Leave, full', async () => {
  const relay = await startRelay();
  relay.addRoom({ key: KEY, code: CODE });
  relay.addRoom({ key: 'another_broadcast_key', code: 'fullroom', limit: 0 });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-join-'));
  try {
    const talk = path.join(dir, 'Talk.qvnx');
    writeShowDeck(talk, TALK);
    const own = path.join(dir, 'Own.qvnx');
    writeShowDeck(own, [{ title: 'My own deck' }]);
    const presenterHome = makeHome(dir, 'presenter', relay);
    const watcherHome = makeHome(dir, 'watcher', relay);
    await withSession({ env: presenterHome.env, args: [talk] }, async (p) => {
      await waitEditor(p);
      await startStreaming(p, `${relay.url}/s/${KEY}`);
      await p.waitFor(() => moves(relay).length >= 2, { what: 'the deck at the relay' });
      await p.execute('Editor.loadSlide(1); return null;');
      await p.waitFor(() => moves(relay).at(-1) === 'slide:1', { what: 'slide 2 at the relay' });

      await withSession({ env: watcherHome.env, args: [own, `quorvine://watch/${CODE}`] }, async (w) => {
        // Joined over the open deck, straight onto the slide the talk is on.
        await shows(w, 'Second', '2 / 3');
        assert.equal(await noticeText(w), null);
        assert.equal(await w.execute('return document.body.innerText.includes("was not opened");'), false);

        // The link in a joined slide, clicked for real: nothing opens. The presenter's next move arriving
        // afterwards shows the click was handled before it.
        const frame = await w.find('#viewport > iframe.active');
        await w.request('POST', '/frame', { id: frame });
        await w.click(await w.find('#link'));
        await w.request('POST', '/frame/parent', {});
        await p.execute('Editor.loadSlide(2); return null;');
        await shows(w, 'Third', '3 / 3');
        assert.deepEqual(watcherHome.opened(), []);
        // The navigation keys belong to the presenter.
        await w.execute('document.body.focus(); return null;');
        await w.press('ArrowLeft');
        await w.press('Home');
        await p.execute('Editor.loadSlide(0); return null;');
        await shows(w, 'Welcome', '1 / 3');

        // The talk ends: said, with a way out that returns to the deck the watcher had open.
        await p.execute("document.getElementById('stream-stop').click(); return null;");
        await w.waitFor(async () => (await noticeText(w)) === 'The presentation has ended.', { what: 'the ended notice' });
        await w.click(await w.find('#join-notice-leave'));
        await w.waitFor(() => w.execute("return currentMode === 'editor' && !Viewer.joined;"), { what: 'the editor again' });
        assert.equal(await w.execute('return Editor.totalSlides;'), 1);
        assert.equal(await w.execute("return document.getElementById('slide-title').value;"), 'My own deck');
        assert.equal(await w.execute("return document.getElementById('join-notice');"), null);

        // A full room: said, and not asked again.
        await w.execute("document.getElementById('join-open').click(); return null;");
        // The field still holds the code the link brought.
        assert.equal(await w.execute("return document.getElementById('join-code').value;"), CODE);
        await w.execute("document.getElementById('join-code').value = ''; return null;");
        await w.sendKeys(await w.find('#join-code'), 'fullroom');
        await w.click(await w.find('#join-go'));
        await w.waitFor(async () => (await noticeText(w)) === 'That presentation is full.', { what: 'the full notice' });
        assert.equal(relay.watchersOf('fullroom').length, 1);
        await w.press('Escape');
        await w.waitFor(() => w.execute("return currentMode === 'editor' && !Viewer.joined;"), { what: 'the editor after Escape' });
        assert.equal(relay.watchersOf('fullroom').length, 1);
      });
    });
  } finally {
    await relay.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('joining: a long deck is read without holding the window; one past the bound is refused with a notice, the window answering', async () => {
  const relay = await startRelay();
  const room = relay.addRoom({ key: KEY, code: CODE });
  // 30 MB of a slide, as a deck of large pictures makes it: read away from the page's thread, and shown.
  const slide = (heading, fill) => '<!DOCTYPE html><html><body><div class="slide"><h1>' + heading + '</h1>'
    + `<p hidden>${'x'.repeat(fill)}</p></div></body></html>`;
  room.deck = { slides: [slide('Long', 30 * 1024 * 1024)], shape: { mode: 'responsive', width: 1920, height: 1080 } };
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-join-long-'));
  try {
    const watcherHome = makeHome(dir, 'watcher', relay);
    await withSession({ env: watcherHome.env, args: [`quorvine://watch/${CODE}`] }, async (w) => {
      await shows(w, 'Long', '1 / 1');
      // 200 MB in one message: refused by its length, the talk shown so far stays.
      const [watcher] = relay.watchersOf(CODE);
      watcher.send({ type: 'deck', slides: [slide('Huge', 200 * 1024 * 1024)], index: 0 });
      await w.waitFor(async () => (await noticeText(w)) === 'The relay sent more than Vine reads in one message (64 MB), so it was not shown.',
        { what: 'the notice of the refused message' });
      // The window takes a click within a few seconds.
      await w.request('POST', `/element/${(await w.find('#join-notice-text'))[ELEMENT]}/click`, {}, 15000);
      await shows(w, 'Long', '1 / 1');
      watcher.send({ type: 'ended' });
      await w.waitFor(async () => (await noticeText(w)) === 'The presentation has ended.', { what: 'the ended notice' });
    });
  } finally {
    await relay.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
