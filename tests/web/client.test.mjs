// web/vantorplug-client.js in Node, with the `ws` package as its WebSocket, against the companion.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { connect, BridgeError } from '../../web/vantorplug-client.js';
import { booksWhen, open, outputMatching, rejection, REPLY_MS, startCompanion, stopCompanion, typeCode, TEST_ORIGIN, until, WAIT_MS, within } from './companion.mjs';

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
  const bridge = await within(connect({ url: companion.url, WebSocket: PageSocket, origin, pair: true, onPairing: typeCode() }), 2 * REPLY_MS, 'the client\'s connection (a pairing, which waits for Windows to name the peer)');
  return { bridge, socket: made.last };
}

test('a refused connection rejects with an Error that says what to check', async () => {
  const { PageSocket } = socketClass('http://not-allowed.example');
  const refused = await rejection(connect({ url: companion.url, WebSocket: PageSocket, origin: 'http://not-allowed.example', pair: true }), 'a connect from an origin not allowed');
  assert.ok(refused instanceof BridgeError, String(refused));
  assert.match(refused.message, /running/);
  assert.match(refused.message, /allowed origins/);
  assert.match(refused.message, /local network access/);
  // Nothing listens on this one.
  assert.match((await rejection(connect({ url: 'ws://127.0.0.1:9', WebSocket: PageSocket, timeout: 3000, pair: true }), 'a connect to no companion')).message,
    /companion/);
});

test('calls resolve to what the plug-in answered; a false answer and an unknown name reject', async () => {
  const { bridge } = await bridgeFor();
  const plugin = await within(bridge.embed({ width: 320, height: 240 }, { params: { videowindbarcolor: '#203040' } }), REPLY_MS, 'embed');
  const answer = (promise, what) => within(promise, REPLY_MS, what);
  assert.equal(await answer(plugin.LoginDevice('192.0.2.10', 37777, 'admin', 'pw'), 'LoginDevice'), 1001);
  assert.equal(await answer(plugin.ShowBurning(), 'ShowBurning'), false);
  assert.equal(await answer(plugin.set('lVideoWindNum', 4), 'assigning lVideoWindNum'), undefined);
  const falseAnswer = await rejection(plugin.LoginDevice(1), 'a LoginDevice answered false');
  assert.ok(falseAnswer instanceof Error);
  assert.equal(falseAnswer.code, 'false-answer');
  assert.equal(falseAnswer.message, 'LoginDevice refused: it takes 4 arguments, 1 given');
  const wrongType = await rejection(plugin.ConnectRealVideo('0', 1), 'a ConnectRealVideo with a text channel');
  assert.equal(wrongType.message, 'ConnectRealVideo refused: argument 0 `channel` is a string, not a number');
  const wrongValue = await rejection(plugin.set('SetLanguage', 7), 'assigning a number to SetLanguage');
  assert.equal(wrongValue.message, 'assigning SetLanguage refused: argument 0 `value` is a number, not a string');
  // A served call whose result is false still resolves to false.
  assert.equal(await answer(plugin.SwitchOSDMenu(true), 'SwitchOSDMenu, whose result is the preset false'), false);
  const unknown = await rejection(plugin.NotInTheTable(), 'a call of a name not in the table');
  assert.equal(unknown.code, 'unknown-name');
  assert.match(unknown.message, /NotInTheTable/);
  assert.equal((await rejection(plugin.set('SetLanguag', 'en'), 'assigning a misspelt name')).code, 'unknown-name');
  assert.ok(await rejection(plugin.SetGridNum({ not: 'a value' }, 1), 'a call with an object argument') instanceof TypeError);
  await answer(plugin.destroy(), 'destroy');
  assert.equal((await rejection(plugin.GetLoginID(), 'a call of a destroyed instance')).code, 'unknown-instance');
  bridge.close();
});

test('page values map as in the console: Int32 within 32 bits, Double otherwise, UTF-8 texts', async () => {
  const { bridge } = await bridgeFor();
  const plugin = await within(bridge.embed({ width: 320, height: 240 }), REPLY_MS, 'embed');
  const cases = [
    [3, 'Int32(3)'], [-2147483648, 'Int32(-2147483648)'], [3.5, 'Double(3.5)'], [2 ** 31, 'Double(2147483648)'],
    [-0, 'Double(-0)'], [NaN, 'Double(nan)'], [Infinity, 'Double(inf)'], [true, 'Bool(true)'],
    ['\u00e9', 'String("\\xC3\\xA9")'], [null, 'Null'],
  ];
  // The handler wants numbers: the others are answered false, but arrive as mapped all the same.
  for (const [value] of cases) {
    await within(plugin.SetGridNum(value, 1).catch((error) => assert.equal(error.code, 'false-answer')), REPLY_MS, `SetGridNum(${String(value)})`);
  }
  await within(plugin.destroy(), REPLY_MS, 'destroy');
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
  const plugin = await within(bridge.embed({ width: 320, height: 240 }), REPLY_MS, 'embed');
  await within(plugin.LoginDeviceEx('192.0.2.10', 37777, 'admin', 'pw', 0), REPLY_MS, 'LoginDeviceEx');
  const seen = [];
  await within(plugin.AddEventListener('StateChanged', (...args) => seen.push(args)), REPLY_MS, 'AddEventListener');
  // The diagnostic operation on the page's own connection, sealed as the bridge's frames are: its
  // reply is for no request of the client.
  socket.sealedChannel.send(JSON.stringify({ id: 1e9, op: 'notify', instance: plugin.instance, count: 50 }));
  await until(() => seen.length >= 50, WAIT_MS, () => `50 StateChanged events (${seen.length} came)`);
  assert.deepEqual(seen, Array.from({ length: 50 }, (_, index) => [index, 1, 0]));

  const closed = new Promise((resolve) => bridge.addEventListener('close', resolve, { once: true }));
  const pending = plugin.GetLoginID();
  socket.terminate();
  assert.equal((await rejection(pending, 'a call pending when the connection dropped', WAIT_MS)).code, 'closed');
  await within(closed, WAIT_MS, 'the client\'s close event');
  assert.equal(bridge.closed, true);
  assert.equal((await rejection(plugin.GetLoginID(), 'a call after the connection dropped', WAIT_MS)).code, 'closed');
  const afterwards = await booksWhen(observer, (books) => books.instances.length === baseline.instances.length);
  assert.equal(afterwards.instances.length, baseline.instances.length);
  assert.equal(afterwards.controls, baseline.controls);
  assert.equal(afterwards.listeners, baseline.listeners);
  // A new connect starts afresh.
  const again = await bridgeFor();
  const fresh = await within(again.bridge.embed({ width: 10, height: 10 }), REPLY_MS, 'an embed after a new connect');
  assert.notEqual(fresh.instance, plugin.instance);
  assert.equal(await within(fresh.ShowBurning(), REPLY_MS, 'ShowBurning after a new connect'), false);
  again.bridge.close();
  await observer.close();
});

test('the object answers assignments, property reads and coercions itself, and sends nothing for them', async () => {
  const { bridge, socket } = await bridgeFor();
  const plugin = await within(bridge.embed({ width: 64, height: 48 }), REPLY_MS, 'embed');
  let sent = 0;
  const send = socket.send.bind(socket);
  socket.send = (...args) => { sent += 1; return send(...args); };
  assert.throws(() => { plugin.lVideoWindNum = 4; }, (error) => error instanceof TypeError &&
    /plugin\.set\('lVideoWindNum', value\)/.test(error.message), 'an assignment names plugin.set');
  assert.throws(() => { plugin.NoSuchName = 1; }, TypeError);
  const read = await rejection(plugin.lVideoWindNum, 'a read of a write-only property');
  assert.equal(read.code, 'write-only');
  assert.match(read.message, /lVideoWindNum is write-only/);
  for (const name of ['SetLanguage', 'SetHostPort', 'SetLangFromIP', 'VideoWindBarColor', 'VideoWindTextColor', 'IsShowPreviewBtn']) {
    assert.equal((await rejection(plugin[name], `a read of ${name}`)).code, 'write-only');
  }
  assert.equal(String(plugin), `[vantorplug instance ${plugin.instance}]`);
  assert.equal(`${plugin}`, `[vantorplug instance ${plugin.instance}]`);
  assert.equal(plugin + '', `[vantorplug instance ${plugin.instance}]`);
  assert.equal(JSON.stringify({ plugin }), `{"plugin":{"instance":${plugin.instance}}}`);
  assert.equal(typeof plugin.GetLoginID, 'function', 'a method is still a function');
  assert.equal(sent, 0, 'frames sent for assignments, reads and coercions');
  assert.equal(await within(plugin.set('lVideoWindNum', 4), REPLY_MS, 'plugin.set'), undefined);
  assert.equal(sent, 1);
  bridge.close();
});

test('the client\'s list of write-only properties is the reference\'s', async () => {
  const { readFile } = await import('node:fs/promises');
  const { WRITABLE_PROPERTIES } = await import('../../web/plugin-object.js');
  const reference = await readFile(new URL('../../docs/page-api.md', import.meta.url), 'utf8');
  const properties = [...reference.matchAll(/^\| \d+ \| \[`(\w+)`\]\(#\w+\) \| property \|/gm)].map((match) => match[1]);
  assert.ok(properties.length > 0, 'no property rows found in docs/page-api.md');
  assert.deepEqual([...WRITABLE_PROPERTIES].sort(), properties.sort());
});

test('listeners the plug-in lets go of are released on both sides: a wall that registers again does not grow', async () => {
  const { bridge, socket } = await bridgeFor();
  const observer = await open(companion.url);
  const baseline = await observer.books();
  const plugin = await within(bridge.embed({ width: 64, height: 48 }), REPLY_MS, 'embed');
  const shared = () => {};
  const heard = [];
  for (let round = 0; round < 100; round++) {
    await within(plugin.AddEventListener('StateChanged', () => heard.push(round)), REPLY_MS, `registration ${round + 1}`);
    await within(plugin.AddEventListener('ReturnWindInfo', shared), REPLY_MS, `registration ${round + 1} of the shared one`);
  }
  // Refused before the plug-in saw it: nothing held on either side.
  await rejection(plugin.NotInTheTable(() => {}), 'a call of a name not in the table');
  await until(() => bridge.listenerCount === 2, WAIT_MS, () => `the client's listeners down to 2 (${bridge.listenerCount})`);
  const books = await booksWhen(observer, (b) => b.listeners === baseline.listeners + 2);
  assert.equal(books.listeners, baseline.listeners + 2, 'the companion\'s listener objects');
  // The one left under the name still hears its events.
  socket.sealedChannel.send(JSON.stringify({ id: 1e9, op: 'notify', instance: plugin.instance, count: 3 }));
  await until(() => heard.length >= 3, WAIT_MS, () => `3 StateChanged events (${heard.length} came)`);
  assert.deepEqual(heard, [99, 99, 99]);
  await within(plugin.destroy(), REPLY_MS, 'destroy');
  await until(() => bridge.listenerCount === 0, WAIT_MS, () => `the client's listeners after destroy (${bridge.listenerCount})`);
  bridge.close();
  await observer.close();
});

test('an embed beyond the page\'s share of the slots rejects with no-slot; a destroy frees the place', async () => {
  const { bridge } = await bridgeFor();
  const plugins = [];
  for (let i = 0; i < 8; i++) plugins.push(await within(bridge.embed({ width: 64, height: 48 }), REPLY_MS, `embed ${i + 1} of 8`));
  const beyond = await rejection(bridge.embed({ width: 64, height: 48 }), 'an embed beyond the page\'s share');
  assert.ok(beyond instanceof BridgeError, String(beyond));
  assert.equal(beyond.code, 'no-slot');
  assert.match(beyond.message, /^embed: this page holds 8 instances/);
  await within(plugins[0].destroy(), REPLY_MS, 'destroy');
  const again = await within(bridge.embed({ width: 64, height: 48 }), REPLY_MS, 'an embed in the freed place');
  assert.equal(await within(again.LoginDevice('192.0.2.10', 37777, 'admin', 'pw'), REPLY_MS, 'LoginDevice'), 1001);
  bridge.close();
});
