// web/vantorplug-client.js in Node, with the `ws` package as its WebSocket, against the companion.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { connect, BridgeError } from '../../web/vantorplug-client.js';
import { booksWhen, open, outputMatching, startCompanion, stopCompanion, TEST_ORIGIN } from './companion.mjs';

let companion;
before(async () => { companion = await startCompanion(); });
after(async () => {
  const output = await stopCompanion(companion);
  assert.match(output, /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/);
});

// A browser's WebSocket sends the page's origin; this one sends `origin` and keeps the last socket.
function socketClass(origin) {
  const made = { last: null };
  class PageSocket extends WebSocket {
    constructor(url) {
      super(url, { origin });
      made.last = this;
    }
  }
  return { PageSocket, made };
}

async function bridgeFor(origin = TEST_ORIGIN) {
  const { PageSocket, made } = socketClass(origin);
  const bridge = await connect({ url: companion.url, WebSocket: PageSocket });
  return { bridge, socket: made.last };
}

test('a refused connection rejects with an Error that says what to check', async () => {
  const { PageSocket } = socketClass('http://not-allowed.example');
  await assert.rejects(connect({ url: companion.url, WebSocket: PageSocket }), (error) => {
    assert.ok(error instanceof BridgeError);
    assert.match(error.message, /running/);
    assert.match(error.message, /allowed origins/);
    assert.match(error.message, /local network access/);
    return true;
  });
  // Nothing listens on this one.
  await assert.rejects(connect({ url: 'ws://127.0.0.1:9', WebSocket: PageSocket, timeout: 3000 }), /companion/);
});

test('calls resolve to what the plug-in answered; a false answer and an unknown name reject', async () => {
  const { bridge } = await bridgeFor();
  const plugin = await bridge.embed({ width: 320, height: 240 }, { params: { videowindbarcolor: '#203040' } });
  assert.equal(await plugin.LoginDevice('192.0.2.10', 37777, 'admin', 'pw'), 1001);
  assert.equal(await plugin.ShowBurning(), false);
  assert.equal(await plugin.set('lVideoWindNum', 4), undefined);
  await assert.rejects(plugin.LoginDevice(1), (error) => error instanceof Error && error.message === 'LoginDevice answered false');
  await assert.rejects(plugin.NotInTheTable(), (error) => error.code === 'unknown-name' && /NotInTheTable/.test(error.message));
  await assert.rejects(plugin.set('SetLanguag', 'en'), (error) => error.code === 'unknown-name');
  await assert.rejects(plugin.SetGridNum({ not: 'a value' }, 1), TypeError);
  await plugin.destroy();
  await assert.rejects(plugin.GetLoginID(), (error) => error.code === 'unknown-instance');
  bridge.close();
});

test('page values map as in the console: Int32 within 32 bits, Double otherwise, UTF-8 texts', async () => {
  const { bridge } = await bridgeFor();
  const plugin = await bridge.embed({ width: 320, height: 240 });
  const cases = [
    [3, 'Int32(3)'], [-2147483648, 'Int32(-2147483648)'], [3.5, 'Double(3.5)'], [2 ** 31, 'Double(2147483648)'],
    [-0, 'Double(-0)'], [NaN, 'Double(nan)'], [Infinity, 'Double(inf)'], [true, 'Bool(true)'],
    ['\u00e9', 'String("\\xC3\\xA9")'], [null, 'Null'],
  ];
  // The handler wants numbers: the others are answered false, but arrive as mapped all the same.
  for (const [value] of cases) await plugin.SetGridNum(value, 1).catch((error) => assert.equal(error.code, 'false-answer'));
  await plugin.destroy();
  const output = await outputMatching(companion, new RegExp(`instance ${plugin.instance} destroyed`));
  const lines = output.split('\n').filter((line) => line.includes(` instance ${plugin.instance} SetGridNum(`));
  assert.equal(lines.length, cases.length);
  cases.forEach(([value, shown], index) => {
    assert.ok(lines[index].includes(`SetGridNum(${shown}, Int32(1))`), `${String(value)}: ${lines[index]}`);
  });
  bridge.close();
});

test('listeners run with the event\'s arguments, in order; a dropped connection rejects pending calls and emits close', async () => {
  const { bridge, socket } = await bridgeFor();
  const observer = await open(companion.url);
  const baseline = await observer.books();
  const plugin = await bridge.embed({ width: 320, height: 240 });
  await plugin.LoginDeviceEx('192.0.2.10', 37777, 'admin', 'pw', 0);
  const seen = [];
  await plugin.AddEventListener('StateChanged', (...args) => seen.push(args));
  // The diagnostic operation on the page's own socket: its reply is for no request of the client.
  socket.send(JSON.stringify({ id: 1e9, op: 'notify', instance: plugin.instance, count: 50 }));
  const deadline = Date.now() + 10000;
  while (seen.length < 50 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 10));
  assert.deepEqual(seen, Array.from({ length: 50 }, (_, index) => [index, 1, 0]));

  const closed = new Promise((resolve) => bridge.addEventListener('close', resolve, { once: true }));
  const pending = plugin.GetLoginID();
  socket.terminate();
  await assert.rejects(pending, (error) => error.code === 'closed');
  await closed;
  assert.equal(bridge.closed, true);
  await assert.rejects(plugin.GetLoginID(), (error) => error.code === 'closed');
  const afterwards = await booksWhen(observer, (books) => books.instances.length === baseline.instances.length);
  assert.equal(afterwards.instances.length, baseline.instances.length);
  assert.equal(afterwards.controls, baseline.controls);
  assert.equal(afterwards.listeners, baseline.listeners);
  // A new connect starts afresh.
  const again = await bridgeFor();
  const fresh = await again.bridge.embed({ width: 10, height: 10 });
  assert.notEqual(fresh.instance, plugin.instance);
  assert.equal(await fresh.ShowBurning(), false);
  again.bridge.close();
  await observer.close();
});

test('an embed beyond the page\'s share of the slots rejects with no-slot; a destroy frees the place', async () => {
  const { bridge } = await bridgeFor();
  const plugins = [];
  for (let i = 0; i < 8; i++) plugins.push(await bridge.embed({ width: 64, height: 48 }));
  await assert.rejects(bridge.embed({ width: 64, height: 48 }), (error) => {
    assert.ok(error instanceof BridgeError);
    assert.equal(error.code, 'no-slot');
    assert.match(error.message, /^embed: this page holds 8 instances/);
    return true;
  });
  await plugins[0].destroy();
  const again = await bridge.embed({ width: 64, height: 48 });
  assert.equal(await again.LoginDevice('192.0.2.10', 37777, 'admin', 'pw'), 1001);
  bridge.close();
});
