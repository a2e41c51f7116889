// The input lane: a picture's `drawn` and a pointer's `input` reach the page's plug-in process past
// the page's calls waiting in the front, each answered as before; a page that floods them is bounded.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { open, root, startCompanion, stopCompanion, TEST_ORIGIN, until, WAIT_MS, within } from './companion.mjs';

const HANG_SECONDS = 8;  // 3 s after the slow event
// The front's bound of a connection's lane requests with its plug-in process (kMaxInputLaneWaiting).
const LANE_BOUND = 256;
// Requests the page keeps waiting for their replies while the lane's are measured: each holds its
// plug-in process 20 ms, as a call that takes its time does (the diagnostic fault `slow`).
const CALLS_AHEAD = 6;
const SAMPLES = 10;  // half `drawn`, half pointer moves
const LATENCY_MS = 50;

let companion;
before(async () => {
  companion = await startCompanion(['--allow-origin', TEST_ORIGIN, '--device', `Z:${path.join(root, 'examples', 'devices', 'demo.json')}`,
    '--hang-timeout', String(HANG_SECONDS)]);
});
after(async () => {
  const output = await stopCompanion(companion);
  assert.match(output, /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/);
});

const now = () => Number(process.hrtime.bigint()) / 1e6;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const call = (client, instance, method, args = [], ms) => client.request({ op: 'call', instance, method, args }, ms);

// An instance in page mode showing live video, placed visible.
async function livePicture(client) {
  const embedded = await client.request({ op: 'embed', picture: 'page', fps: 25, width: 320, height: 180 });
  assert.equal(embedded.ok, true, JSON.stringify(embedded));
  const instance = embedded.result.instance;
  assert.ok((await call(client, instance, 'LoginDeviceEx', ['192.0.2.10', 37777, 'admin', 'demo-admin', 0])).result > 0);
  assert.equal((await call(client, instance, 'ConnectRealVideo', [0, 1])).result, true);
  assert.equal((await client.request({ op: 'place', instance, rect: { x: 0, y: 0, width: 320, height: 180 }, visible: true })).ok, true);
  return instance;
}

// `count` slow requests of the page always waiting for their replies, each sent as the one before it
// is answered; `outstanding` holds their ids.
function callsAhead(client, count) {
  const outstanding = new Set();
  let going = true;
  let answered = 0;
  const loops = Array.from({ length: count }, async () => {
    while (going) {
      const id = client.nextId;
      outstanding.add(id);
      const reply = await client.request({ op: 'fault', fault: 'slow' });
      outstanding.delete(id);
      assert.equal(reply.ok, true, JSON.stringify(reply));
      answered++;
    }
  });
  return {
    outstanding,
    answered: () => answered,
    stop() {
      going = false;
      return within(Promise.all(loops), WAIT_MS, 'the last calls');
    },
  };
}

test('a drawn and a pointer move are answered past the calls that wait before them', async (t) => {
  const client = await open(companion.url);
  const instance = await livePicture(client);
  await until(() => client.frames.length > 0, WAIT_MS, 'the first picture frame');
  const calls = callsAhead(client, CALLS_AHEAD);
  const samples = { drawn: [], move: [] };
  try {
    for (let i = 0; i < SAMPLES; ++i) {
      // The calls' queue full again before each one.
      const from = calls.answered();
      await until(() => calls.answered() >= from + CALLS_AHEAD && calls.outstanding.size === CALLS_AHEAD, WAIT_MS, 'the calls going');
      const kind = i % 2 ? 'move' : 'drawn';
      const message = kind === 'drawn' ? { op: 'drawn', instance, sequence: client.frames.at(-1).sequence }
        : { op: 'input', instance, kind: 'move', x: 10 + i, y: 20 + i, buttons: 0 };
      const ahead = [...calls.outstanding];
      const sent = now();
      const reply = await client.request(message);
      const latency = now() - sent;
      assert.equal(reply.ok, true, JSON.stringify(reply));
      // The calls that were waiting when it was sent, answered after it.
      const at = client.replies.indexOf(reply);
      const overtaken = ahead.filter((id) => !client.replies.slice(0, at).some((earlier) => earlier.id === id)).length;
      samples[kind].push({ latency, overtaken });
    }
  } finally {
    await calls.stop();
  }
  const report = JSON.stringify(samples, (key, value) => (typeof value === 'number' ? Math.round(value * 10) / 10 : value));
  t.diagnostic(report);
  for (const [kind, list] of Object.entries(samples)) {
    // One call may be running in the plug-in process, another may start before the request
    // arrives there: a request that waited in the call queue overtakes none.
    assert.ok(median(list.map((sample) => sample.overtaken)) >= CALLS_AHEAD / 2,
      `${kind}: answered before most of the ${CALLS_AHEAD} calls sent before it (${report})`);
    assert.ok(median(list.map((sample) => sample.latency)) <= LATENCY_MS, `${kind}: answered within ${LATENCY_MS} ms (${report})`);
  }
  await client.close();
});

test('while a call holds the process: a drawn is answered, 256 moves go on and the rest are busy, each answered when the process is ended', async () => {
  const client = await open(companion.url);
  const move = (instance) => client.request({ op: 'input', instance, kind: 'move', x: 1, y: 1 });
  // No process yet: answered by the front, as a call would be.
  assert.equal((await move(1)).error?.code, 'unknown-instance');
  const embedded = await client.request({ op: 'embed', picture: 'page', width: 64, height: 64 });
  const instance = embedded.result.instance;
  assert.equal((await client.request({ op: 'fault', fault: 'hang', method: 'LoginDeviceEx' })).ok, true);
  const stuck = call(client, instance, 'LoginDeviceEx', ['192.0.2.10', 37777, 'admin', 'demo-admin', 0], (HANG_SECONDS + 30) * 1000);
  // Slow: the call has held the window thread for 5 s.
  await until(() => client.events.some((event) => event.event === 'slow'), WAIT_MS, 'the slow event');
  const drawn = await client.request({ op: 'drawn', instance, sequence: 0 });
  assert.equal(drawn.ok, true, `a drawn beside the call: ${JSON.stringify(drawn)}`);

  const moves = Array.from({ length: LANE_BOUND + 16 }, () => move(instance));
  const replies = await within(Promise.all(moves), (HANG_SECONDS + 30) * 1000, 'the answers to the moves');
  const codes = replies.map((reply) => reply.error?.code ?? 'ok');
  assert.deepEqual(codes, [...Array(LANE_BOUND).fill('hang'), ...Array(16).fill('busy')],
    'the lane\'s bound with the process, each answered when it was ended');
  assert.equal((await stuck).error?.code, 'hang');
  // The instance was lost with its process.
  assert.equal((await move(instance)).error?.code, 'hang');
  await client.close();
});
