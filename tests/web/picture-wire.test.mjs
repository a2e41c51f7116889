// Pictures drawn into the page, on the wire: the frames' header, flow control, visibility, input as
// mouse messages, and what a page may not ask for.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { booksWhen, open, root, startCompanion, stopCompanion, TEST_ORIGIN, until, WAIT_MS } from './companion.mjs';

let companion;
before(async () => {
  companion = await startCompanion(['--allow-origin', TEST_ORIGIN, '--device', `Z:${path.join(root, 'examples', 'devices', 'demo.json')}`]);
});
after(async () => {
  const output = await stopCompanion(companion);
  assert.match(output, /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/);
});

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// An instance in page mode showing live video of channel 0, placed visible.
async function livePicture(client, { width = 320, height = 180, fps = 25 } = {}) {
  const embedded = await client.request({ op: 'embed', picture: 'page', fps, width, height });
  assert.equal(embedded.ok, true, JSON.stringify(embedded));
  const instance = embedded.result.instance;
  const call = (method, args) => client.request({ op: 'call', instance, method, args });
  assert.ok((await call('LoginDeviceEx', ['192.0.2.10', 37777, 'admin', 'demo-admin', 0])).result > 0);
  assert.equal((await call('ConnectRealVideo', [0, 1])).result, true);
  const placed = await client.request({ op: 'place', instance, rect: { x: 0, y: 0, width, height }, visible: true });
  assert.equal(placed.ok, true);
  return instance;
}

function pictureOf(books, instance) {
  return books.instances.find((entry) => entry.instance === instance)?.picture;
}

test('a frame: the header names the instance, its sequence, size and capture time, then a JPEG', async () => {
  const client = await open(companion.url);
  const instance = await livePicture(client, { width: 320, height: 180 });
  const frame = await until(() => client.frames[0], WAIT_MS, 'the first picture frame');
  assert.deepEqual({ kind: frame.kind, format: frame.format, headerSize: frame.headerSize, instance: frame.instance,
    sequence: frame.sequence, width: frame.width, height: frame.height },
  { kind: 1, format: 1, headerSize: 24, instance, sequence: 1, width: 320, height: 180 });
  assert.ok(Math.abs(Date.now() - frame.captureTime) < 5000, `capture time ${frame.captureTime} is the system's`);
  assert.deepEqual([...frame.jpeg.subarray(0, 3)], [0xff, 0xd8, 0xff], 'a JPEG file follows the header');
  assert.deepEqual([...frame.jpeg.subarray(-2)], [0xff, 0xd9]);
  await client.close();
});

test('flow control: two frames without acknowledgement, more once drawn, none acknowledged ahead', async () => {
  const client = await open(companion.url);
  const instance = await livePicture(client, { fps: 60 });
  await until(() => client.frames.length >= 2, WAIT_MS, 'two frames');
  await pause(500);  // 30 frame intervals
  assert.equal(client.frames.length, 2, 'a page that does not draw gets at most two');
  assert.equal(pictureOf(await client.books(), instance).unacknowledged, 2);

  // Acknowledging a frame not yet sent does not lift the bound.
  assert.equal((await client.request({ op: 'drawn', instance, sequence: 1000000 })).ok, true);
  await until(() => client.frames.length >= 4, WAIT_MS, 'the frames after the acknowledgement');
  await pause(300);
  assert.equal(client.frames.length, 4, 'an acknowledgement ahead counts only for frames that were sent');

  for (let drawn = 0; drawn < 6; ++drawn) {
    const last = client.frames.at(-1).sequence;
    await client.request({ op: 'drawn', instance, sequence: last });
    await until(() => client.frames.at(-1).sequence > last, WAIT_MS, `the frame after ${last}`);
  }
  const sequences = client.frames.map((frame) => frame.sequence);
  assert.deepEqual(sequences, sequences.map((_, i) => i + 1), 'each frame once, in order');
  await client.close();
});

test('a hidden picture sends no frames; a destroyed instance sends none after its reply', async () => {
  const client = await open(companion.url);
  const instance = await livePicture(client, { fps: 50 });
  const drawAll = setInterval(() => {
    const last = client.frames.at(-1);
    if (last) client.request({ op: 'drawn', instance, sequence: last.sequence }).catch(() => {});
  }, 10);
  try {
    await until(() => client.frames.length >= 5, WAIT_MS, 'frames while shown');
    await client.request({ op: 'place', instance, rect: { x: 0, y: 0, width: 320, height: 180 }, visible: false });
    const hidden = pictureOf(await client.books(), instance);
    assert.equal(hidden.showing, false);
    await pause(400);  // 20 frame intervals
    // The one frame being encoded when the picture was hidden may still go, however long it takes.
    const later = pictureOf(await client.books(), instance).sent;
    assert.ok(later <= hidden.sent + 1, `the companion's counter stands still while hidden (${hidden.sent}, then ${later})`);

    await client.request({ op: 'place', instance, rect: { x: 0, y: 0, width: 320, height: 180 }, visible: true });
    await until(() => client.frames.length > later + 3, WAIT_MS, 'frames once shown again');
    assert.equal((await client.request({ op: 'destroy', instance })).ok, true);
    const atDestroy = client.frames.length;
    await pause(300);
    assert.equal(client.frames.length, atDestroy, 'no frame after the destroy\'s reply');
  } finally {
    clearInterval(drawAll);
  }
  await client.close();
});

test('a drag on the picture reaches the video window as mouse messages at its coordinates', async () => {
  const client = await open(companion.url);
  const instance = await livePicture(client);
  const from = (await client.request({ op: 'journal' })).result.count;
  const steps = [
    { kind: 'down', x: 40, y: 30, button: 0, buttons: 1 },
    { kind: 'move', x: 80, y: 60, buttons: 1 },
    { kind: 'move', x: 400, y: 90, buttons: 1 },  // out of the picture: the press keeps the window
    { kind: 'up', x: 120, y: 90, button: 0, buttons: 0, shift: true },
    { kind: 'dblclick', x: 120, y: 90, button: 0, buttons: 1 },
    { kind: 'wheel', x: 10, y: 20, delta: -240 },
    { kind: 'contextmenu', x: 5, y: 6 },
  ];
  for (const step of steps) assert.equal((await client.request({ op: 'input', instance, ...step })).ok, true);
  const expected = [
    /VideoWindow\.WM_LBUTTONDOWN\(40, 30, 1\)/, /VideoWindow\.WM_MOUSEMOVE\(80, 60, 1\)/, /VideoWindow\.WM_MOUSEMOVE\(400, 90, 1\)/,
    /VideoWindow\.WM_LBUTTONUP\(120, 90, 4\)/, /VideoWindow\.WM_LBUTTONDBLCLK\(120, 90, 1\)/, /VideoWindow\.WM_MOUSEWHEEL\(10, 20, 0, -240\)/,
    /VideoWindow\.WM_CONTEXTMENU\(5, 6\)/,
  ];
  let lines = [];
  await until(async () => {
    lines = (await client.request({ op: 'journal', from })).result.lines.filter((line) => line.includes('VideoWindow.'));
    return lines.length >= expected.length;
  }, WAIT_MS, () => `the mouse messages in the journal (so far ${JSON.stringify(lines)})`);
  expected.forEach((pattern, i) => assert.match(lines[i], pattern));
  await client.request({ op: 'destroy', instance });
  await client.close();
});

test('bad requests get the error of their kind, and nothing reaches another page\'s instance', async () => {
  const owner = await open(companion.url);
  const stranger = await open(companion.url);
  const instance = await livePicture(owner);
  const windowed = (await owner.request({ op: 'embed', width: 100, height: 100 })).result.instance;
  const { width: screenWidth } = (await owner.books()).screen;
  const cases = [
    [owner, { op: 'embed', picture: 'page', fps: 0 }, 'malformed'],
    [owner, { op: 'embed', picture: 'page', fps: 61 }, 'malformed'],
    [owner, { op: 'embed', picture: 'page', fps: 'fast' }, 'malformed'],
    [owner, { op: 'embed', picture: 'canvas' }, 'malformed'],
    [owner, { op: 'embed', picture: 'page', width: screenWidth + 1, height: 100 }, 'picture-too-large'],
    [owner, { op: 'place', instance, rect: { x: 0, y: 0, width: screenWidth + 1, height: 100 } }, 'picture-too-large'],
    [owner, { op: 'drawn', instance: windowed, sequence: 1 }, 'no-picture'],
    [owner, { op: 'input', instance: windowed, kind: 'down', x: 1, y: 1 }, 'no-picture'],
    [owner, { op: 'input', instance, kind: 'press', x: 1, y: 1 }, 'malformed'],
    [owner, { op: 'input', instance, kind: 'wheel', x: 1, y: 1, delta: 1201 }, 'malformed'],
    [owner, { op: 'input', instance, kind: 'down', x: 1, y: 1, button: 3 }, 'malformed'],
    [owner, { op: 'input', instance, kind: 'down', x: 50000, y: 1 }, 'malformed'],
    [owner, { op: 'drawn', instance, sequence: -1 }, 'malformed'],
    [stranger, { op: 'drawn', instance, sequence: 1 }, 'unknown-instance'],
    [stranger, { op: 'input', instance, kind: 'down', x: 1, y: 1 }, 'unknown-instance'],
    [stranger, { op: 'place', instance, rect: { x: 0, y: 0, width: 10, height: 10 }, visible: false }, 'unknown-instance'],
  ];
  for (const [client, request, code] of cases) {
    const reply = await client.request(request);
    assert.equal(reply.ok, false, `${JSON.stringify(request)} is refused`);
    assert.equal(reply.error.code, code, `${JSON.stringify(request)}: ${reply.error.message}`);
  }
  assert.equal(stranger.frames.length, 0, 'no frame of another page\'s instance');
  const books = await booksWhen(owner, (b) => pictureOf(b, instance)?.showing === true);
  assert.equal(books.instances.filter((entry) => entry.mine).length, 2, 'no refused embed made an instance');
  await stranger.close();
  await owner.close();
});
