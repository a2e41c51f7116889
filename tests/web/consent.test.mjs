// Pairing with the operator's consent, end to end through the page client: the bridge tells the
// page the code while the operator is asked, `vantorhost --approve CODE` / `--deny CODE` answer
// from a terminal, an origin's requests wait their turn (two at most), nobody's answer ends it after the consent time; and
// a connection that does not finish its handshake is refused after the proof's deadline.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import WebSocket from 'ws';
import { connect } from '../../web/vantorplug-client.js';
import { buildDir, openWire, outputMatching, rejection, root, startCompanion, stopCompanion, TEST_ORIGIN, WAIT_MS, within } from './companion.mjs';
import { pair } from './sealed-socket.mjs';

const ASKING_ORIGIN = 'http://127.0.0.1:3';
const PROOF_SECONDS = 10;
const BALANCED = /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/;

let companion;  // asks the operator for ASKING_ORIGIN; TEST_ORIGIN is pre-approved
let hurried;    // --consent-timeout 1
before(async () => {
  [companion, hurried] = await Promise.all([
    startCompanion(['--allow-origin', TEST_ORIGIN, '--allow-origin', ASKING_ORIGIN, '--approved-origin', TEST_ORIGIN], { approve: false }),
    startCompanion(['--allow-origin', ASKING_ORIGIN, '--consent-timeout', '1'], { approve: false }),
  ]);
});
after(async () => {
  for (const running of [companion, hurried]) assert.match(await stopCompanion(running), BALANCED);
});

function vantorhost(...args) {
  return new Promise((resolve) => {
    execFile(path.join(root, 'cmake', 'wine-run.sh'), ['--build-dir', buildDir, path.join(buildDir, 'bin', 'vantorhost.exe'), ...args],
      { timeout: WAIT_MS }, (error, stdout) => resolve({ code: error ? error.code : 0, output: stdout.replace(/\r\n/g, '\n') }));
  });
}

// A browser profile of its own: the page's socket sends the origin, its pairing is kept in memory.
// Resolves once the companion shows the operator a request (after the page has its code, and after
// Windows named the page's session).
function operatorAsked(running, since, count = 1) {
  return outputMatching(running, (text) => (text.slice(since).match(/asks to pair .*: the operator is asked/g) ?? []).length >= count);
}

function page(url, origin = ASKING_ORIGIN) {
  class PageSocket extends WebSocket {
    constructor(address) { super(address, { origin }); }
  }
  let kept = null;
  const keyStore = { get: async () => kept, set: async (value) => { kept = value; }, delete: async () => { kept = null; } };
  const called = [];
  const pending = connect({ url, WebSocket: PageSocket, origin, keyStore, onPairing: (info) => called.push(info) });
  const asked = within(new Promise((resolve) => pending.bridge.addEventListener('pairing', resolve, { once: true })),
    WAIT_MS, 'the bridge\'s pairing event');
  return { pending, asked, called, keyStore };
}

describe('pairing with the operator\'s consent', () => {
  test('the bridge emits pairing with the origin and code; --approve CODE lets it connect; the code is not logged', async () => {
    const before = companion.output.length;
    const { pending, asked, called, keyStore } = page(companion.url);
    const event = await asked;
    assert.equal(event.origin, ASKING_ORIGIN);
    assert.match(event.code, /^\d{6}$/);
    assert.deepEqual(called, [{ origin: ASKING_ORIGIN, code: event.code }], 'the onPairing callback');
    assert.match(await operatorAsked(companion, before), new RegExp(`asks to pair ${ASKING_ORIGIN.replace(/\./g, '\\.')}: the operator is asked \\(at most 60 s\\)`));
    const wrong = String((Number(event.code) + 1) % 1000000).padStart(6, '0');
    assert.equal((await vantorhost('--approve', wrong)).code, 1, 'a code that no request shows');
    assert.equal((await vantorhost('--approve', event.code)).code, 0);
    const bridge = await within(pending, WAIT_MS, 'the connection once approved');
    await within(bridge.ping(), WAIT_MS, 'a ping once approved');
    bridge.close();
    assert.ok(await keyStore.get(), 'the page keeps its pairing');
    const logged = (await outputMatching(companion, (text) => text.slice(before).includes(`${ASKING_ORIGIN} is paired`))).slice(before);
    assert.doesNotMatch(logged, /dialog was answered/, 'the dialog closed by the command line is not an answer of its own');
    assert.equal(logged.includes(event.code), false, 'the code is in the log');
    assert.equal((await vantorhost('--unpair', ASKING_ORIGIN)).code, 0);
  });

  test('--deny CODE refuses the page with pairing-denied; a second request of the origin waits its turn, a third gets busy', async () => {
    const since = companion.output.length;
    const first = page(companion.url);
    const { code } = await first.asked;
    await operatorAsked(companion, since);
    const second = page(companion.url);
    const secondCode = (await second.asked).code;
    await operatorAsked(companion, since, 2);
    const third = page(companion.url);
    const busy = await rejection(third.pending, 'a third pairing request while two wait', WAIT_MS);
    assert.equal(busy.code, 'busy', busy.message);
    assert.match(busy.message, /2 pairing requests of this origin already wait/);
    assert.equal((await vantorhost('--deny', secondCode)).code, 1, 'the second request is not shown before the first ended');
    const refused = rejection(first.pending, 'the denied pairing', WAIT_MS);
    assert.equal((await vantorhost('--deny', code)).code, 0);
    const denied = await refused;
    assert.equal(denied.code, 'pairing-denied', denied.message);
    assert.match(denied.message, /did not allow this page/);
    assert.equal(await first.keyStore.get(), null, 'a denied page keeps no pairing');
    // Its turn comes once the first ended.
    const secondRefused = rejection(second.pending, 'the second, denied', WAIT_MS);
    assert.equal((await vantorhost('--deny', secondCode)).code, 0);
    assert.equal((await secondRefused).code, 'pairing-denied');
  });

  test('a request nobody answers within the consent time is refused with pairing-timeout', async () => {
    const before = hurried.output.length;
    const { pending, asked } = page(hurried.url);
    await asked;
    const timedOut = await rejection(pending, 'the unanswered pairing', WAIT_MS);
    assert.equal(timedOut.code, 'pairing-timeout', timedOut.message);
    await outputMatching(hurried, (text) => text.slice(before).includes('refused before its proof: pairing-timeout'));
    assert.match(hurried.output, /a pairing request waits at most 1 s for the operator/);
  });
});

describe('the handshake has a deadline', () => {
  const cases = [
    { name: 'a connection that sends nothing', run: async () => {} },
    { name: 'a connection that pairs and then sends no proof', run: async (socket, reader) => { await pair(socket, reader, TEST_ORIGIN); } },
  ];
  test(`a connection that has not proven itself ${PROOF_SECONDS} s after its handshake is refused with proof-timeout`, async () => {
    await Promise.all(cases.map(async ({ name, run }) => {
      const { socket, reader } = await openWire(companion.url);
      const closed = new Promise((resolve) => socket.once('close', resolve));
      const started = Date.now();
      await run(socket, reader);
      const frame = await within(reader.next(), (PROOF_SECONDS + 10) * 1000, `the refusal of ${name}`);
      assert.equal(frame.error?.code, 'proof-timeout', `${name}: ${JSON.stringify(frame)}`);
      assert.ok(Date.now() - started >= (PROOF_SECONDS - 1) * 1000, `${name} was refused after ${Date.now() - started} ms`);
      assert.equal(await within(closed, WAIT_MS, `the close of ${name}`), 1008, name);
    }));
  });
});
