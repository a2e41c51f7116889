// The companion's trust boundary from outside: what a local program without the page's key gets
// (nothing), a program on the companion's port (no request, no password), a program relaying
// between page and companion (ciphertext only), and pairing with the operator's consent (the
// folders that page paths must stay in: paths.test.mjs).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { execFile } from 'node:child_process';
import path from 'node:path';
import WebSocket, { WebSocketServer } from 'ws';
import { connect } from '../../web/vantorplug-client.js';
import { buildDir, open, openWire, outputMatching, pairingCode, pairingLine, refusalsLogged, rejection, REPLY_MS, root, startCompanion, stopCompanion, TEST_ORIGIN, typeCode, WAIT_MS, within } from './companion.mjs';
import { pair, prove } from './sealed-socket.mjs';

const OTHER_ORIGIN = 'http://127.0.0.1:2';
const PASSWORD = 'operator-secret-7731';

let companion;
let observer;
before(async () => {
  companion = await startCompanion(['--allow-origin', TEST_ORIGIN, '--allow-origin', OTHER_ORIGIN, '--allow-folder', 'C:\\allowed']);
  observer = await open(companion.url);
});
after(async () => {
  await observer.close();
  const output = await stopCompanion(companion);
  assert.match(output, /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/);
});

// What a refused connection must leave as it was: the module's journal and instances.
async function untouched(action) {
  const before = await observer.books();
  const result = await action();
  const afterwards = await observer.books();
  assert.equal(afterwards.journal, before.journal, 'a call reached the module');
  assert.deepEqual(afterwards.instances, before.instances);
  return result;
}

// The error frame a handshake ends with, and the close after it.
async function refusal(reader) {
  for (;;) {
    const frame = await within(reader.next(), WAIT_MS, 'the handshake\'s answer');
    if (frame.error) return frame.error.code;
    if (frame.binary) return 'sealed frame';
  }
}

describe('a program without the page\'s key gets nothing served', () => {
  const cases = [
    { name: 'a request before any handshake', code: 'malformed', run: (socket) => socket.send(JSON.stringify({ id: 1, op: 'embed', params: {} })) },
    { name: 'a binary frame first', code: 'malformed', run: (socket) => socket.send(Buffer.from('{"hello":1}'), { binary: true }) },
    { name: 'a key ID the companion never issued', code: 'unpaired', run: (socket) => socket.send(JSON.stringify({ hello: 1, key: 'ab'.repeat(16), nonce: crypto.randomBytes(32).toString('base64') })) },
    { name: 'a key of another origin', code: 'unpaired', run: async (socket, reader, other) => prove(socket, reader, TEST_ORIGIN, other) },
    { name: 'the right key ID without the key', code: 'unproven-page', run: async (socket, reader, other, mine) => {
      socket.send(JSON.stringify({ hello: 1, key: mine.keyId, nonce: crypto.randomBytes(32).toString('base64') }));
      await reader.next();
      socket.send(JSON.stringify({ proof: crypto.randomBytes(32).toString('base64') }));
    } },
    { name: 'a proof replayed from an earlier connection', code: 'unproven-page', run: async (socket, reader, other, mine, recorded) => {
      socket.send(JSON.stringify(recorded.hello));
      await reader.next();
      socket.send(JSON.stringify(recorded.proof));
    } },
    { name: 'a pairing with a wrong code', code: 'wrong-code', run: async (socket, reader) => {
      await pair(socket, reader, TEST_ORIGIN, { typeCode: async ({ origin }) => String((Number(await pairingCode(origin)) + 1) % 1000000).padStart(6, '0') });
    } },
    { name: 'a pairing with a share of low order', code: 'wrong-code', run: async (socket, reader) => {
      await pair(socket, reader, TEST_ORIGIN, { typeCode: ({ origin }) => pairingCode(origin),
        answerWith: () => JSON.stringify({ share: Buffer.alloc(32).toString('base64'), confirm: crypto.randomBytes(32).toString('base64') }) });
    } },
    { name: 'a pairing hello of the old form', code: 'malformed', run: (socket) => socket.send(JSON.stringify({ hello: 1, pair: crypto.randomBytes(32).toString('base64') })) },
    { name: 'a handshake frame over 1024 bytes', code: 'malformed', run: (socket) => socket.send(JSON.stringify({ hello: 1, pad: 'x'.repeat(1100) })) },
  ];

  test('each gets its error code and the connection ends; no call reaches the module; the log has one line, no key', async () => {
    const mine = await within((async () => {
      const { socket, reader } = await openWire(companion.url);
      const paired = await pair(socket, reader, TEST_ORIGIN, { typeCode: typeCode() });
      socket.close();
      return paired;
    })(), REPLY_MS, 'a pairing of the test origin');
    const { socket: otherSocket, reader: otherReader } = await openWire(companion.url, { origin: OTHER_ORIGIN });
    const other = await pair(otherSocket, otherReader, OTHER_ORIGIN, { typeCode: typeCode() });
    otherSocket.close();
    // A real page's proof, recorded as a program on the wire would record it.
    const recorded = {};
    {
      const { socket, reader } = await openWire(companion.url);
      const realSend = socket.send.bind(socket);
      socket.send = (data, ...rest) => {
        const frame = JSON.parse(data);
        if (frame.key) recorded.hello = frame;
        if (frame.proof) recorded.proof = frame;
        realSend(data, ...rest);
      };
      await prove(socket, reader, TEST_ORIGIN, mine);
      socket.close();
    }
    // Refusals of one code within a second are counted into one line: each case's is in the log once, on its own or counted.
    const start = companion.output.length;
    const refused = (text, which = String.raw`[\w-]+`) => refusalsLogged(text.slice(start), `refused before its proof: ${which}$`, String.raw`before their proof \(${which}\)`);
    const expected = {};
    for (const [index, { name, code, run }] of cases.entries()) {
      const before = companion.output.length;
      await untouched(async () => {
        const { socket, reader } = await openWire(companion.url);
        const closed = new Promise((resolve) => socket.once('close', resolve));
        const thrown = await Promise.resolve().then(() => run(socket, reader, other, mine, recorded)).then(() => null, (error) => error);
        assert.equal(thrown?.code ?? await refusal(reader), code, name);
        // Anything sent after the refusal is not served either.
        if (socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify({ id: 2, op: 'embed', params: {} }));
        assert.equal(await within(closed, WAIT_MS, `the close after ${name}`), 1008, name);
      });
      expected[code] = (expected[code] ?? 0) + 1;
      const logged = (await outputMatching(companion, (text) => Object.entries(expected).every(([which, count]) => refused(text, which) >= count))).slice(before);
      assert.equal(refused(companion.output), index + 1, name);
      assert.equal(logged.includes(mine.key.toString('base64')) || logged.includes(mine.code), false, `${name}: a secret in the log`);
    }
  });

  test('a sealed frame that is altered, replayed or reordered ends the connection unserved', async () => {
    const tamper = [
      { name: 'altered', frames: (sealed) => { const bad = sealed.sealNext(JSON.stringify({ id: 5, op: 'embed', params: {} })); bad[3] ^= 1; return [bad]; } },
      { name: 'replayed', frames: (sealed) => { const ping = sealed.sealNext(JSON.stringify({ id: 6, op: 'ping' })); return [ping, ping]; } },
      { name: 'reordered', frames: (sealed) => { const first = sealed.sealNext(JSON.stringify({ id: 7, op: 'ping' })); const second = sealed.sealNext(JSON.stringify({ id: 8, op: 'embed', params: {} })); return [second, first]; } },
      { name: 'sent as text', frames: () => [JSON.stringify({ id: 9, op: 'embed', params: {} })] },
    ];
    for (const { name, frames } of tamper) {
      await untouched(async () => {
        const client = await open(companion.url);
        const sealed = client.socket;
        const list = frames(sealed);
        for (const frame of list) sealed.ws.send(frame, { binary: typeof frame !== 'string' });
        assert.equal(await within(client.closed, WAIT_MS, `the close after a frame ${name}`), 1008, name);
        // A replayed ping is answered once, before its copy ends the connection; nothing else is.
        assert.ok(client.replies.every((reply) => reply.id === 6 && reply.ok), `${name}: ${JSON.stringify(client.replies)}`);
        await outputMatching(companion, /a frame that is not sealed with its key and counter/);
      });
    }
  });
});

// A program that took a port of the range before the companion: it answers the handshake and
// records every frame.
async function fakeCompanion(onFrame = () => {}) {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await within(new Promise((resolve) => server.once('listening', resolve)), WAIT_MS, 'the fake companion\'s start');
  const frames = [];
  server.on('connection', (socket) => socket.on('message', (data) => { frames.push(data.toString()); onFrame(socket, data); }));
  return { server, frames, url: `ws://127.0.0.1:${server.address().port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

function nodeSocket(origin) {
  return class extends WebSocket { constructor(url) { super(url, { origin }); } };
}

describe('a program between the page and the companion', () => {
  const keyStore = (() => { let kept = null; return { get: async () => kept, set: async (v) => { kept = v; }, delete: async () => { kept = null; } }; })();
  const options = { WebSocket: nodeSocket(TEST_ORIGIN), origin: TEST_ORIGIN, keyStore, timeout: 2000, onPairing: typeCode() };

  before(async () => {
    const bridge = await within(connect({ ...options, url: companion.url, pair: true }), 2 * REPLY_MS, 'the page\'s first connection (pairing)');
    bridge.close();
  });

  test('a fake companion on the port gets the proof exchange only, and connect rejects with unproven-companion', async () => {
    for (const answer of [null, (socket, data) => {
      const hello = JSON.parse(data.toString());
      if (hello.nonce) socket.send(JSON.stringify({ nonce: crypto.randomBytes(32).toString('base64'), proof: crypto.randomBytes(32).toString('base64') }));
    }]) {
      const fake = await fakeCompanion(answer ?? undefined);
      const error = await rejection(connect({ ...options, url: fake.url }), 'a connect to a fake companion');
      assert.equal(error.code, 'unproven-companion', error.message);
      assert.match(error.message, /not the paired companion/);
      assert.equal(fake.frames.length, 1, JSON.stringify(fake.frames));
      assert.deepEqual(Object.keys(JSON.parse(fake.frames[0])).sort(), ['hello', 'key', 'nonce']);
      await fake.close();
    }
  });

  test('a program on the port that answers a pairing cannot confirm the code: unproven-companion, nothing kept or sent after', async () => {
    let kept = null;
    const fresh = { get: async () => kept, set: async (value) => { kept = value; }, delete: async () => { kept = null; } };
    const fake = await fakeCompanion((socket, data) => {
      const frame = JSON.parse(data.toString());
      if (frame.pair === true) {
        socket.send(JSON.stringify({ pairing: { sid: crypto.randomBytes(16).toString('base64'), share: crypto.randomBytes(32).toString('base64') } }));
      }
      if (frame.share) socket.send(JSON.stringify({ paired: 'ab'.repeat(16), confirm: crypto.randomBytes(32).toString('base64') }));
    });
    const asked = [];
    const error = await rejection(connect({ ...options, keyStore: fresh, url: fake.url, pair: true,
      onPairing: ({ origin }) => { asked.push(origin); return '123456'; } }), 'a pairing with a program on the port');
    assert.equal(error.code, 'unproven-companion', error.message);
    assert.deepEqual(asked, [TEST_ORIGIN]);
    assert.equal(kept, null, 'the page kept a pairing with the program');
    assert.deepEqual(fake.frames.map((frame) => Object.keys(JSON.parse(frame)).sort().join(',')), ['hello,pair', 'confirm,share'],
      'what the page sent the program');
    await fake.close();
  });

  test('a relaying program sees the session work in ciphertext only; a frame it alters or replays ends it', async () => {
    for (const mischief of ['none', 'alter', 'replay']) {
      const seen = [];
      let toPage = 0;
      const relay = await fakeCompanion();
      relay.server.removeAllListeners('connection');
      relay.server.on('connection', (page) => {
        const upstream = new WebSocket(companion.url, { origin: TEST_ORIGIN });
        const early = [];
        upstream.once('open', () => { for (const [data, binary] of early.splice(0)) upstream.send(data, { binary }); });
        page.on('message', (data, binary) => {
          seen.push(Buffer.from(data));
          if (upstream.readyState === WebSocket.OPEN) upstream.send(data, { binary }); else early.push([data, binary]);
        });
        upstream.on('message', (data, binary) => {
          seen.push(Buffer.from(data));
          let frame = Buffer.from(data);
          if (binary && ++toPage === 3 && mischief === 'alter') frame[0] ^= 0x40;
          page.send(frame, { binary });
          if (binary && toPage === 3 && mischief === 'replay') page.send(frame, { binary });
        });
        page.on('close', () => upstream.close());
        upstream.on('close', () => page.close());
      });
      const bridge = await within(connect({ ...options, url: relay.url }), REPLY_MS, `the connection through the relay (${mischief})`);
      const closed = new Promise((resolve) => bridge.addEventListener('close', resolve, { once: true }));
      const outcome = await within((async () => {
        const plugin = await bridge.embed({ width: 320, height: 240 });
        const login = await plugin.LoginDeviceEx('192.0.2.10', 37777, 'admin', PASSWORD, 0).catch((error) => error);
        await plugin.GetLoginID().catch(() => {});
        return login;
      })().catch((error) => error), REPLY_MS, `a session through the relay (${mischief})`);
      const wire = Buffer.concat(seen).toString('latin1');
      assert.equal(wire.includes(PASSWORD), false, 'the password passed the relay in the clear');
      assert.equal(wire.includes('LoginDeviceEx'), false, 'a call passed the relay in the clear');
      if (mischief === 'none') {
        assert.equal(typeof outcome, 'number', String(outcome));
        bridge.close();
      } else {
        await within(closed, WAIT_MS, `the end of the session after a frame the relay ${mischief === 'alter' ? 'altered' : 'replayed'}`);
        assert.equal(bridge.closed, true);
      }
      await relay.close();
    }
  });
});

function vantorhost(...args) {
  return new Promise((resolve) => {
    execFile(path.join(root, 'cmake', 'wine-run.sh'), ['--build-dir', buildDir, path.join(buildDir, 'bin', 'vantorhost.exe'), ...args],
      { timeout: WAIT_MS }, (error, stdout) => resolve({ code: error ? error.code : 0, output: stdout.replace(/\r\n/g, '\n') }));
  });
}

describe('the operator\'s pairing commands', () => {
  test('--pairings lists a paired origin with its date, --unpair removes it, and the next connection pairs again', async () => {
    const listed = await vantorhost('--pairings');
    assert.match(listed.output, pairingLine(TEST_ORIGIN));
    assert.equal((await vantorhost('--unpair', OTHER_ORIGIN)).code, 0);
    assert.doesNotMatch((await vantorhost('--pairings')).output, pairingLine(OTHER_ORIGIN));
    assert.equal((await vantorhost('--unpair', OTHER_ORIGIN)).code, 1, 'an origin no longer paired');
    assert.equal((await vantorhost('--deny', '123456')).code, 1, 'a code no request shows');
    assert.equal((await vantorhost('--deny', '12x')).code, 2, 'a code of the wrong form');
    assert.equal((await vantorhost('--approve', '123456')).code, 2, '--approve is gone: the code typed in the page is the consent');
    const before = companion.output.length;
    const { socket, reader } = await openWire(companion.url, { origin: OTHER_ORIGIN });
    const stale = { keyId: 'ab'.repeat(16), key: crypto.randomBytes(32) };
    await assert.rejects(prove(socket, reader, OTHER_ORIGIN, stale), (error) => error.code === 'unpaired');
    await outputMatching(companion, (text) => text.slice(before).includes('refused before its proof: unpaired'));
    const again = await open(companion.url, { origin: OTHER_ORIGIN });
    assert.equal((await again.request({ op: 'ping' })).ok, true);
    await again.close();
  });
});
