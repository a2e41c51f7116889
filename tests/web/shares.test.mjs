// The companion's connections are shared: one origin, one Windows process or a flood of sockets
// that never say hello cannot keep another origin's page out.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { open, openWire, outputMatching, refusalsLogged, startCompanion, stopCompanion, TEST_ORIGIN, until, WAIT_MS, within } from './companion.mjs';
import { startRelay, stopRelay } from './peer-relay.mjs';

const PER_ORIGIN = 16;   // kMaxConnectionsPerOrigin
const PER_PROCESS = 16;  // kMaxConnectionsPerProcess
const HELLO_MS = 2000;   // kHelloMilliseconds
const FLOOD = 64;
// Under Wine one reading of the table of connections scans every process of the machine for the
// sockets' owners: 16 s were measured for one reading beside the whole suite on a loaded machine.
const NAMING_MS = 60000;
const TRIES = 40;
const port = new URL(TEST_ORIGIN).port;
const GREEDY = `http://greedy.localhost:${port}`;
const OTHER = `http://other.localhost:${port}`;

let companion;
let relay;
before(async () => {
  companion = await startCompanion([TEST_ORIGIN, GREEDY, OTHER].flatMap((origin) => ['--allow-origin', origin]));
  relay = await startRelay(companion);
});
after(async () => {
  await stopRelay(relay);
  await stopCompanion(companion);
});

const linesSince = (start, pattern) => companion.output.slice(start).split('\n').filter((line) => pattern.test(line));

// The page of TEST_ORIGIN connects, is served and leaves, TRIES times; resolves to the tries that failed.
async function pageTries() {
  const failed = [];
  for (let i = 0; i < TRIES; i++) {
    try {
      const page = await open(companion.url);
      assert.equal((await page.request({ op: 'ping' })).ok, true);
      await page.close();
    } catch (error) {
      failed.push(`try ${i + 1}: ${error.code ?? error.status ?? error.message}`);
    }
  }
  return failed;
}

// `count` proven connections asked for at once; resolves to those let in and the codes of those refused.
async function connectMany(url, count, options) {
  const outcomes = await Promise.allSettled(Array.from({ length: count }, (_, i) => open(url, options(i))));
  return {
    held: outcomes.filter((outcome) => outcome.status === 'fulfilled').map((outcome) => outcome.value),
    refused: outcomes.filter((outcome) => outcome.status === 'rejected').map((outcome) => outcome.reason.code ?? outcome.reason.message),
  };
}

// The clients still served (a connection refused once Windows named its process is closed after its proof).
async function stillServed(clients) {
  const answers = await Promise.allSettled(clients.map((client) => client.request({ op: 'ping' })));
  return answers.filter((answer) => answer.status === 'fulfilled' && answer.value.ok).length;
}

test('one origin asking for 64 connections gets 16; another origin\'s page connects in every try', async () => {
  const start = companion.output.length;
  const greedy = await connectMany(companion.url, FLOOD, () => ({ origin: GREEDY }));
  try {
    assert.equal(greedy.held.length, PER_ORIGIN);
    assert.deepEqual([...new Set(greedy.refused)], ['too-many-connections']);
    const refusals = FLOOD - PER_ORIGIN;
    const logged = () => refusalsLogged(companion.output.slice(start), '^refused a connection from 127\\.0\\.0\\.1:\\d+: its origin has', 'its origin has');
    await outputMatching(companion, () => logged() >= refusals);
    assert.equal(logged(), refusals);
    assert.match(linesSince(start, /its origin has/)[0], /^refused a connection from 127\.0\.0\.1:\d+: its origin has 16 connections open, the most one origin may have$/);
    assert.deepEqual(await pageTries(), []);
  } finally {
    await Promise.all(greedy.held.map((client) => client.close()));
  }
});

test('one Windows program gets 16 connections, whichever origins it names', async () => {
  const origins = [GREEDY, OTHER];  // not the page's: they may all be of one origin
  // Paired first, so that each connection below stands alone (one refused pairing would fail all
  // that wait for it): these two are closed before the program's connections are counted.
  const warmStart = companion.output.length;
  for (const origin of origins) await (await open(relay.url, { origin, headers: relay.headers })).close();
  await outputMatching(companion, () => linesSince(warmStart, /^connection \d+ closed$/).length >= origins.length);
  const start = companion.output.length;
  const through = await connectMany(relay.url, 2 * PER_PROCESS, (i) => ({ origin: origins[i % 2], headers: relay.headers }));
  try {
    // Windows names the process before the proof (refused with too-many-connections) or after it
    // (the connection is closed then), as its table is read.
    const logged = () => refusalsLogged(companion.output.slice(start), '^refused a connection from 127\\.0\\.0\\.1:\\d+: its process has', 'its process has');
    await outputMatching(companion, () => logged() >= PER_PROCESS, NAMING_MS);
    assert.match(linesSince(start, /its process has/)[0],
      /^refused a connection from 127\.0\.0\.1:\d+: its process has 16 connections open, the most one process may have$/);
    await until(async () => (await stillServed(through.held)) === PER_PROCESS, NAMING_MS,
      async () => `${await stillServed(through.held)} of the program's connections served, not ${PER_PROCESS} (refused: ${through.refused.join(', ')})`);
    assert.equal(logged(), PER_PROCESS);
    assert.deepEqual(await pageTries(), []);
  } finally {
    await Promise.all(through.held.map((client) => client.close()));
  }
});

// Sockets that never say hello, each opened again as soon as the companion closed it: `upgrade`
// sends a WebSocket handshake first. Resolves `stop()` to how many were opened.
function cycleSockets(targetPort, count, { upgrade, hostPort }) {
  let stopping = false;
  let opened = 0;
  const live = new Set();
  const openOne = () => {
    if (stopping) return;
    const socket = net.connect(targetPort, '127.0.0.1');
    opened++;
    live.add(socket);
    socket.on('error', () => {});
    socket.resume();  // the companion's answer is read, or its close would not be seen
    if (upgrade) {
      socket.once('connect', () => socket.write([
        'GET / HTTP/1.1', `Host: 127.0.0.1:${hostPort}`, `Origin: ${GREEDY}`, 'Upgrade: websocket', 'Connection: Upgrade',
        'Sec-WebSocket-Version: 13', 'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==', '', ''].join('\r\n')));
    }
    socket.once('close', () => {
      live.delete(socket);
      setTimeout(openOne, 5);
    });
  };
  for (let i = 0; i < count; i++) openOne();
  return {
    opened: () => opened,
    stop() {
      stopping = true;
      for (const socket of live) socket.destroy();
      return opened;
    },
  };
}

describe('64 sockets that never say hello, cycled: a page still connects in every try', () => {
  const floods = [
    { name: 'silent sockets from Node (no owner Windows names)', through: 'companion', upgrade: false, closedBy: /no hello within 2000 ms of its accept/ },
    { name: 'WebSocket handshakes without a hello from Node', through: 'companion', upgrade: true, closedBy: /no hello within 2000 ms of its accept/ },
    // Its process is asked for after a WebSocket handshake only: the budget and the deadline hold it.
    { name: 'silent sockets from one Windows program', through: 'relay', upgrade: false, closedBy: /no hello within 2000 ms of its accept/ },
  ];
  for (const flood of floods) {
    test(flood.name, async () => {
      const start = companion.output.length;
      const target = flood.through === 'relay' ? relay.port : companion.port;
      const cycler = cycleSockets(target, FLOOD, { upgrade: flood.upgrade, hostPort: companion.port });
      try {
        // The flood is at full strength: the companion closed some, and they were opened again.
        await outputMatching(companion, () => linesSince(start, flood.closedBy).length > 0, WAIT_MS + HELLO_MS);
        await until(() => cycler.opened() > FLOOD, WAIT_MS, 'sockets opened again after the companion closed them');
        assert.deepEqual(await pageTries(), []);
      } finally {
        cycler.stop();
      }
      assert.match(linesSince(start, flood.closedBy)[0], /^(closed|refused) a connection from 127\.0\.0\.1:\d+: /);
    });
  }
});

test('a socket that has not said hello 2 s after its accept is closed, whether or not it did its WebSocket handshake', async () => {
  const start = companion.output.length;
  const silent = net.connect(companion.port, '127.0.0.1');
  silent.on('error', () => {});
  const silentClosed = new Promise((resolve) => silent.once('close', resolve));
  await within(new Promise((resolve) => silent.once('connect', resolve)), WAIT_MS, 'the silent socket connected');
  const { socket } = await openWire(companion.url, { origin: GREEDY });
  const upgradedClosed = new Promise((resolve) => socket.once('close', resolve));
  const ports = [silent.localPort, socket._socket.localPort];
  await within(Promise.all([silentClosed, upgradedClosed]), WAIT_MS, 'the two sockets closed');
  // The library's own handshake timeout (5 s) and the proof's deadline (10 s) come later, with other lines.
  // The first of a second's closings names its peer's port; the rest are counted into one line.
  await outputMatching(companion, () => refusalsLogged(companion.output.slice(start), 'no hello within 2000 ms of its accept$', 'no hello in time') >= ports.length);
  assert.equal(linesSince(start, /proof-timeout/).length, 0);
});
