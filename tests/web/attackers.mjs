// What a hostile page or local program can do to the companion's network side, for the bounds
// tests (small sizes) and the attack runs (full sizes, tools/stress.sh).
import crypto from 'node:crypto';
import net from 'node:net';
import { WebSocketServer } from 'ws';
import { open, REPLY_MS, TEST_ORIGIN, WAIT_MS, within } from './companion.mjs';

const KEY = 'dGhlIHNhbXBsZSBub25jZQ==';

// Handshakes by their headers beyond GET, Host, Origin, Upgrade and Connection; `status` is the answer.
export const HANDSHAKES = [
  { name: 'hixie-76 (Sec-WebSocket-Key1/Key2, then the 8 key bytes)', status: 426,
    headers: ['Sec-WebSocket-Key1: 4 @1  46546xW%0l 1 5', 'Sec-WebSocket-Key2: 12998 5 Y3 1  .P00'], body: '^n:ds[4U' },
  { name: 'version 8', status: 426, headers: ['Sec-WebSocket-Version: 8', `Sec-WebSocket-Key: ${KEY}`] },
  { name: 'version 7', status: 426, headers: ['Sec-WebSocket-Version: 7', `Sec-WebSocket-Key: ${KEY}`] },
  { name: 'no version', status: 426, headers: [`Sec-WebSocket-Key: ${KEY}`] },
  { name: 'versions 13 and 8 in one header', status: 426, headers: ['Sec-WebSocket-Version: 13, 8', `Sec-WebSocket-Key: ${KEY}`] },
  { name: 'no Upgrade header', status: 426, upgrade: false, headers: ['Sec-WebSocket-Version: 13', `Sec-WebSocket-Key: ${KEY}`] },
  { name: 'version 13', status: 101, headers: ['Sec-WebSocket-Version: 13', `Sec-WebSocket-Key: ${KEY}`] },
];

export const HIXIE = HANDSHAKES[0];

function requestBytes(port, { headers, body = '', upgrade = true }) {
  const lines = ['GET / HTTP/1.1', `Host: 127.0.0.1:${port}`, `Origin: ${TEST_ORIGIN}`,
    ...(upgrade ? ['Upgrade: websocket', 'Connection: Upgrade'] : []), ...headers];
  return Buffer.from(`${lines.join('\r\n')}\r\n\r\n${body}`, 'latin1');
}

// A raw TCP client that sends `handshake`, then `then` (bytes) at once. Resolves once the answer's
// head has come (or the socket ended first): { socket, status, headers, ended }.
export function rawHandshake(port, handshake, { then = Buffer.alloc(0), timeoutMs = 5000 } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const state = { socket, ended: false, head: '' };
    state.closed = new Promise((done) => socket.once('close', () => { state.ended = true; done(); }));
    socket.on('error', () => {});  // a reset shows as the close
    const timer = setTimeout(() => reject(new Error(`no answer to the handshake "${handshake.name}" in ${timeoutMs} ms`)), timeoutMs);
    const finish = () => {
      clearTimeout(timer);
      const [statusLine, ...headerLines] = state.head.split('\r\n\r\n')[0].split('\r\n');
      state.status = Number(/^HTTP\/1\.1 (\d+)/.exec(statusLine)?.[1] ?? 0);
      state.headers = Object.fromEntries(headerLines.map((line) => line.split(/:\s*/, 2)).map(([k, v]) => [k.toLowerCase(), v]));
      resolve(state);
    };
    socket.on('data', (data) => {
      if (state.status !== undefined) return;
      state.head += data.toString('latin1');
      if (state.head.includes('\r\n\r\n')) finish();
    });
    state.closed.then(() => { if (state.status === undefined) finish(); });
    socket.once('connect', () => socket.write(Buffer.concat([requestBytes(port, handshake), then])));
  });
}

// Writes bytes that never end a frame on a `rawHandshake` client until the peer closes, `limit`
// bytes are out or `ms` passed; resolves to { written, closed }.
export function sendEndlessly(client, { limit, ms }) {
  const { socket } = client;
  const chunk = Buffer.alloc(64 * 1024, 0x61);
  return new Promise((resolve) => {
    let written = 0;
    let done = false;
    const finish = (closed) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      resolve({ written, closed });
    };
    const timer = setTimeout(() => finish(false), ms);
    client.closed.then(() => finish(true));
    const pump = () => {
      // One chunk per turn of the event loop: a close is seen between chunks.
      if (done || socket.destroyed) return;
      if (written >= limit) { finish(false); return; }
      written += chunk.length;
      if (socket.write(chunk)) setImmediate(pump);
      else socket.once('drain', pump);
    };
    pump();
  });
}

// The hixie-76 handshake with its key bytes, then the start of a frame (0x00) that never ends.
export const HIXIE_FRAME_START = Buffer.from([0x00, 0x61, 0x61]);

// A page that never reads what it is sent and asks for `ping` replies: opened, its socket paused.
export async function nonReader(url) {
  const client = await open(url);
  client.socket._socket.pause();
  client.dropped = false;
  client.closed.then(() => { client.dropped = true; });
  return client;
}

// Sends `perTurn` pings to each client in turn until all are dropped or `ms` have passed; resolves
// to the number of pings sent. A turn waits while a client's socket holds more than `ahead` bytes
// that the companion has not taken: the flood goes as fast as the companion reads, however slow the
// machine, what waits is in the companion (not in this process), and the clients grow evenly.
export async function floodPings(clients, { perTurn = 200, ms, ahead = 1 << 20 }) {
  const started = Date.now();
  let sent = 0;
  const live = () => clients.filter((client) => !client.dropped && client.socket.readyState === 1);
  while (live().length && Date.now() - started < ms) {
    if (live().some((client) => client.socket._socket.writableLength > ahead)) {
      await new Promise((resolve) => setTimeout(resolve, 5));
      continue;
    }
    for (const client of live()) {
      for (let i = 0; i < perTurn; i++) client.socket.send('{"id":1,"op":"ping"}');
      sent += perTurn;
    }
    await new Promise((resolve) => setImmediate(resolve));
  }
  return sent;
}

// A well-behaved page asking one request after another while `during` runs: how many it asked, how
// many were answered (and how many of them before `during` ended), the slowest answer. A request not
// answered in `timeoutMs` counts as failed.
export async function servedDuring(page, during, { timeoutMs = REPLY_MS } = {}) {
  const served = { asked: 0, answered: 0, answeredDuring: 0, slowestMs: 0 };
  let running = true;
  const loop = (async () => {
    while (running) {
      const started = Date.now();
      served.asked++;
      const reply = await page.request({ op: 'ping' }, timeoutMs).catch(() => null);
      if (!reply?.ok) return;
      served.answered++;
      if (running) served.answeredDuring++;
      served.slowestMs = Math.max(served.slowestMs, Date.now() - started);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  })();
  try {
    served.result = await during();
  } finally {
    running = false;
    await loop;
  }
  return served;
}

// What a program posing as the companion answers to every frame of a page, at once.
const randomBase64 = (count) => crypto.randomBytes(count).toString('base64');
export const IMPOSTOR_ANSWERS = {
  'paired at once': (socket) => socket.send(JSON.stringify({ paired: 'ab'.repeat(16), confirm: randomBase64(32) })),
  unpaired: (socket) => {
    socket.send(JSON.stringify({ error: { code: 'unpaired', message: 'this page is not paired with the companion' } }));
    socket.close(1008);
  },
  'a wrong proof': (socket) => socket.send(JSON.stringify({ nonce: randomBase64(32), proof: randomBase64(32) })),
  'a proof that is not base64': (socket) => socket.send(JSON.stringify({ nonce: '%%%', proof: '%%%' })),
  garbage: (socket) => {
    socket.send('\u0000not a frame of the protocol');
    socket.send(crypto.randomBytes(40), { binary: true });
  },
  closing: (socket) => socket.terminate(),
};

// A program that took `port` of the companion's range and poses as it: it answers each frame of the
// handshake with the answer named `answer` (which the test may change at any time), serves a plain
// request as the companion would (an instance for an embed, 1 for a call), so that a page that took
// it for its companion would hand it a login's password, and keeps every frame of every connection.
export async function impostor(port, answer = 'unpaired') {
  const server = new WebSocketServer({ host: '127.0.0.1', port });
  await within(new Promise((resolve, reject) => {
    server.once('listening', resolve);
    server.once('error', reject);
  }), WAIT_MS, `an impostor's listening on port ${port}`);
  const state = { answer, connections: [], port: server.address().port };
  server.on('connection', (socket) => {
    const frames = [];
    state.connections.push(frames);
    socket.on('error', () => {});
    socket.on('message', (data, binary) => {
      frames.push(binary ? Buffer.from(data) : data.toString());
      let request = null;
      try {
        request = binary ? null : JSON.parse(data.toString());
      } catch {
        // not JSON
      }
      if (typeof request?.op === 'string') {
        socket.send(JSON.stringify({ id: request.id, ok: true, result: request.op === 'embed' ? { instance: 1 } : 1 }));
        return;
      }
      IMPOSTOR_ANSWERS[state.answer](socket);
    });
  });
  state.close = () => new Promise((resolve) => {
    for (const client of server.clients) client.terminate();
    server.close(resolve);
  });
  return state;
}

// `count` TCP sockets to `port` that never send a byte: each holds one of the companion's connections.
export async function plainSockets(port, count) {
  const sockets = await within(Promise.all(Array.from({ length: count }, () => new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('error', () => {});
    socket.once('connect', () => resolve(socket));
    socket.once('close', () => resolve(socket));
  }))), WAIT_MS, `${count} plain sockets to port ${port}`);
  return { sockets, close: () => { for (const socket of sockets) socket.destroy(); } };
}
