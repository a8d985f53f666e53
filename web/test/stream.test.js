// Stream and StreamEffects: which pasted addresses become which sockets, how a presenter and a watcher
// stream behave against a relay that closes, refuses and drops (a fake socket under a fake clock), and the
// sentence a presenter is shown about effects the room cannot see.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

// A clock that runs only when told: timers fire in due order as time is advanced.
function fakeClock() {
  let now = 0;
  let seq = 0;
  const timers = new Map();
  const add = (fn, ms, every) => {
    const id = ++seq;
    timers.set(id, { fn, at: now + Math.max(0, ms), every });
    return id;
  };
  return {
    setTimeout: (fn, ms) => add(fn, ms, null),
    setInterval: (fn, ms) => add(fn, ms, ms),
    clearTimeout: (id) => timers.delete(id),
    clearInterval: (id) => timers.delete(id),
    pending: () => [...timers.values()].filter((t) => t.every === null).map((t) => t.at - now),
    advance(ms) {
      const end = now + ms;
      for (;;) {
        let next = null;
        for (const [id, t] of timers) if (t.at <= end && (!next || t.at < next[1].at)) next = [id, t];
        if (!next) break;
        const [id, t] = next;
        now = t.at;
        if (t.every === null) timers.delete(id);
        else t.at += t.every;
        t.fn();
      }
      now = end;
    },
  };
}

// Sockets that the test opens, closes and reads; each records what was sent through it.
function fakeSockets() {
  const made = [];
  class FakeSocket {
    constructor(url) {
      this.url = url;
      this.readyState = 0;
      this.sent = [];
      this.closed = false;
      made.push(this);
    }
    send(text) {
      if (this.readyState !== 1) throw new Error('not open');
      this.sent.push(JSON.parse(text));
    }
    close() {
      this.closed = true;
      this.readyState = 3;
    }
    // what the relay does
    accept() {
      this.readyState = 1;
      this.onopen();
    }
    drop(code) {
      this.readyState = 3;
      this.onclose({ code });
    }
    push(message) {
      this.onmessage({ data: typeof message === 'string' ? message : JSON.stringify(message) });
    }
  }
  return { FakeSocket, made, last: () => made[made.length - 1] };
}

function setup() {
  const clock = fakeClock();
  const page = loadScripts(['stream.js'], {
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval, clearInterval: clock.clearInterval,
  });
  const sockets = fakeSockets();
  const states = [];
  return { clock, sockets, states, Stream: page.get('Stream'), Effects: page.get('StreamEffects') };
}

const KEY = 'Ab3_-defGhiJklMn';
const plain = (v) => JSON.parse(JSON.stringify(v));

test('socketUrlFor: broadcast addresses and keys, and everything that is not one', () => {
  const { Stream } = setup();
  const base = 'https://quorvine.com/';
  const rows = [
    [KEY, 'wss://quorvine.com/ws/present/' + KEY],
    ['  ' + KEY + '  ', 'wss://quorvine.com/ws/present/' + KEY],
    [KEY.slice(1), null],
    [KEY + '!', null],
    ['https://relay.example/s/' + KEY, 'wss://relay.example/ws/present/' + KEY],
    ['https://relay.example:8443/s/' + KEY + '/', 'wss://relay.example:8443/ws/present/' + KEY],
    ['https://relay.example/s/' + KEY.slice(1), null],
    ['https://quorvine.com/p/ABCDE/', null],
    ['quorvine.com/p/ABCDE', null],
    ['https://relay.example/other/' + KEY, null],
    ['', null],
    ['   ', null],
    // plain http only to this computer and the local network; localhost is the loopback address itself
    ['http://192.168.1.20:8080/s/' + KEY, 'ws://192.168.1.20:8080/ws/present/' + KEY],
    ['http://172.20.0.5/s/' + KEY, 'ws://172.20.0.5/ws/present/' + KEY],
    ['http://10.0.0.1/s/' + KEY, 'ws://10.0.0.1/ws/present/' + KEY],
    ['http://127.0.0.1:9000/s/' + KEY, 'ws://127.0.0.1:9000/ws/present/' + KEY],
    ['http://[::1]:9000/s/' + KEY, 'ws://[::1]:9000/ws/present/' + KEY],
    ['http://localhost:9000/s/' + KEY, 'ws://127.0.0.1:9000/ws/present/' + KEY],
    ['ws://LocalHost:8080/s/' + KEY, 'ws://127.0.0.1:8080/ws/present/' + KEY],
    ['http://room.local:8080/s/' + KEY, 'ws://room.local:8080/ws/present/' + KEY],
    ['http://printer.office.LOCAL/s/' + KEY, 'ws://printer.office.LOCAL/ws/present/' + KEY],
    ['https://localhost:8443/s/' + KEY, 'wss://localhost:8443/ws/present/' + KEY],
    ['http://172.32.0.5/s/' + KEY, null],
    ['http://172.15.0.5/s/' + KEY, null],
    ['http://127.1/s/' + KEY, null],
    ['http://localhost.example/s/' + KEY, null],
    ['http://my.localhost/s/' + KEY, null],
    ['http://local/s/' + KEY, null],
    ['http://.local/s/' + KEY, null],
    ['http://room.local.example/s/' + KEY, null],
    ['http://-room.local/s/' + KEY, null],
    ['http://10.attacker.example/s/' + KEY, null],
    ['http://192.168.01.5/s/' + KEY, null],
    ['http://192.168.1.256/s/' + KEY, null],
    ['http://relay.example/s/' + KEY, null],
  ];
  for (const [input, want] of rows) assert.strictEqual(Stream.socketUrlFor(input, base), want, input);
  assert.strictEqual(Stream.socketUrlFor(KEY, 'http://127.0.0.1:4100'), 'ws://127.0.0.1:4100/ws/present/' + KEY);
  assert.strictEqual(Stream.socketUrlFor(KEY, 'http://localhost:4100/'), 'ws://127.0.0.1:4100/ws/present/' + KEY);
  assert.strictEqual(Stream.socketUrlFor(KEY, 'http://quorvine.example'), null);
  assert.strictEqual(Stream.socketUrlFor(KEY, ''), null);
});

test('watchUrlFor: audience links in every form people paste, and what is refused', () => {
  const { Stream } = setup();
  const base = 'https://quorvine.com';
  const rows = [
    ['https://quorvine.com/p/ABcd9/', 'wss://quorvine.com/ws/watch/ABcd9'],
    ['https://quorvine.com/p/ABcd9?utm=x#top', 'wss://quorvine.com/ws/watch/ABcd9'],
    ['HTTPS://relay.example:8443/p/abcde', 'wss://relay.example:8443/ws/watch/abcde'],
    ['quorvine.com/p/abcde', 'wss://quorvine.com/ws/watch/abcde'],
    ['quorvine.com/p/abcde/', 'wss://quorvine.com/ws/watch/abcde'],
    ['printer.local/p/abcde', 'ws://printer.local/ws/watch/abcde'],
    ['192.168.1.4:8080/p/abcde', 'ws://192.168.1.4:8080/ws/watch/abcde'],
    ['localhost:8080/p/abcde', 'ws://127.0.0.1:8080/ws/watch/abcde'],
    ['[::1]:8080/p/abcde', 'ws://[::1]:8080/ws/watch/abcde'],
    ['printer.example/p/abcde', 'wss://printer.example/ws/watch/abcde'],
    ['/p/abcde', 'wss://quorvine.com/ws/watch/abcde'],
    ['p/abcde', 'wss://quorvine.com/ws/watch/abcde'],
    ['abcde', 'wss://quorvine.com/ws/watch/abcde'],
    ['abcdefghijklmnop', 'wss://quorvine.com/ws/watch/abcdefghijklmnop'],
    ['abcd', null],
    ['abcdefghijklmnopq', null],
    ['abc-de', null],
    ['https://quorvine.com/s/' + KEY, null],
    [KEY, null],
    ['https://quorvine.com/p/abcde/extra', null],
    ['ftp://127.0.0.1/p/abcde', null],
    ['http://172.20.1.1/p/abcde', 'ws://172.20.1.1/ws/watch/abcde'],
    ['http://172.32.1.1/p/abcde', null],
    ['http://localhost/p/abcde', 'ws://127.0.0.1/ws/watch/abcde'],
    ['http://[::1]:9/p/abcde', 'ws://[::1]:9/ws/watch/abcde'],
    ['http://room.local/p/abcde', 'ws://room.local/ws/watch/abcde'],
    ['http://127.1/p/abcde', null],
    ['http://relay.example/p/abcde', null],
    ['', null],
  ];
  for (const [input, want] of rows) assert.strictEqual(Stream.watchUrlFor(input, base), want, input);
  assert.strictEqual(Stream.watchUrlFor('abcde', 'http://127.0.0.1:4100/'), 'ws://127.0.0.1:4100/ws/watch/abcde');
});

test('normaliseShape keeps fixed and positive sizes only', () => {
  const { Stream } = setup();
  const rows = [
    [{ mode: 'fixed', width: 1280, height: 720 }, { mode: 'fixed', width: 1280, height: 720 }],
    [{ mode: 'FIXED', width: -5, height: '720' }, { mode: 'responsive', width: 1920, height: 1080 }],
    [null, { mode: 'responsive', width: 1920, height: 1080 }],
    [{ mode: 'fixed', width: 0, height: NaN }, { mode: 'fixed', width: 1920, height: 1080 }],
  ];
  for (const [input, want] of rows) assert.deepStrictEqual(plain(Stream.normaliseShape(input)), want, JSON.stringify(input));
});

test('gatherDeck reads every slide in order with progress, and a deck without a size is responsive', async () => {
  const { Stream } = setup();
  const calls = [];
  const progress = [];
  const invoke = async (cmd, args) => {
    calls.push(cmd + (args && args.index !== undefined ? ':' + args.index : ''));
    if (cmd === 'get_total_slides') return 3;
    if (cmd === 'get_slide') return '<p>' + args.index + '</p>';
    throw new Error('no size');
  };
  const deck = await Stream.gatherDeck((done, total) => progress.push(done + '/' + total), invoke);
  assert.deepStrictEqual(plain(deck), { slides: ['<p>0</p>', '<p>1</p>', '<p>2</p>'], shape: { mode: 'responsive', width: 1920, height: 1080 } });
  assert.deepStrictEqual(progress, ['1/3', '2/3', '3/3']);
  assert.deepStrictEqual(calls, ['get_total_slides', 'get_slide:0', 'get_slide:1', 'get_slide:2', 'get_slide_size']);
});

const types = (sock) => sock.sent.map((m) => m.type + (m.type === 'slide' ? ':' + m.index : ''));

test('Session: deck then slide on every opened socket, moves while open, ping, end on stop', () => {
  const { Stream, sockets, clock, states } = setup();
  const session = Stream.Session('ws://127.0.0.1:1/ws/present/' + KEY, { state: (s, d) => states.push(d ? s + ':' + d : s) },
    { WebSocket: sockets.FakeSocket });
  session.send({ slides: ['<a>', '<b>', '<c>'], shape: { mode: 'fixed', width: 4, height: 3 } });
  session.show(2);
  const first = sockets.last();
  first.accept();
  assert.deepStrictEqual(types(first), ['deck', 'slide:2']);
  assert.deepStrictEqual(first.sent[0].slides, ['<a>', '<b>', '<c>']);
  session.show(1);
  clock.advance(Stream.PING_MS);
  assert.deepStrictEqual(types(first), ['deck', 'slide:2', 'slide:1', 'ping']);
  // a dropped connection: the room starts empty again, so it gets the deck and where the talk is
  first.drop(1006);
  assert.deepStrictEqual(clock.pending(), [1000]);
  session.show(0);
  session.interact({ kind: 'click', path: [1] });
  clock.advance(1000);
  const second = sockets.last();
  assert.notStrictEqual(second, first);
  second.accept();
  assert.deepStrictEqual(types(second), ['deck', 'slide:0']);
  session.interact({ kind: 'click', path: [1] });
  session.stop();
  assert.deepStrictEqual(types(second), ['deck', 'slide:0', 'interact', 'end']);
  assert.ok(second.closed);
  assert.deepStrictEqual(states, ['live', 'reconnecting', 'live', 'stopped']);
  assert.deepStrictEqual(clock.pending(), []);
});

test('Session: refusals end the stream at once; other closes retry 1 s … 8 s apart until the 21st', () => {
  const refusals = [
    [4001, 'Something else is already presenting there.'], [4002, 'The relay rejected what this app sent.'],
    [4003, 'That destination has expired.'], [4004, 'That streaming address was not recognised.'],
  ];
  for (const [code, text] of refusals) {
    const { Stream, sockets, clock, states } = setup();
    Stream.Session('ws://127.0.0.1:1/ws/present/' + KEY, { state: (s, d) => states.push(s + ':' + d) }, { WebSocket: sockets.FakeSocket });
    sockets.last().accept();
    sockets.last().drop(code);
    clock.advance(60000);
    assert.strictEqual(sockets.made.length, 1, String(code));
    assert.deepStrictEqual(states, ['live:undefined', 'refused:' + text]);
  }
  const { Stream, sockets, clock, states } = setup();
  Stream.Session('ws://127.0.0.1:1/ws/present/' + KEY, { state: (s, d) => states.push(d ? s + ':' + d : s) }, { WebSocket: sockets.FakeSocket });
  const delays = [];
  for (let i = 0; i < 21; i += 1) {
    sockets.last().drop(4005);
    delays.push(...clock.pending());
    clock.advance(8000);
  }
  assert.deepStrictEqual(delays, [1000, 2000, 3000, 4000, 5000, 6000, 7000, ...Array(13).fill(8000)]);
  assert.strictEqual(sockets.made.length, 21);
  assert.strictEqual(states[states.length - 1], 'refused:Lost the connection and could not get it back.');
  assert.strictEqual(states.filter((s) => s === 'reconnecting').length, 20);
  // an open socket starts the count again
  const again = setup();
  again.Stream.Session('ws://127.0.0.1:1/x', {}, { WebSocket: again.sockets.FakeSocket });
  again.sockets.last().drop(1006);
  again.clock.advance(1000);
  again.sockets.last().accept();
  again.sockets.last().drop(1006);
  assert.deepStrictEqual(again.clock.pending(), [1000]);
});

test('Session: a replaced socket is inert, a late opener is closed, and a stale interaction is dropped', () => {
  const { Stream, sockets, clock, states } = setup();
  const session = Stream.Session('ws://127.0.0.1:1/x', { state: (s) => states.push(s) }, { WebSocket: sockets.FakeSocket });
  const first = sockets.last();
  first.accept();
  first.drop(1006);
  session.interact({ kind: 'click', path: [] });
  clock.advance(1000);
  const second = sockets.last();
  second.accept();
  // the first socket's close arrives again, late: the live ping goes on and nothing reconnects
  first.onclose({ code: 1006 });
  assert.deepStrictEqual(clock.pending(), []);
  clock.advance(Stream.PING_MS);
  assert.deepStrictEqual(types(second), ['ping']);
  // a replaced socket that finishes opening would hold the room: it is closed at once and sends nothing
  first.readyState = 1;
  first.onopen();
  assert.ok(first.closed);
  assert.deepStrictEqual(first.sent, []);
  assert.deepStrictEqual(states, ['live', 'reconnecting', 'live']);
  assert.strictEqual(sockets.made.length, 2);
});

test('Session: a socket the page may not open ends the stream with a line that names no key', () => {
  const { Stream, states } = setup();
  class Refusing {
    constructor(url) {
      throw new Error('Refused to connect to ' + url);
    }
  }
  Stream.Session('ws://10.1.2.3/ws/present/' + KEY, { state: (s, d) => states.push(s + ':' + d) }, { WebSocket: Refusing });
  assert.deepStrictEqual(states, ['refused:' + Stream.UNREACHABLE]);
  assert.ok(!states.join().includes(KEY));
});

test('Audience: messages to handlers, ill-shaped ones dropped, and how each close ends or retries', () => {
  const { Stream, sockets, clock } = setup();
  const seen = [];
  const handlers = {
    deck: (slides, index, shape) => seen.push(['deck', slides, index, shape.mode]),
    slide: (i) => seen.push(['slide', i]),
    interact: (e) => seen.push(['interact', e]),
    state: (s) => seen.push(['state', s]),
  };
  const audience = Stream.Audience('ws://127.0.0.1:1/ws/watch/abcde', handlers, { WebSocket: sockets.FakeSocket });
  const ws = sockets.last();
  ws.accept();
  ws.push({ type: 'deck', slides: ['<a>', '<b>'], index: 1, shape: { mode: 'fixed', width: 4, height: 3 } });
  ws.push({ type: 'deck', slides: ['<c>'] });
  ws.push({ type: 'deck', slides: ['<c>', 7] });
  ws.push({ type: 'deck', slides: '<p>' });
  ws.push({ type: 'slide', index: 1 });
  ws.push({ type: 'slide', index: '1' });
  ws.push({ type: 'interact', event: { kind: 'click', path: [0, 2], key: 5, extra: '<b>' } });
  ws.push({ type: 'interact', event: { kind: 'submit', path: [0] } });
  ws.push({ type: 'interact', event: { kind: 'click', path: ['x'] } });
  ws.push('not json {');
  ws.push('null');
  ws.push({ type: 'waiting' });
  ws.push({ type: 'ended' });
  assert.deepStrictEqual(plain(seen), [
    ['state', 'connected'], ['deck', ['<a>', '<b>'], 1, 'fixed'], ['deck', ['<c>'], 0, 'responsive'], ['slide', 1],
    ['interact', { kind: 'click', path: [0, 2], key: null, code: null, value: null, checked: null }],
    ['state', 'waiting'], ['state', 'ended'],
  ]);
  ws.drop(1006);
  assert.deepStrictEqual(clock.pending(), [1000]);
  clock.advance(1000);
  sockets.last().accept();
  audience.leave();
  assert.ok(sockets.last().closed);
  assert.deepStrictEqual(plain(seen.slice(-3)), [['state', 'reconnecting'], ['state', 'connected'], ['state', 'left']]);

  for (const [code, end] of [[4003, 'expired'], [4004, 'unknown'], [4005, 'full']]) {
    const t = setup();
    const states = [];
    t.Stream.Audience('ws://127.0.0.1:1/ws/watch/abcde', { state: (s) => states.push(s) }, { WebSocket: t.sockets.FakeSocket });
    t.sockets.last().accept();
    t.sockets.last().drop(code);
    t.clock.advance(60000);
    assert.deepStrictEqual(states, ['connected', end], String(code));
    assert.strictEqual(t.sockets.made.length, 1, String(code));
  }
  const t = setup();
  const states = [];
  t.Stream.Audience('ws://127.0.0.1:1/ws/watch/abcde', { state: (s) => states.push(s) }, { WebSocket: t.sockets.FakeSocket });
  for (let i = 0; i < 21; i += 1) {
    t.sockets.last().drop(4001);
    t.clock.advance(8000);
  }
  assert.strictEqual(states[states.length - 1], 'lost');
  assert.strictEqual(t.sockets.made.length, 21);
});

test('Audience: a message too long to read is refused unread; a long one is read away and those after it wait their turn', async () => {
  const { Stream, sockets } = setup();
  const seen = [];
  const away = [];
  const parseAway = (text) => new Promise((resolve) => away.push(() => resolve(JSON.parse(text))));
  Stream.Audience('ws://127.0.0.1:1/ws/watch/abcde', {
    deck: (slides, index) => seen.push(['deck', slides.length, index]),
    slide: (i) => seen.push(['slide', i]),
    state: (s) => seen.push(['state', s]),
  }, { WebSocket: sockets.FakeSocket, parseAway });
  const ws = sockets.last();
  ws.accept();
  // One character past the bound: not even its start is read.
  ws.push('{'.repeat(Stream.MAX_MESSAGE_CHARS + 1));
  const long = JSON.stringify({ type: 'deck', slides: ['x'.repeat(Stream.PARSE_AWAY_CHARS)], index: 0 });
  ws.onmessage({ data: long });
  ws.push({ type: 'slide', index: 0 });
  ws.push({ type: 'slide', index: 1 });
  assert.deepStrictEqual(plain(seen), [['state', 'connected'], ['state', 'too-large']], 'nothing read past the long one yet');
  assert.strictEqual(away.length, 1);
  away[0]();
  await new Promise((r) => setImmediate(r));
  assert.deepStrictEqual(plain(seen.slice(2)), [['deck', 1, 0], ['slide', 0], ['slide', 1]]);
});

test('StreamEffects: pseudo-classes found and stripped, and the sentence for what was found', () => {
  const { Effects } = setup();
  const pseudos = [
    ['.a:hover', [':hover']], ['.a:focus-visible', [':focus-visible']], ['.a:focus-within .b:focus', [':focus-within']],
    ['.a:active:hover', [':hover', ':active']], ['.a', []],
  ];
  for (const [sel, want] of pseudos) assert.deepStrictEqual(plain(Effects.pseudosIn(sel)), want, sel);
  const stripped = [['.row:hover .card', '.row .card'], [':hover', ''], ['a:focus-visible:active', 'a'], ['li:focus-within > a', 'li > a']];
  for (const [sel, want] of stripped) assert.strictEqual(Effects.withoutPseudo(sel), want, sel);
  const tail = ' effects your audience will not see. They happen on your screen alone. Clicks and typing do reach the room.';
  const sentences = [
    [{ hover: 2, active: 1, focus: 0, pointer: 3 }, 'This slide has hover and press' + tail],
    [{ hover: 0, active: 0, focus: 0, pointer: 1 }, 'This slide has pointer' + tail],
    [{ hover: 1, active: 1, focus: 2, pointer: 0 }, 'This slide has hover, press and focus' + tail],
    [{ hover: 0, active: 1, focus: 1, pointer: 4 }, 'This slide has press, focus and pointer' + tail],
    [{ hover: 0, active: 0, focus: 0, pointer: 0 }, ''],
    [{}, ''],
  ];
  for (const [found, want] of sentences) {
    assert.strictEqual(Effects.describe(found), want, JSON.stringify(found));
    assert.strictEqual(Effects.anything(found), want !== '', JSON.stringify(found));
  }
});
