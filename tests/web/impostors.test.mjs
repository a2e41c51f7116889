// A program on the companion's ports that poses as it, against the page client in Node and in
// headless Chromium: whatever it answers, and however fast, it never gets a frame beyond the
// handshake's first nor a login's password, the page keeps its key, and once the real companion is
// reachable the page connects to it. One table of answers, through every way the program comes first.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { chromium } from 'playwright-core';
import WebSocket from 'ws';
import { connect } from '../../web/vantorplug-client.js';
import { impostor, IMPOSTOR_ANSWERS, plainSockets } from './attackers.mjs';
import { freeRange, startCompanion, stopCompanion, TEST_ORIGIN, typeCode, typesPairingCodes, until, WAIT_MS, within } from './companion.mjs';
import { startPageServer } from './page-server.mjs';

const CHROMIUM = process.env.VANTOR_CHROMIUM ?? '/usr/bin/chromium';
const PASSWORD = 'impostor-bait-80417';
const MAX_CONNECTIONS = 64;  // kMaxConnections
const BALANCED = /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/;
const ANSWERS = Object.keys(IMPOSTOR_ANSWERS);

// The range: an impostor on its first port from the start, the companion on the next; the third is
// where the companion goes when its own port was taken while it was stopped.
let ports;
let pages;
let browser = null;
let companion;
const impostors = [];
before(async () => {
  pages = await startPageServer();
  ports = await freeRange(3);
  impostors.push(await impostor(ports[0]));
  [companion, browser] = await Promise.all([
    companionInRange(),
    existsSync(CHROMIUM) ? within(chromium.launch({ executablePath: CHROMIUM, timeout: WAIT_MS,
      args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'] }),
    WAIT_MS + 5000, 'headless Chromium\'s start') : null,
  ]);
  assert.equal(companion.port, ports[0] + 1, 'the companion took the port after the impostor\'s');
});
after(async () => {
  if (browser) await within(browser.close(), WAIT_MS, 'the browser\'s end');
  await pages?.close();
  for (const program of impostors) await program.close();
  if (companion) assert.match(await stopCompanion(companion), BALANCED);
});

function companionInRange() {
  return startCompanion(['--ports', `${ports[0]}-${ports[1]}`, '--allow-origin', TEST_ORIGIN, '--allow-origin', pages.origin]);
}

const answering = (answer) => { for (const program of impostors) program.answer = answer; };

// Where each impostor's connections stand, for impostorsGotOnlyHellos.
const marks = () => new Map(impostors.map((program) => [program, program.connections.length]));

// What every impostor got since `since`: at most the handshake's first frame on each connection,
// never the password.
function impostorsGotOnlyHellos(since, what) {
  for (const program of impostors) {
    program.connections.slice(since.get(program) ?? 0).forEach((frames) => {
      const shown = frames.map((frame) => String(frame).slice(0, 160)).join(' | ');
      assert.equal(frames.some((frame) => Buffer.from(frame).includes(PASSWORD)), false,
        `${what}: the password reached the impostor on ${program.port}: ${shown}`);
      assert.ok(frames.length <= 1, `${what}: a connection to the impostor on ${program.port} got ${frames.length} frames: ${shown}`);
      if (frames.length) assert.equal(JSON.parse(frames[0]).hello, 1, `${what}: the first frame is not a hello: ${shown}`);
    });
  }
}

// In the page (or in Node): a connect, and on the bridge it gives an instance and a login with the password.
async function visit(connectTo, options, password) {
  let bridge;
  try {
    bridge = await connectTo(options);
  } catch (error) {
    return { ok: false, code: error.code, message: error.message };
  }
  try {
    const plugin = await bridge.embed({ width: 64, height: 48 });
    return { ok: true, login: await plugin.LoginDeviceEx('192.0.2.10', 37777, 'admin', password, 0) };
  } catch (error) {
    return { ok: false, connected: true, code: error.code, message: error.message };
  } finally {
    bridge.close();
  }
}

// A page of each kind: `visit(options)` as above, `opened()` the urls its sockets went to,
// `keyId()` the pairing it keeps, `hold()` a connection with reconnect: true and `reconnected()` its
// return (then an instance and a login there).
const ENVIRONMENTS = [
  {
    name: 'Node',
    async newPage() {
      let kept = null;
      const opened = [];
      class PageSocket extends WebSocket {
        constructor(url) {
          super(url, { origin: TEST_ORIGIN });
          opened.push(url);
        }
      }
      const keyStore = { get: async () => kept, set: async (value) => { kept = value; }, delete: async () => { kept = null; } };
      const base = { WebSocket: PageSocket, origin: TEST_ORIGIN, keyStore, ports, timeout: WAIT_MS / 2, onPairing: typeCode() };
      let held = null;
      return {
        visit: (options) => visit(connect, { ...base, ...options }, PASSWORD),
        opened: async () => opened.slice(),
        keyId: async () => kept?.keyId ?? null,
        hold: async () => {
          held = await connect({ ...base, reconnect: true });
          held.back = new Promise((resolve) => held.addEventListener('reconnect', resolve, { once: true }));
        },
        reconnected: async () => {
          await held.back;
          return visit(async () => held, {}, PASSWORD);
        },
        close: async () => held?.close(),
      };
    },
  },
  {
    name: 'Chromium',
    async newPage() {
      const context = await within(browser.newContext(), WAIT_MS, 'a new browser context');
      const page = await within(context.newPage(), WAIT_MS, 'a new page');
      await typesPairingCodes(page);
      page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
      await within(page.goto(`${pages.origin}/test-page.html`, { timeout: WAIT_MS }), WAIT_MS + 5000, 'the test page\'s load');
      await within(page.waitForFunction(() => window.vantor?.ready, null, { timeout: WAIT_MS }), WAIT_MS + 5000, 'the test page\'s script');
      await page.evaluate(() => {
        window.opened = [];
        window.vantor.recording = class extends WebSocket {
          constructor(url) {
            super(url);
            window.opened.push(url);
          }
        };
      });
      const base = { ports, timeout: WAIT_MS / 2 };
      const inPage = (what, script, ms = 3 * WAIT_MS) => within(page.evaluate(script), ms, what);
      return {
        visit: (options) => inPage(`a visit with ${JSON.stringify(options)}`,
          `(${visit})(window.vantor.connect, { ...${JSON.stringify({ ...base, ...options })}, WebSocket: window.vantor.recording }, ${JSON.stringify(PASSWORD)})`),
        opened: () => page.evaluate(() => window.opened.slice()),
        keyId: () => page.evaluate(async () => {
          const db = await new Promise((resolve, reject) => {
            const request = indexedDB.open('vantorplug', 1);
            request.onupgradeneeded = () => request.result.createObjectStore('pairing');
            request.onsuccess = () => resolve(request.result);
            request.onerror = () => reject(request.error);
          });
          const kept = await new Promise((resolve, reject) => {
            const request = db.transaction('pairing', 'readonly').objectStore('pairing').get('companion');
            request.onsuccess = () => resolve(request.result ?? null);
            request.onerror = () => reject(request.error);
          });
          db.close();
          return kept?.keyId ?? null;
        }),
        hold: () => inPage('a connection that comes back', `(async () => {
          window.held = await window.vantor.connect({ ...${JSON.stringify(base)}, WebSocket: window.vantor.recording, reconnect: true });
          window.back = new Promise((resolve) => window.held.addEventListener('reconnect', resolve, { once: true }));
        })()`),
        reconnected: () => inPage('the return of the connection that comes back',
          `window.back.then(() => (${visit})(async () => window.held, {}, ${JSON.stringify(PASSWORD)}))`),
        close: () => within(context.close(), WAIT_MS, 'the end of a browser context'),
      };
    },
  },
].filter(({ name }) => name !== 'Chromium' || existsSync(CHROMIUM));

// The page's pairing with the real companion, as the test rig makes one.
async function pairedWithCompanion(page) {
  const paired = await page.visit({ pair: true, url: companion.url });
  assert.equal(paired.ok, true, `the pairing with the companion: ${JSON.stringify(paired)}`);
  const keyId = await page.keyId();
  assert.ok(keyId, 'no key kept after the pairing');
  return keyId;
}

const atCompanion = (outcome, what) => {
  assert.equal(outcome.ok, true, `${what}: ${JSON.stringify(outcome)}`);
  assert.equal(typeof outcome.login, 'number', `${what}: the login at the companion`);
};

const unproven = (outcome, what) => {
  assert.equal(outcome.code, 'unproven-companion', `${what}: ${JSON.stringify(outcome)}`);
  assert.match(outcome.message, /not the paired companion/, what);
};

test('a page without a key that did not ask to pair is refused with unpaired, and opens no socket', async () => {
  for (const environment of ENVIRONMENTS) {
    const page = await environment.newPage();
    const before = impostors[0].connections.length;
    const outcome = await page.visit({});
    assert.equal(outcome.code, 'unpaired', `${environment.name}: ${JSON.stringify(outcome)}`);
    assert.match(outcome.message, /connect\(\{pair: true\}\)/, environment.name);
    assert.deepEqual(await page.opened(), [], `${environment.name}: sockets opened`);
    assert.equal(impostors[0].connections.length, before, `${environment.name}: the impostor was reached`);
    assert.equal(await page.keyId(), null, environment.name);
    await page.close();
  }
});

test('a page that asks to pair passes over an impostor on the first port and pairs with the companion on the next', async () => {
  const since = marks();
  for (const environment of ENVIRONMENTS) {
    for (const answer of ANSWERS) {
      const what = `${environment.name}, an impostor answering ${answer}`;
      answering(answer);
      const page = await environment.newPage();
      atCompanion(await page.visit({ pair: true }), what);
      assert.ok(await page.keyId(), `${what}: no key kept`);
      assert.equal((await page.opened())[0], `ws://127.0.0.1:${ports[0]}`, `${what}: the impostor's port was not tried first`);
      await page.close();
      impostorsGotOnlyHellos(since, what);
    }
  }
});

test('a paired page passes over an impostor on the first port and proves its companion on the next', async () => {
  const since = marks();
  for (const environment of ENVIRONMENTS) {
    const page = await environment.newPage();
    const keyId = await pairedWithCompanion(page);
    for (const answer of ANSWERS) {
      const what = `${environment.name}, an impostor answering ${answer}`;
      answering(answer);
      const tried = (await page.opened()).length;
      atCompanion(await page.visit({}), what);
      assert.equal((await page.opened())[tried], `ws://127.0.0.1:${ports[0]}`, `${what}: the impostor's port was not tried first`);
      assert.equal(await page.keyId(), keyId, `${what}: the page's key`);
      impostorsGotOnlyHellos(since, what);
    }
    await page.close();
  }
});

test('a paired page whose companion\'s connections are all held by plain sockets gives the impostor nothing, and connects once they close', async () => {
  const paged = [];
  for (const environment of ENVIRONMENTS) {
    const page = await environment.newPage();
    paged.push({ environment, page, keyId: await pairedWithCompanion(page) });
  }
  const since = marks();
  const holders = await plainSockets(companion.port, MAX_CONNECTIONS);
  try {
    for (const { environment, page, keyId } of paged) {
      for (const answer of ANSWERS) {
        const what = `${environment.name}, the companion full, an impostor answering ${answer}`;
        answering(answer);
        const outcome = await page.visit({});
        // A companion that closes sockets which send nothing lets the page in: as good an outcome.
        if (outcome.ok) atCompanion(outcome, what); else unproven(outcome, what);
        assert.equal(await page.keyId(), keyId, `${what}: the page's key`);
        impostorsGotOnlyHellos(since, what);
      }
    }
  } finally {
    holders.close();
  }
  for (const { environment, page, keyId } of paged) {
    const what = `${environment.name}, once the plain sockets closed`;
    // The companion counts a closed socket out once it has handled its close.
    const outcome = await until(async () => {
      const tried = await page.visit({});
      return tried.ok && tried;
    }, WAIT_MS, `${what}: a visit that reaches the companion`, 100);
    atCompanion(outcome, what);
    assert.equal(await page.keyId(), keyId, `${what}: the page's key`);
    await page.close();
  }
  impostorsGotOnlyHellos(since, 'once the plain sockets closed');
});

test('a paired page whose companion stopped and whose port an impostor took keeps its key, and a reconnect never pairs', async () => {
  const paged = [];
  for (const environment of ENVIRONMENTS) {
    const page = await environment.newPage();
    const keyId = await pairedWithCompanion(page);
    const holding = await environment.newPage();
    paged.push({ environment, page, keyId, holding, holdingKeyId: await pairedWithCompanion(holding) });
    await holding.hold();
  }
  const since = marks();
  const stoppedPort = companion.port;
  assert.match(await stopCompanion(companion), BALANCED);
  companion = null;
  impostors.push(await impostor(stoppedPort));
  const stoppedUrl = `ws://127.0.0.1:${stoppedPort}`;
  for (const entry of paged) entry.tried = (await entry.holding.opened()).length;
  for (const { environment, page, keyId, holding, holdingKeyId, tried } of paged) {
    for (const answer of ANSWERS) {
      const what = `${environment.name}, the companion stopped, impostors answering ${answer}`;
      answering(answer);
      unproven(await page.visit({}), what);
      assert.equal(await page.keyId(), keyId, `${what}: the page's key`);
      impostorsGotOnlyHellos(since, what);
    }
    // The connection that comes back has tried the impostor on the companion's own port.
    await until(async () => (await holding.opened()).slice(tried).includes(stoppedUrl), 2 * WAIT_MS,
      `${environment.name}: the reconnecting page's attempt at the impostor on the companion's port`, 100);
    assert.equal(await holding.keyId(), holdingKeyId, `${environment.name}: the reconnecting page's key`);
  }
  companion = await companionInRange();
  assert.equal(companion.port, ports[1], 'the companion took the port after the impostors\'');
  for (const { environment, page, keyId, holding, holdingKeyId } of paged) {
    const what = `${environment.name}, the companion back on another port`;
    atCompanion(await page.visit({}), what);
    assert.equal(await page.keyId(), keyId, `${what}: the page's key`);
    atCompanion(await within(holding.reconnected(), 3 * WAIT_MS, `${what}: the reconnect`), `${what}: the reconnected page`);
    assert.equal(await holding.keyId(), holdingKeyId, `${what}: the reconnected page's key`);
    await page.close();
    await holding.close();
  }
  impostorsGotOnlyHellos(since, 'once the companion was back');
});
