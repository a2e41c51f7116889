// Pairing with the operator's consent, end to end through the page client: the page's user types
// the code the companion shows (read here with `vantorhost --pairing-code`, as from a terminal); a
// wrong code is refused and nothing is kept, no code cancels, `--deny CODE` refuses, an origin's
// requests wait their turn (two at most), an untyped code ends after the consent time; and a connection that does not
// finish its handshake is refused after the proof's deadline.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import WebSocket from 'ws';
import { connect } from '../../web/vantorplug-client.js';
import { buildDir, openWire, outputMatching, pairingCode, pairingLine, rejection, root, startCompanion, stopCompanion, TEST_ORIGIN, typeCode, until, waitingRequests, WAIT_MS, within } from './companion.mjs';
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

// Resolves once the companion shows the operator a request (after Windows named the page's session).
function operatorAsked(running, since, count = 1) {
  return outputMatching(running, (text) => (text.slice(since).match(/asks to pair .*: the operator is shown its code/g) ?? []).length >= count);
}

// Until the companion ends the request (its `signal` aborts): then no code.
const untilEnded = ({ signal }) => new Promise((resolve) => signal.addEventListener('abort', () => resolve(null), { once: true }));

// A browser profile of its own: the page's socket sends the origin, its pairing is kept in memory;
// `type({ origin, signal })` is its user at the prompt.
function page(url, type = untilEnded, origin = ASKING_ORIGIN) {
  class PageSocket extends WebSocket {
    constructor(address) { super(address, { origin }); }
  }
  let kept = null;
  const keyStore = { get: async () => kept, set: async (value) => { kept = value; }, delete: async () => { kept = null; } };
  const called = [];
  const pending = connect({ url, WebSocket: PageSocket, origin, keyStore, pair: true, onPairing: (info) => { called.push(info); return type(info); } });
  const asked = within(new Promise((resolve) => pending.bridge.addEventListener('pairing', resolve, { once: true })),
    WAIT_MS, 'the bridge\'s pairing event');
  asked.catch(() => {});  // a page refused before its pairing (busy) never gets the event; one that waits for it fails
  return { pending, asked, called, keyStore };
}

const otherCode = (code) => String((Number(code) + 1) % 1000000).padStart(6, '0');

describe('pairing with the operator\'s consent', () => {
  test('a wrong code is refused with wrong-code and kept nowhere; the right one pairs and proves; no code cancels', async () => {
    await vantorhost('--unpair', ASKING_ORIGIN);  // a run stopped halfway may have left one
    const before = companion.output.length;
    const wrong = page(companion.url, async ({ origin }) => otherCode(await pairingCode(origin)));
    const event = await wrong.asked;
    assert.equal(event.origin, ASKING_ORIGIN);
    const refused = await rejection(wrong.pending, 'a pairing with a wrong code', WAIT_MS);
    assert.equal(refused.code, 'wrong-code', refused.message);
    assert.equal(wrong.called.length, 1);
    assert.equal(wrong.called[0].origin, ASKING_ORIGIN);
    assert.equal(await wrong.keyStore.get(), null, 'a page refused keeps no pairing');
    await outputMatching(companion, (text) => text.slice(before).includes('refused before its proof: wrong-code'));
    assert.doesNotMatch((await vantorhost('--pairings')).output, pairingLine(ASKING_ORIGIN), 'a wrong code stored a pairing');
    await until(async () => (await waitingRequests()).every((request) => request.origin !== ASKING_ORIGIN), WAIT_MS,
      'the end of the refused request');

    let typed;
    const right = page(companion.url, async ({ origin }) => { typed = await pairingCode(origin); return typed; });
    const bridge = await within(right.pending, WAIT_MS, 'the connection with the right code');
    await within(bridge.ping(), WAIT_MS, 'a ping once paired');
    bridge.close();
    assert.ok(await right.keyStore.get(), 'the page keeps its pairing');
    const logged = (await outputMatching(companion, (text) => text.slice(before).includes(`proven: the page of ${ASKING_ORIGIN} holds`))).slice(before);
    assert.match(logged, /connection \d+: http:\/\/127\.0\.0\.1:3 is paired\n/);
    assert.equal(logged.includes(typed), false, 'the code is in the log');
    assert.equal((await vantorhost('--unpair', ASKING_ORIGIN)).code, 0);

    const since = companion.output.length;
    const cancelled = page(companion.url, async ({ origin }) => { await pairingCode(origin); return null; });
    const nothing = await rejection(cancelled.pending, 'a pairing without a code', WAIT_MS);
    assert.equal(nothing.code, 'pairing-cancelled', nothing.message);
    await until(async () => (await waitingRequests()).every((request) => request.origin !== ASKING_ORIGIN), WAIT_MS,
      'the end of the cancelled request');
    assert.doesNotMatch(companion.output.slice(since), /is paired/);
  });

  test('--deny CODE refuses the page with pairing-denied; a second request of the origin waits its turn, a third gets busy', async () => {
    const since = companion.output.length;
    const first = page(companion.url);
    await first.asked;
    await operatorAsked(companion, since);
    const code = await pairingCode(ASKING_ORIGIN);
    const second = page(companion.url);
    await second.asked;  // waiting its turn, its page is asked for the code already
    await operatorAsked(companion, since, 2);
    const listed = (await waitingRequests()).filter((request) => request.origin === ASKING_ORIGIN);
    assert.deepEqual(listed.map((request) => request.code), [code], '--pairing-code lists the shown request alone');
    assert.ok(listed[0].secondsLeft > 0 && listed[0].secondsLeft <= 60, `${listed[0].secondsLeft} s left`);
    const third = page(companion.url);
    const busy = await rejection(third.pending, 'a third pairing request while two wait', WAIT_MS);
    assert.equal(busy.code, 'busy', busy.message);
    assert.match(busy.message, /2 pairing requests of this origin already wait/);
    const refused = rejection(first.pending, 'the denied pairing', WAIT_MS);
    assert.equal((await vantorhost('--deny', code)).code, 0);
    const denied = await refused;
    assert.equal(denied.code, 'pairing-denied', denied.message);
    assert.match(denied.message, /did not allow this page/);
    assert.equal(await first.keyStore.get(), null, 'a denied page keeps no pairing');
    // The second's turn comes once the first ended, with a code of its own.
    const secondCode = await pairingCode(ASKING_ORIGIN);
    assert.notEqual(secondCode, code, 'a new request has a new code');
    const secondRefused = rejection(second.pending, 'the second, denied', WAIT_MS);
    assert.equal((await vantorhost('--deny', secondCode)).code, 0);
    assert.equal((await secondRefused).code, 'pairing-denied');
  });

  test('a code nobody types within the consent time is refused with pairing-timeout, and the prompt is told', async () => {
    const before = hurried.output.length;
    let ended = false;
    const { pending, asked } = page(hurried.url, async (info) => { await untilEnded(info); ended = true; return null; });
    await asked;
    const timedOut = await rejection(pending, 'the unanswered pairing', WAIT_MS);
    assert.equal(timedOut.code, 'pairing-timeout', timedOut.message);
    await until(() => ended, WAIT_MS, 'the prompt\'s signal');
    await outputMatching(hurried, (text) => text.slice(before).includes('refused before its proof: pairing-timeout'));
    assert.match(hurried.output, /a pairing request waits at most 1 s for the operator/);
  });
});

describe('the handshake has a deadline', () => {
  // One that sends nothing at all is closed 2 s after its accept, before this deadline (shares.test.mjs).
  const cases = [
    { name: 'a connection that pairs and then sends no proof', run: async (socket, reader) => { await pair(socket, reader, TEST_ORIGIN, { typeCode: typeCode() }); } },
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
