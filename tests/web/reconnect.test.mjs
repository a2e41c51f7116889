// The client's side of the plug-in processes and of a companion that goes away: crash and slow
// reach the page as events of its bridge, and connect({reconnect: true}) comes back after a
// restart of the companion, with a new session for the page to embed into again.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { BridgeError, connect } from '../../web/vantorplug-client.js';
import { reconnectDelay, RECONNECT_FIRST_MS, RECONNECT_MOST_MS } from '../../web/reconnect.js';
import { rejection, startCompanion, stopCompanion, typeCode, TEST_ORIGIN, until, WAIT_MS, within } from './companion.mjs';

const BALANCED = /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/;
const running = new Set();
after(async () => { for (const companion of running) await stopCompanion(companion); });

// A prefix of its own: its Wine server starts the plug-in processes of these companions without
// waiting behind the other tests' (a crash's replacement and the process started ahead of it, then
// the stop that waits for them).
const PREFIX = 'reconnect';

async function companionOn(port) {
  const companion = await startCompanion(['--allow-origin', TEST_ORIGIN, ...(port ? ['--port', String(port)] : [])], { prefix: PREFIX });
  running.add(companion);
  return companion;
}

async function stopped(companion) {
  running.delete(companion);
  return stopCompanion(companion);
}

class PageSocket extends WebSocket {
  constructor(url) {
    super(url, { origin: TEST_ORIGIN });
    PageSocket.last = this;
  }
}

function nextEvent(bridge, name) {
  return within(new Promise((resolve) => bridge.addEventListener(name, resolve, { once: true })), WAIT_MS, `the bridge's ${name} event`);
}

test('the wait before each new attempt doubles from 250 ms up to 10 s, with jitter below the step', () => {
  for (let attempt = 0; attempt < 12; attempt++) {
    const step = Math.min(RECONNECT_MOST_MS, RECONNECT_FIRST_MS * 2 ** attempt);
    for (let i = 0; i < 50; i++) {
      const delay = reconnectDelay(attempt);
      assert.ok(delay >= step / 2 && delay <= step, `attempt ${attempt}: ${delay} ms outside ${step / 2}..${step}`);
    }
  }
  assert.ok(reconnectDelay(1000) <= RECONNECT_MOST_MS, 'a long outage stays at the cap');
});

test('a crash of the page\'s plug-in process: the bridge emits crash with the instances, the call rejects with crash', async () => {
  const companion = await companionOn();
  const bridge = await connect({ url: companion.url, WebSocket: PageSocket, origin: TEST_ORIGIN, pair: true, onPairing: typeCode({ prefix: PREFIX }) });
  const plugin = await bridge.embed({ width: 100, height: 100 });
  const crashed = nextEvent(bridge, 'crash');
  PageSocket.last.sealedChannel.send(JSON.stringify({ id: 1e9, op: 'fault', fault: 'access-violation', method: 'LoginDeviceEx' }));
  const error = await rejection(plugin.LoginDeviceEx('192.0.2.10', 37777, 'admin', 'pw', 0), 'the faulting login');
  assert.ok(error instanceof BridgeError);
  assert.equal(error.code, 'crash');
  const event = await crashed;
  assert.deepEqual(event.instances, [plugin.instance]);
  assert.equal(event.code, 0xC0000005);
  assert.equal(bridge.state, 'open', 'the connection stays');
  const again = await bridge.embed({ width: 100, height: 100 });
  assert.notEqual(again.instance, plugin.instance);
  bridge.close();
  assert.match(await stopped(companion), BALANCED);
});

test('connect({reconnect: true}) comes back after the companion restarts; its calls in flight reject with closed', async () => {
  const first = await companionOn();
  const port = first.port;
  const bridge = await connect({ url: first.url, WebSocket: PageSocket, origin: TEST_ORIGIN, pair: true, onPairing: typeCode({ prefix: PREFIX }), reconnect: true });
  assert.equal(bridge.state, 'open');
  const plugin = await bridge.embed({ width: 100, height: 100 });
  const closing = nextEvent(bridge, 'close');
  // A box that nobody closes: pending when the companion goes.
  const inFlight = rejection(plugin.ShowConfigWnd(), 'the call in flight');
  await new Promise((resolve) => setTimeout(resolve, 300));
  await stopped(first);
  await closing;
  assert.equal((await inFlight).code, 'closed');
  assert.equal(bridge.state, 'connecting');
  assert.equal((await rejection(plugin.GetLoginID(), 'a call while connecting')).code, 'closed');

  const back = nextEvent(bridge, 'reconnect');
  const second = await companionOn(port);
  const event = await back;
  assert.equal(event.session, 2);
  assert.equal(bridge.state, 'open');
  // The new companion knows nothing of the old instance: the page embeds again.
  assert.equal((await rejection(plugin.GetLoginID(), 'a call on the old instance')).code, 'unknown-instance');
  const fresh = await bridge.embed({ width: 100, height: 100 });
  assert.equal(typeof fresh.instance, 'number');
  await bridge.ping();
  bridge.close();
  await until(() => bridge.state === 'closed', WAIT_MS, 'the closed state');
  assert.match(await stopped(second), BALANCED);
});

test('without reconnect, or after close(), a lost connection stays closed', async () => {
  const companion = await companionOn();
  const plain = await connect({ url: companion.url, WebSocket: PageSocket, origin: TEST_ORIGIN, pair: true, onPairing: typeCode({ prefix: PREFIX }) });
  const coming = await connect({ url: companion.url, WebSocket: PageSocket, origin: TEST_ORIGIN, pair: true, onPairing: typeCode({ prefix: PREFIX }), reconnect: true });
  coming.close();
  const lost = nextEvent(plain, 'close');
  await stopped(companion);
  await lost;
  assert.equal(plain.state, 'closed');
  let reconnected = false;
  coming.addEventListener('reconnect', () => { reconnected = true; });
  const again = await companionOn(companion.port);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal(plain.state, 'closed');
  assert.equal(coming.state, 'closed');
  assert.equal(reconnected, false, 'a closed bridge came back');
  await stopped(again);
});
