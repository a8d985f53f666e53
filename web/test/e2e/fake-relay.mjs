// A relay for tests, on 127.0.0.1: the streaming protocol as the program expects the account site's relay
// to speak it. Rooms have a broadcast key and an audience code; one presenter per room (a second is closed
// with 4001); a room is dropped with its presenter; the deck, the index and every move are pushed to each
// watcher the moment its socket is accepted and afterwards. Every frame either side sends is recorded.
// WebSocket (RFC 6455) by hand on node:http, text frames only, plus a small client for benchmarks.
import http from 'node:http';
import crypto from 'node:crypto';

const GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';

function frame(opcode, payload, mask) {
  const body = Buffer.isBuffer(payload) ? payload : Buffer.from(payload);
  const len = body.length;
  const head = [0x80 | opcode];
  const m = mask ? 0x80 : 0;
  if (len < 126) head.push(m | len);
  else if (len < 65536) head.push(m | 126, len >> 8, len & 255);
  else {
    head.push(m | 127, 0, 0, 0, 0);
    head.push((len >>> 24) & 255, (len >>> 16) & 255, (len >>> 8) & 255, len & 255);
  }
  if (!mask) return Buffer.concat([Buffer.from(head), body]);
  const key = crypto.randomBytes(4);
  const masked = Buffer.alloc(len);
  for (let i = 0; i < len; i += 1) masked[i] = body[i] ^ key[i & 3];
  return Buffer.concat([Buffer.from(head), key, masked]);
}

// Reads frames off a socket: onText(text), onClose(code). head: bytes that came with the upgrade itself.
// Chunks are joined once per frame, when the whole frame is there: a deck of many megabytes arrives in
// thousands of chunks.
function reader(socket, { onText, onClose }, head) {
  let chunks = [];
  let have = 0;
  let need = null;
  let headerLen = 0;
  let parts = [];
  const peek = (n) => {
    const out = [];
    let got = 0;
    for (const c of chunks) {
      out.push(c);
      got += c.length;
      if (got >= n) break;
    }
    return Buffer.concat(out).subarray(0, n);
  };
  const handle = (buf) => {
    const fin = (buf[0] & 0x80) !== 0;
    const opcode = buf[0] & 0x0f;
    const masked = (buf[1] & 0x80) !== 0;
    let payload = buf.subarray(headerLen);
    if (masked) {
      const key = buf.subarray(headerLen - 4, headerLen);
      payload = Buffer.from(payload);
      for (let i = 0; i < payload.length; i += 1) payload[i] ^= key[i & 3];
    }
    if (opcode === 0x8) {
      onClose(payload.length >= 2 ? payload.readUInt16BE(0) : 1005);
      return false;
    }
    if (opcode === 0x9) socket.write(frame(0xA, payload, false));
    if (opcode === 0x1 || opcode === 0x0) {
      parts.push(payload);
      if (fin) {
        const text = Buffer.concat(parts).toString('utf8');
        parts = [];
        onText(text);
      }
    }
    return true;
  };
  const take = (chunk) => {
    chunks.push(chunk);
    have += chunk.length;
    for (;;) {
      if (need === null) {
        if (have < 2) return;
        const h = peek(Math.min(have, 14));
        let len = h[1] & 0x7f;
        let at = 2;
        if (len === 126) {
          if (h.length < 4) return;
          len = h.readUInt16BE(2);
          at = 4;
        } else if (len === 127) {
          if (h.length < 10) return;
          len = Number(h.readBigUInt64BE(2));
          at = 10;
        }
        if (h[1] & 0x80) at += 4;
        headerLen = at;
        need = at + len;
      }
      if (have < need) return;
      const all = chunks.length === 1 ? chunks[0] : Buffer.concat(chunks, have);
      const rest = all.subarray(need);
      const one = all.subarray(0, need);
      chunks = rest.length ? [rest] : [];
      have = rest.length;
      need = null;
      if (!handle(one)) return;
    }
  };
  socket.on('data', take);
  if (head && head.length) take(head);
  socket.on('close', () => onClose(1006));
  socket.on('error', () => {});
}

class Peer {
  constructor(socket, role, room, relay) {
    this.socket = socket;
    this.role = role;
    this.room = room;
    this.relay = relay;
    this.open = true;
  }
  send(message) {
    if (!this.open) return;
    const text = JSON.stringify(message);
    this.relay.frames.push({ to: this.role, room: this.room ? this.room.code : null, message });
    this.socket.write(frame(0x1, text, false));
  }
  close(code) {
    if (!this.open) return;
    this.open = false;
    const payload = Buffer.alloc(2);
    payload.writeUInt16BE(code, 0);
    this.socket.write(frame(0x8, payload, false));
    this.socket.end();
  }
  // A connection lost on the way: no close frame.
  drop() {
    this.open = false;
    this.socket.destroy();
  }
}

export async function startRelay() {
  const relay = {
    frames: [],
    rooms: new Map(),
    connections: [],
    // key: the broadcast key; code: the audience code; limit: how many watchers fit.
    addRoom({ key, code, limit = 100, expired = false }) {
      const room = { key, code, limit, expired, presenter: null, occupied: false, deck: null, index: 0, watchers: new Set() };
      this.rooms.set(key, room);
      return room;
    },
    room(code) {
      return [...this.rooms.values()].find((r) => r.code === code) || null;
    },
    // What presenters sent, in order, for one room.
    sent(code) {
      return this.frames.filter((f) => f.from === 'presenter' && f.room === code).map((f) => f.message);
    },
    presentersOf(code) {
      return this.connections.filter((c) => c.role === 'presenter' && c.room && c.room.code === code);
    },
    watchersOf(code) {
      return this.connections.filter((c) => c.role === 'watcher' && c.room && c.room.code === code);
    },
    // The network drops every presenter's connection of the room.
    dropPresenter(code) {
      const room = this.room(code);
      if (room && room.presenter) room.presenter.drop();
    },
    closePresenter(code, closeCode) {
      const room = this.room(code);
      if (room && room.presenter) room.presenter.close(closeCode);
    },
    // Something else holds the room: the next presenter is refused with 4001.
    occupy(code) {
      const room = this.room(code);
      room.occupied = true;
    },
    close() {
      for (const c of this.connections) c.drop();
      return new Promise((r) => server.close(r));
    },
    url: null,
  };

  function dropRoom(room) {
    room.presenter = null;
    room.deck = null;
    room.index = 0;
  }

  function onPresenter(peer, room, text) {
    let m;
    try {
      m = JSON.parse(text);
    } catch (_) {
      return;
    }
    relay.frames.push({ from: 'presenter', room: room.code, message: m, at: Date.now() });
    if (!m || typeof m !== 'object') return;
    if (m.type === 'deck') {
      room.deck = { slides: m.slides, shape: m.shape };
      room.index = 0;
      for (const w of room.watchers) w.send({ type: 'deck', slides: m.slides, shape: m.shape, index: 0 });
    } else if (m.type === 'slide') {
      room.index = m.index;
      for (const w of room.watchers) w.send({ type: 'slide', index: m.index });
    } else if (m.type === 'interact') {
      for (const w of room.watchers) w.send({ type: 'interact', event: m.event });
    } else if (m.type === 'end') {
      for (const w of room.watchers) w.send({ type: 'ended' });
      dropRoom(room);
    }
  }

  const server = http.createServer((req, res) => {
    res.writeHead(404);
    res.end();
  });
  server.on('upgrade', (req, socket, head) => {
    const key = req.headers['sec-websocket-key'];
    const m = /^\/ws\/(present|watch)\/([^/?#]+)$/.exec(req.url);
    if (!key || !m) {
      socket.end('HTTP/1.1 400 Bad Request\r\n\r\n');
      return;
    }
    const accept = crypto.createHash('sha1').update(key + GUID).digest('base64');
    socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
      + `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
    socket.setNoDelay(true);
    const role = m[1] === 'present' ? 'presenter' : 'watcher';
    const room = role === 'presenter' ? relay.rooms.get(m[2]) || null : relay.room(m[2]);
    const peer = new Peer(socket, role, room, relay);
    relay.connections.push(peer);
    relay.frames.push({ event: 'open', role, room: room ? room.code : null });
    if (!room) return peer.close(4004);
    if (room.expired) return peer.close(4003);
    if (role === 'presenter') {
      if (room.presenter || room.occupied) return peer.close(4001);
      room.presenter = peer;
      reader(socket, {
        onText: (text) => onPresenter(peer, room, text),
        onClose: () => {
          peer.open = false;
          if (room.presenter === peer) dropRoom(room);
        },
      }, head);
      return undefined;
    }
    if (room.watchers.size >= room.limit) return peer.close(4005);
    room.watchers.add(peer);
    reader(socket, {
      onText: (text) => relay.frames.push({ from: 'watcher', room: room.code, message: text }),
      onClose: () => {
        peer.open = false;
        room.watchers.delete(peer);
      },
    }, head);
    if (room.deck) peer.send({ type: 'deck', slides: room.deck.slides, shape: room.deck.shape, index: room.index });
    else peer.send({ type: 'waiting' });
    return undefined;
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  relay.url = `http://127.0.0.1:${server.address().port}`;
  return relay;
}

// A plain client for measuring: connect, send and receive text messages.
export function connect(url) {
  return new Promise((resolve, reject) => {
    const key = crypto.randomBytes(16).toString('base64');
    const req = http.request(url.replace(/^ws:/, 'http:'), {
      headers: { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': key },
    });
    req.on('upgrade', (res, socket, head) => {
      socket.setNoDelay(true);
      const listeners = [];
      const client = {
        messages: [],
        // when each message arrived (Date.now())
        times: [],
        send: (message) => socket.write(frame(0x1, JSON.stringify(message), true)),
        // The first message from now on that passes the test, or one already received.
        next: (test, { seen = true } = {}) => new Promise((r) => {
          const had = seen ? client.messages.find(test) : undefined;
          if (had) r(had);
          else listeners.push({ test, r });
        }),
        close: () => socket.destroy(),
      };
      reader(socket, {
        onText: (text) => {
          const m = JSON.parse(text);
          client.messages.push(m);
          client.times.push(Date.now());
          for (let i = 0; i < listeners.length; i += 1) {
            if (listeners[i].test(m)) {
              listeners[i].r(m);
              listeners.splice(i, 1);
              i -= 1;
            }
          }
        },
        onClose: () => {},
      }, head);
      resolve(client);
    });
    req.on('error', reject);
    req.end();
  });
}
