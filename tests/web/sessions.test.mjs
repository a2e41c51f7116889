// Two Windows sessions on one machine: two companions, each in a Wine prefix of its own (its own
// user profile, so its own pairings, and its own desktop), on one port range. Which session a peer
// belongs to is simulated by its address (session-companion.exe): 127.0.0.1 is the first session's,
// 127.0.0.2 the second's, and Windows names no owner for 127.0.0.3.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import WebSocket from 'ws';
import { connect } from '../../web/vantorplug-client.js';
import { buildDir, freeRange, open, openWire, outputMatching, pairingCode, pairingLine, refusalsLogged, rejection, REPLY_MS, root, startCompanion, stopCompanion, TEST_ORIGIN, typeCode, until, waitingRequests, WAIT_MS, within } from './companion.mjs';
import { pair, prove } from './sealed-socket.mjs';

const ASKING_ORIGIN = 'http://127.0.0.1:3';  // allowed, not pre-approved: the operator is asked
const RANGE_SIZE = 4;
const BALANCED = /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/;
const SESSION_ONE = '127.0.0.1';
const SESSION_TWO = '127.0.0.2';
const NO_OWNER = '127.0.0.3';

const sessions = [];  // [{ companion, prefix }], the first session's first
let ports;
before(async () => {
  ports = await freeRange(RANGE_SIZE);
  // One after the other: the first session's companion takes the range's first port.
  for (const { prefix, peers } of [
    { prefix: 'session-a', peers: [`${SESSION_TWO}=other`, `${NO_OWNER}=unknown`] },
    { prefix: 'session-b', peers: [`${SESSION_ONE}=other`, `${NO_OWNER}=unknown`] },
  ]) {
    const companion = await startCompanion(['--ports', `${ports[0]}-${ports[1]}`, '--allow-origin', TEST_ORIGIN,
      '--allow-origin', ASKING_ORIGIN, '--approved-origin', TEST_ORIGIN, ...peers.flatMap((rule) => ['--peer-session', rule])],
    { program: 'session-companion.exe', prefix, approve: false });
    sessions.push({ prefix, companion });
  }
  // The prefixes stay from run to run: what an earlier run paired is forgotten.
  for (const { prefix } of sessions) {
    for (const origin of [TEST_ORIGIN, ASKING_ORIGIN]) await vantorhost(prefix, '--unpair', origin);
  }
});
after(async () => {
  for (const { companion } of sessions) assert.match(await stopCompanion(companion), BALANCED);
});

const session = (number) => sessions[number - 1];

// `vantorhost.exe` in a session's prefix, as its operator runs it from a terminal there.
function vantorhost(prefix, ...args) {
  return new Promise((resolve) => {
    execFile(path.join(root, 'cmake', 'wine-run.sh'), ['--build-dir', buildDir, '--prefix', prefix, path.join(buildDir, 'bin', 'vantorhost.exe'), ...args],
      { timeout: WAIT_MS }, (error, stdout) => resolve({ code: error ? error.code : 0, output: stdout.replace(/\r\n/g, '\n') }));
  });
}

// A browser profile of a page of `origin` in the session of `address`: the pairing kept in memory,
// and every frame each of its sockets sends, by port.
function browserProfile(address, origin = TEST_ORIGIN) {
  let kept = null;
  const sent = new Map();  // port -> frames sent on the latest socket to it
  class PageSocket extends WebSocket {
    constructor(url) {
      super(url, { origin, localAddress: address });
      const frames = [];
      sent.set(Number(new URL(url).port), frames);
      const send = this.send.bind(this);
      this.send = (data, ...rest) => { frames.push(typeof data === 'string' ? data : Buffer.from(data)); send(data, ...rest); };
    }
  }
  const keyStore = { get: async () => kept, set: async (value) => { kept = value; }, delete: async () => { kept = null; } };
  return {
    keyStore,
    sent,
    // Each companion answers a handshake only once Windows has named the peer's session, which takes
    // seconds on a loaded machine: the page waits for each as long as a test waits for anything.
    connect: (options) => within(connect({ WebSocket: PageSocket, origin, keyStore, timeout: WAIT_MS, onPairing: codeShownByEither, ...options }), 3 * WAIT_MS,
      `a connection of a page from ${address} (${JSON.stringify(options)})`),
  };
}

// The code a companion of either session shows for a request of `origin`, as its operator would read
// it: the page's user types what the companion it pairs with shows.
function codeShownByEither({ origin }) {
  return until(async () => {
    for (const { prefix } of sessions) {
      const shown = (await waitingRequests({ prefix })).find((request) => request.origin === origin);
      if (shown) return shown.code;
    }
    return null;
  }, WAIT_MS, `a pairing request of ${origin} at either session's companion`, 50);
}

// The companion (1 or 2) at which the page of the connection made since `marks` was proven: its log
// says so (the other's says nothing of it).
async function provenAt(since, own, what) {
  const proven = (i) => (sessions[i].companion.output.slice(since[i]).match(/proven: the page of/g) ?? []).length;
  await until(() => proven(own - 1) === 1, WAIT_MS, `${what}: proven at the companion of session ${own}`);
  assert.equal(proven(2 - own), 0, `${what}: proven at the companion of the other session`);
}
const marks = () => sessions.map(({ companion }) => companion.output.length);

describe('two companions on one port range, each page with its own', () => {
  test('the companions took two ports of the range, and each pairing store is its own', async () => {
    const [one, two] = sessions.map(({ companion }) => companion.port);
    assert.ok(one >= ports[0] && two <= ports[1] && one < two, `ports ${one} and ${two} in ${ports.join('-')}`);
    const page = browserProfile(SESSION_ONE);
    const since = marks();
    (await page.connect({ url: session(1).companion.url, pair: true })).close();
    await provenAt(since, 1, 'the pairing');
    const [listedOne, listedTwo] = await Promise.all([vantorhost(session(1).prefix, '--pairings'), vantorhost(session(2).prefix, '--pairings')]);
    const listed = pairingLine(TEST_ORIGIN);
    assert.match(listedOne.output, listed);
    assert.doesNotMatch(listedTwo.output, listed, 'a pairing made with one companion is in the other\'s store');
  });

  test('a first connect pairs with its own session\'s companion; later ones keep the companion that proves the page\'s key', async () => {
    const cases = [
      // The first session's page stops at the first port.
      { name: 'the first session\'s page', address: SESSION_ONE, own: 1 },
      // The first companion refuses the second session's page (other-session) before anything else: it pairs with the second.
      { name: 'the second session\'s page', address: SESSION_TWO, own: 2 },
    ];
    for (const { name, address, own } of cases) {
      const page = browserProfile(address);
      for (const round of ['pairing', 'proof']) {
        const since = marks();
        const bridge = await page.connect({ ports, pair: round === 'pairing' });
        assert.equal((await within(bridge.ping(), WAIT_MS, `${name}: a ping (${round})`)), undefined);
        bridge.close();
        await provenAt(since, own, `${name} (${round})`);
      }
      assert.ok(await page.keyStore.get(), `${name} keeps its pairing`);
    }
  });

  test('a companion that cannot tell the page\'s session fails its proof, is closed with nothing sent, and the next one is kept', async () => {
    const page = browserProfile(NO_OWNER);
    const paired = marks();
    (await page.connect({ url: session(2).companion.url, pair: true })).close();
    await provenAt(paired, 2, 'the pairing');
    const [first, second] = sessions.map(({ companion }) => companion.port);
    const start = marks();
    for (let round = 0; round < 2; round++) {
      const since = marks();
      const bridge = await page.connect({ ports });
      const plugin = await within(bridge.embed({ width: 320, height: 240 }), WAIT_MS, 'an embed at the kept companion');
      await within(plugin.destroy(), WAIT_MS, 'the destroy');
      bridge.close();
      await provenAt(since, 2, `round ${round}`);
      const toFirst = page.sent.get(first);
      assert.equal(toFirst.length, 1, `frames sent to the first companion: ${toFirst.map(String).join(' | ')}`);
      assert.deepEqual(Object.keys(JSON.parse(toFirst[0])).sort(), ['hello', 'key', 'nonce']);
      assert.ok(page.sent.get(second).length > 3, 'the session went on at the second companion');
      await outputMatching(session(1).companion, (text) => refusalsLogged(text.slice(start[0]), 'refused before its proof: unpaired', String.raw`before their proof \(unpaired\)`) >= round + 1);
    }
  });
});

describe('the peer\'s session, asked before any dialog', () => {
  test('a peer of another session is refused with other-session, and the operator is never asked', async () => {
    const { companion } = session(1);
    const start = companion.output.length;
    for (const [index, origin] of [ASKING_ORIGIN, TEST_ORIGIN].entries()) {
      const since = companion.output.length;
      const { socket, reader } = await openWire(companion.url, { origin, localAddress: SESSION_TWO });
      const error = await rejection(within(pair(socket, reader, origin), REPLY_MS, 'a pairing from another session'), 'a pairing from another session');
      assert.equal(error.code ?? error.message, 'other-session', `${origin}: ${error.message}`);
      socket.terminate();
      const logged = (await outputMatching(companion, (text) => refusalsLogged(text.slice(start), 'refused before its proof: other-session', String.raw`before their proof \(other-session\)`) >= index + 1)).slice(since);
      assert.doesNotMatch(logged, /asks to pair|pairs .* without a dialog|is paired/, `${origin}: the pairing went on`);
    }
    // Through the client: the page skips that companion and asks the next one's operator. The
    // companion answers a pairing hello only once Windows named the peer's session, so the page
    // sent that one frame to the other session's companion and nothing after it.
    const other = session(2);
    const page = browserProfile(SESSION_TWO, ASKING_ORIGIN);
    const since = [companion.output.length, other.companion.output.length];
    let code;
    const pending = page.connect({ ports, pair: true, onPairing: async ({ origin, signal }) => {
      code = await pairingCode(origin, { prefix: other.prefix });
      await new Promise((resolve) => signal.addEventListener('abort', resolve, { once: true }));
      return null;
    } }).then(() => assert.fail('the denied page connected'), (error) => error);
    // Both companions ask Windows for the peer's session first: one after the other.
    await outputMatching(other.companion, (text) => text.slice(since[1]).includes('asks to pair'), 2 * WAIT_MS);
    await until(() => code, WAIT_MS, 'the code shown by the second session\'s companion');
    assert.equal((await vantorhost(other.prefix, '--deny', code)).code, 0, 'the second session\'s operator has the request');
    assert.equal((await pending).code, 'pairing-denied');
    assert.doesNotMatch(companion.output.slice(since[0]), /asks to pair/, 'the first session\'s operator was asked');
    const toOther = page.sent.get(companion.port).map((frame) => Object.keys(JSON.parse(frame)).sort().join(','));
    assert.deepEqual(toOther, ['hello,pair'], 'more than the pairing hello went to the other session\'s companion');
  });

  test('a peer whose owner Windows does not name goes on to the dialog, and the log says so', async () => {
    const { companion, prefix } = session(1);
    const since = companion.output.length;
    const { socket, reader } = await openWire(companion.url, { origin: ASKING_ORIGIN, localAddress: NO_OWNER });
    const paired = within(pair(socket, reader, ASKING_ORIGIN, { typeCode: typeCode({ prefix }) }), REPLY_MS, 'a pairing of a peer without a named owner');
    const logged = (await outputMatching(companion, (text) => text.slice(since).includes('asks to pair'))).slice(since);
    assert.match(logged, /Windows names no owner of the peer's socket, so its session is not known; the operator is asked all the same/);
    const pairing = await paired;
    assert.match(pairing.code, /^\d{6}$/);
    socket.close();
    // Proven afterwards, as any page of this session.
    const again = await openWire(companion.url, { origin: ASKING_ORIGIN, localAddress: NO_OWNER });
    await within(prove(again.socket, again.reader, ASKING_ORIGIN, pairing), REPLY_MS, 'the proof after the pairing');
    again.socket.close();
    assert.equal((await vantorhost(prefix, '--unpair', ASKING_ORIGIN)).code, 0);
  });
});

test('--unpair closes the open pages of its own session\'s companion only', async () => {
  const page = await open(session(1).companion.url);
  assert.doesNotMatch((await vantorhost(session(2).prefix, '--unpair', TEST_ORIGIN)).output, /closed/);
  assert.equal((await page.request({ op: 'ping' })).ok, true, 'another session\'s --unpair closed the page');
  const here = await vantorhost(session(1).prefix, '--unpair', TEST_ORIGIN);
  assert.match(here.output, /1 open page of it was closed/);
  assert.equal(await within(page.closed, WAIT_MS, 'the page\'s close'), 1008);
});
