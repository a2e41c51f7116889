// 10^4 frames from a seeded generator: the companion neither crashes nor leaks, and every
// instance and listener the frames made is gone once their connections are.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { booksWhen, open, residentKilobytes, startCompanion, stopCompanion, WAIT_MS, within } from './companion.mjs';

const FRAMES = 10000;
const SEED = Number(process.env.VANTOR_FUZZ_SEED ?? 20261223);

// mulberry32: small, and the same sequence on every machine.
function generator(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6D2B79F5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n) => Math.floor(next() * n);
  const pick = (list) => list[below(list.length)];
  return { next, below, pick };
}

// Methods that answer at once in the stand-in; none opens a dialog.
const METHODS = ['LoginDevice', 'LoginDeviceEx', 'LoginDeviceSSL', 'LogoutDevice', 'GetLoginID', 'ConnectRealVideo',
  'DisConnectRealVideo', 'ShowBurning', 'AddEventListener', 'SetGridNum', 'GetDecodePort', 'SetModuleMode',
  'logindevice', 'NoSuchMethod', '', 'lVideoWindNum', '\u00e9\u0000x'];
const PROPERTIES = ['lVideoWindNum', 'SetLanguage', 'VideoWindBarColor', 'IsShowPreviewBtn', 'GetLoginID', 'Nope'];
const OPS = ['call', 'call', 'call', 'set', 'embed', 'destroy', 'place', 'ping', 'books', 'notify', 'eval', 7, null];

function makeFrames(seed, ownInstances) {
  const random = generator(seed);
  const text = () => random.pick(['', 'admin', '192.0.2.10', 'x'.repeat(random.below(300)), '\u0000\u00ff\ud83d\ude00', 'StateChanged', 'Talk']);
  const value = (depth = 0) => {
    switch (random.below(12)) {
      case 0: return null;
      case 1: return random.next() < 0.5;
      case 2: return random.below(70000) - 100;
      case 3: return (random.next() - 0.5) * 1e12;
      case 4: return 2 ** 31 + random.below(10);
      case 5: return { number: random.pick(['NaN', 'Infinity', '-0', 'bogus']) };
      case 6: return { listener: random.below(4) };
      case 7: return depth < 3 ? [value(depth + 1)] : 1;
      case 8: return depth < 3 ? { a: value(depth + 1) } : 'deep';
      default: return text();
    }
  };
  const instance = () => random.pick([...ownInstances(), ...ownInstances(), 1, 2, 3, 0, -1, 1e20, 'one', random.below(50)]);
  const request = () => {
    const op = random.pick(OPS);
    const message = { id: random.next() < 0.95 ? random.below(1e6) : random.pick([-1, 'x', 1.5, null]), op };
    if (op === 'call') Object.assign(message, { instance: instance(), method: random.pick(METHODS), args: Array.from({ length: random.below(7) }, () => value()) });
    if (op === 'set') Object.assign(message, { instance: instance(), name: random.pick(PROPERTIES), value: value() });
    if (op === 'embed') Object.assign(message, { params: random.next() < 0.8 ? { videowindbarcolor: text() } : value(), width: random.pick([1, 320, 0, 99999, 'w']) });
    if (op === 'destroy' || op === 'notify') Object.assign(message, { instance: instance(), count: random.pick([1, 3, 0, 200000]) });
    if (op === 'place') Object.assign(message, { instance: instance(), rect: { x: random.below(4000) - 2000, y: random.below(3000), width: random.below(2000), height: random.pick([0, 240, -5, 'h']) }, visible: random.pick([true, false, 'yes']) });
    if (random.next() < 0.05) delete message[random.pick(Object.keys(message))];
    return message;
  };
  return () => {
    const kind = random.below(20);
    if (kind === 0) return { data: Buffer.from(Array.from({ length: random.below(200) }, () => random.below(256))), binary: true };
    if (kind === 1) return { data: Array.from({ length: random.below(200) }, () => String.fromCharCode(random.below(0x3000))).join('') };
    if (kind === 2) return { data: JSON.stringify(request()).slice(0, random.below(40)) };
    if (kind === 3 && random.next() < 0.1) return { data: 'x'.repeat(65537 + random.below(1000)) };
    return { data: JSON.stringify(request()) };
  };
}

let companion;
before(async () => { companion = await startCompanion(); });
after(async () => {
  const output = await stopCompanion(companion);
  assert.match(output, /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/);
});

const tally = {};

async function play(frames, count, observer) {
  let client = await open(companion.url);
  const mine = new Set();
  client.ownInstances = mine;
  const owned = () => [...mine];
  frames.owned = owned;
  let sent = 0;
  let reconnects = 0;
  const takeReplies = () => {
    for (const reply of client.replies.splice(0)) {
      if (reply.ok && reply.result && typeof reply.result.instance === 'number') mine.add(reply.result.instance);
      const outcome = reply.ok ? 'ok' : reply.error?.code;
      tally[outcome] = (tally[outcome] ?? 0) + 1;
    }
  };
  while (sent < count) {
    // Only frames written to an open connection count; a ping now and then keeps most runs of
    // refusals below the limit at which the companion closes the connection (tested on its own).
    for (let i = 0; i < 50 && sent < count && client.socket.readyState === 1; i++) {
      const frame = frames.next();
      client.socket.send(frame.data, { binary: Boolean(frame.binary) });
      sent++;
      if (sent % 4 === 0) client.socket.send(JSON.stringify({ id: 0, op: 'ping' }));
    }
    // The books go through the same queue as the calls: after them, every earlier frame is served.
    const barrier = client.socket.readyState === 1
      ? await Promise.race([client.request({ op: 'books' }), client.closed.then(() => null)])
      : null;
    takeReplies();
    if (!barrier) {
      await within(client.closed, WAIT_MS, 'the close of a connection that gave no reply');
      takeReplies();
      reconnects++;
      mine.clear();
      client = await open(companion.url);
      continue;
    }
  }
  await client.close();
  return reconnects;
}

test(`${FRAMES} seeded random frames after a warm-up: no crash, no leak, books back to where they were`, { timeout: 240000 }, async () => {
  const observer = await open(companion.url);
  const baseline = await observer.books();
  const frames = { owned: () => [] };
  const nextFrame = makeFrames(SEED, () => frames.owned());
  frames.next = nextFrame;

  // A warm-up first: the process touches memory for paths and blocks it meets the first time, which is
  // no leak, and under load that alone came near the bound below.
  await play(frames, FRAMES / 2, observer);
  const firstHalf = await play(frames, FRAMES / 2, observer);
  await booksWhen(observer, (books) => books.instances.length === baseline.instances.length);
  const memoryBetween = residentKilobytes(companion);
  const secondHalf = await play(frames, FRAMES / 2, observer);
  const afterwards = await booksWhen(observer, (books) => books.instances.length === baseline.instances.length);
  const memoryAfter = residentKilobytes(companion);

  assert.equal((await observer.request({ op: 'ping' })).ok, true, 'the companion still answers');
  assert.deepEqual(afterwards.instances, baseline.instances);
  for (const key of ['liveAllocations', 'objectReferences', 'misuses', 'listeners', 'controls']) {
    assert.equal(afterwards[key], baseline[key], key);
  }
  // The second half of the run may not grow the process much beyond the first (allocator noise).
  const growth = memoryAfter - memoryBetween;
  console.log(`fuzz: seed ${SEED}, ${firstHalf + secondHalf} reconnections, journal ${afterwards.journal} calls, ` +
    `resident ${memoryBetween} kB -> ${memoryAfter} kB; replies ${JSON.stringify(tally)}`);
  // Wine's heap checking keeps freed blocks to catch late writes, so the process grows by design there;
  // the books above still must balance.
  if (!/heap/.test(process.env.VANTOR_WINEDEBUG ?? '')) {
    assert.ok(growth < 4096, `the companion grew by ${growth} kB over ${FRAMES / 2} frames`);
  }
  await observer.close();
});
