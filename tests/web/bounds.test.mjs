// The companion's network side is bounded against every page: only RFC 6455 handshakes, a cap on
// connections, on the unwritten bytes of each connection and of all of them, and pages take turns.
// Small sizes; the full-size attacks are tests/web/attacks.mjs (tools/stress.sh attacks).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { open, outputMatching, refusalsLogged, residentKilobytes, startCompanion, stopCompanion, TEST_ORIGIN, until, WAIT_MS } from './companion.mjs';
import { floodPings, HANDSHAKES, HIXIE, HIXIE_FRAME_START, nonReader, rawHandshake, sendEndlessly, servedDuring } from './attackers.mjs';

const MAX_CONNECTIONS = 64;  // kMaxConnections
const PER_ORIGIN = 16;       // kMaxConnectionsPerOrigin
// Origins enough to pass the cap of all connections before any origin's share.
const ORIGINS = [TEST_ORIGIN, ...[1, 2, 3, 4].map((n) => `http://bounds${n}.localhost:${new URL(TEST_ORIGIN).port}`)];
// A flood goes on until the bound is reached, which takes bytes, not time: 1.5 to 3.5 s here alone,
// up to 15 s under heap checking beside the whole suite. Past this the companion has let a page
// hold more than its bound (two such floods still end within the file's 300 s).
const FLOOD_DEADLINE_MS = 90000;
// Wine's heap checking keeps freed blocks to catch late writes: the process grows by design there.
const heapChecking = /heap/.test(process.env.VANTOR_WINEDEBUG ?? '');

let companion;
let page;  // a well-behaved page, open through every case
before(async () => {
  companion = await startCompanion(ORIGINS.flatMap((origin) => ['--allow-origin', origin]));
  page = await open(companion.url);
});
after(async () => {
  await page.close();
  const output = await stopCompanion(companion);
  assert.match(output, /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/);
});

function linesSince(start, pattern) {
  return companion.output.slice(start).split('\n').filter((line) => pattern.test(line));
}

// The page is answered throughout `during` (`throughout`: also before it ended, for attacks that
// last until the companion has acted), and the companion is still up after it.
async function served(during, { throughout = false } = {}) {
  const stats = await servedDuring(page, during);
  assert.equal(stats.answered, stats.asked, `the well-behaved page went unanswered (${JSON.stringify(stats)})`);
  assert.ok(stats.answered > 0, 'the well-behaved page asked nothing');
  if (throughout) assert.ok(stats.answeredDuring > 0, `the well-behaved page waited for the attack's end (${JSON.stringify(stats)})`);
  assert.equal(companion.exited, null, 'the companion ended');
  return stats.result;
}

describe('handshakes other than RFC 6455 get 426 before any frame is read', () => {
  for (const handshake of HANDSHAKES.filter((entry) => entry.status === 426)) {
    test(handshake.name, async () => {
      const start = companion.output.length;
      const answer = await served(() => rawHandshake(companion.port, handshake, { then: HIXIE_FRAME_START }));
      assert.equal(answer.status, 426);
      assert.equal(answer.headers['sec-websocket-version'], '13');
      // Whatever follows is not read: the companion has closed the connection.
      const endless = await sendEndlessly(answer, { limit: 64 << 20, ms: WAIT_MS });
      assert.equal(endless.closed, true, `the connection stayed open for ${endless.written} bytes`);
      const logged = await outputMatching(companion, (text) => linesSince(start, /\(426\)/).length > 0);
      assert.match(logged.slice(start), /refused a connection from 127\.0\.0\.1:\d+: not a WebSocket handshake of version 13 \(426\)|refused 1 connection from 127\.0\.0\.1 in the last second: not a WebSocket handshake of version 13 \(426\)/);
      assert.doesNotMatch(logged.slice(start), /Key1|46546xW/, 'the log shows what the peer sent');
    });
  }

  test('the same request with version 13 is accepted (the raw requests are well formed)', async () => {
    const answer = await rawHandshake(companion.port, HANDSHAKES.find((entry) => entry.status === 101));
    assert.equal(answer.status, 101);
    answer.socket.destroy();
  });

  test('a hixie-76 handshake with an endless frame right behind it: closed, and the companion does not grow', async () => {
    const before = residentKilobytes(companion);
    const endless = await served(async () => {
      const answer = await rawHandshake(companion.port, HIXIE, { then: HIXIE_FRAME_START });
      return sendEndlessly(answer, { limit: 64 << 20, ms: WAIT_MS });
    });
    assert.equal(endless.closed, true, `the connection stayed open for ${endless.written} bytes`);
    const growth = residentKilobytes(companion) - before;
    if (!heapChecking) assert.ok(growth < 8192, `the companion grew by ${growth} kB while ${endless.written} bytes were sent`);
  });
});

// Floods `readers` with pings until the companion has dropped every one, the well-behaved page
// answered meanwhile.
async function floodUntilDropped(t, readers) {
  const started = Date.now();
  const sent = await served(() => floodPings(readers, { ms: FLOOD_DEADLINE_MS }), { throughout: true });
  t.diagnostic(`${sent} pings in ${Date.now() - started} ms`);
  assert.ok(readers.every((client) => client.dropped), `a page that does not read is still connected after ${sent} pings`);
}

describe('unwritten bytes', () => {
  test('pages that do not read are dropped at their bound, one log line each; the others go on', async (t) => {
    const start = companion.output.length;
    const before = residentKilobytes(companion);
    const readers = [await nonReader(companion.url), await nonReader(companion.url)];
    await floodUntilDropped(t, readers);
    const notReading = (text) => refusalsLogged(text, String.raw`connection \d+ dropped: it does not read what it is sent \(\d+ bytes wait, the most is 8388608\)`, 'it does not read what it is sent');
    const lines = await outputMatching(companion, (text) => notReading(text.slice(start)) >= 2);
    assert.equal(notReading(lines.slice(start)), 2, lines.slice(start));
    const growth = residentKilobytes(companion) - before;
    if (!heapChecking) assert.ok(growth < 24576, `the companion grew by ${growth} kB`);
  });

  test('pages each under their bound are dropped, the one holding most first, when all together pass theirs', async (t) => {
    const start = companion.output.length;
    // Nine pages growing evenly pass the bound of all (32 MiB) when each holds about 3.6 MiB of its 8.
    const readers = [];
    for (let i = 0; i < 9; i++) readers.push(await nonReader(companion.url));
    await floodUntilDropped(t, readers);
    await outputMatching(companion, (text) => refusalsLogged(text.slice(start), 'dropped: ', 'it does not read|it holds the most') >= 9);
    const dropped = linesSince(start, /dropped/);
    assert.match(dropped[0], /dropped: it holds the most of the \d+ bytes waiting for all connections \(the most is 33554432\)/);
  });
});

test('connections past the cap are refused at once, one log line each; the open ones go on', async () => {
  assert.ok(ORIGINS.length * PER_ORIGIN > MAX_CONNECTIONS);
  const start = companion.output.length;
  const opened = [];
  let refused = 0;
  await served(async () => {
    while (refused === 0 && opened.length < 2 * MAX_CONNECTIONS) {
      try {
        // The well-behaved page's origin comes last: it holds one already.
        opened.push(await open(companion.url, { origin: ORIGINS[(opened.length + 1) % ORIGINS.length] }));
      } catch (error) {
        assert.equal(error.code, 'too-many-connections');
        refused++;
      }
    }
  });
  // The well-behaved page is one of them; sockets of the cases before may still be closing.
  assert.equal(refused, 1, 'no connection was refused');
  assert.ok(opened.length < MAX_CONNECTIONS, `${opened.length + 1} connections were open at once`);
  assert.ok(opened.length > MAX_CONNECTIONS - 8, `only ${opened.length + 1} connections were let in`);
  await outputMatching(companion, () => linesSince(start, /the most there may be/).length > 0);
  assert.match(linesSince(start, /refused/)[0], /refused a connection from 127\.0\.0\.1:\d+: 64 connections are open, the most there may be/);
  for (const client of opened.slice(1)) await client.close();
  assert.equal((await opened[0].request({ op: 'ping' })).ok, true);
  // Room again once they are gone.
  const next = await until(() => open(companion.url).catch(() => null), 10000, 'a connection let in after the others closed');
  await next.close();
  await opened[0].close();
});

test('events for one page do not wait behind the backlog of another that does not read', async () => {
  const stuck = await open(companion.url);
  const other = await open(companion.url);
  const listen = async (client) => {
    const instance = (await client.request({ op: 'embed', params: {} })).result.instance;
    await client.request({ op: 'call', instance, method: 'AddEventListener', args: ['StateChanged', { listener: 1 }] });
    return instance;
  };
  const stuckInstance = await listen(stuck);
  const otherInstance = await listen(other);
  stuck.socket._socket.pause();
  stuck.socket.send(JSON.stringify({ id: 100, op: 'notify', instance: stuckInstance, count: 20000 }));
  // Behind all of the stuck page's notifications in the UI thread's queue.
  await new Promise((resolve) => setTimeout(resolve, 200));
  assert.equal((await other.request({ op: 'notify', instance: otherInstance, count: 300 })).ok, true);
  await until(() => other.events.length >= 300, 20000, () => `the other page's 300 events (${other.events.length} came)`);
  assert.equal(other.events.length, 300, 'the other page got more events than it asked for');
  assert.ok(stuck.events.length < 20000, 'the stuck page read everything after all');
  stuck.socket._socket.resume();
  await until(() => stuck.events.length >= 20000, 40000, () => `the stuck page's 20000 events once it read (${stuck.events.length} came)`);
  assert.equal(stuck.events.length, 20000);
  assert.ok(stuck.events.every((event, index) => event.args[0] === index), 'events out of order');
  assert.ok(stuck.batches < 20000 / 2, `${stuck.batches} batches for 20000 events: they were not batched`);
  await stuck.close();
  await other.close();
});
