// Two pages in headless Chromium: one page's plug-in process faults or hangs inside a login while
// the other page calls and receives events; the first page gets crash or hang and embeds afresh,
// the other loses no answer and no event.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import path from 'node:path';
import { booksWhen, open, root, startCompanion, stopCompanion, typesPairingCodes, until, WAIT_MS, within } from './companion.mjs';
import { startPageServer } from './page-server.mjs';

const CHROMIUM = process.env.VANTOR_CHROMIUM ?? '/usr/bin/chromium';
const HANG_SECONDS = 3;
const ACCESS_VIOLATION = 0xC0000005;
const BALANCED = /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/;

let pages;
let companion;
let browser;
before(async () => {
  pages = await startPageServer();
  [companion, browser] = await Promise.all([
    startCompanion(['--allow-origin', pages.origin, '--hang-timeout', String(HANG_SECONDS),
      '--device', `Z:${path.join(root, 'examples', 'devices', 'demo.json')}`]),
    within(chromium.launch({
      executablePath: CHROMIUM,
      timeout: WAIT_MS,
      args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
    }), WAIT_MS + 5000, 'headless Chromium\'s start'),
  ]);
});
after(async () => {
  if (browser) await within(browser.close(), WAIT_MS, 'the browser\'s end');
  await pages?.close();
  assert.match(await stopCompanion(companion), BALANCED);
  assert.deepEqual(companion.leftBehind, [], 'plug-in processes left after the front stopped');
});

function inPage(page, what, script, argument, ms = WAIT_MS) {
  return within(page.evaluate(script, argument), ms, what);
}

async function newPage() {
  const context = await within(browser.newContext(), WAIT_MS, 'a new browser context');
  const page = await within(context.newPage(), WAIT_MS, 'a new page');
  await typesPairingCodes(page);
  page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
  await within(page.goto(`${pages.origin}/test-page.html`, { timeout: WAIT_MS }), WAIT_MS + 5000, 'the test page\'s load');
  await within(page.waitForFunction(() => window.vantor?.ready, null, { timeout: WAIT_MS }), WAIT_MS + 5000, 'the test page\'s script');
  await inPage(page, 'the page\'s connection to the companion', async (url) => {
    window.bridge = await window.vantor.connect({ url, WebSocket: window.vantor.socketClass, pair: true });
    // A diagnostic operation beside the bridge, on its sealed channel, answered by id: answers to
    // these ids are taken before the bridge sees them.
    let nextId = 1e9;
    const waiting = new Map();
    const channel = window.vantor.socket.sealedChannel;
    const bridgeReceives = channel.onmessage;
    channel.onmessage = (event) => {
      const answer = typeof event.data === 'string' ? JSON.parse(event.data) : null;
      const resolve = waiting.get(answer?.id);
      if (!resolve) return bridgeReceives(event);
      waiting.delete(answer.id);
      return resolve(answer);
    };
    window.diagnostic = (message) => new Promise((resolve) => {
      const id = nextId++;
      waiting.set(id, resolve);
      channel.send(JSON.stringify({ id, ...message }));
    });
  }, companion.url);
  return { page, context };
}

// The steady page logs in, then calls and asks for numbered events, one after another, until told
// to stop; it answers with what it was given.
async function startSteady(page) {
  return inPage(page, 'the steady page\'s start', async () => {
    const plugin = await window.bridge.embed({ width: 160, height: 120 });
    const login = await plugin.LoginDeviceEx('192.0.2.10', 37777, 'admin', 'demo-admin', 0);
    const steady = window.steady = { login, answers: [], failures: [], events: [], asked: 0, going: true };
    await plugin.AddEventListener('StateChanged', (...args) => { if (args[2] === 0) steady.events.push(args[0]); });
    steady.running = (async () => {
      while (steady.going) {
        try {
          steady.answers.push(await plugin.GetLoginID());
        } catch (error) {
          steady.failures.push(error.code ?? error.message);
        }
        const notified = await window.diagnostic({ op: 'notify', instance: plugin.instance, count: 25 });
        if (notified.ok) steady.asked += 25; else steady.failures.push(notified.error?.code);
      }
    })();
    return login;
  });
}

async function stopSteady(page) {
  return inPage(page, 'the steady page\'s last events', async (ms) => {
    const steady = window.steady;
    steady.going = false;
    await steady.running;
    const deadline = Date.now() + ms;
    while (steady.events.length < steady.asked && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 10));
    return { login: steady.login, answers: steady.answers, failures: steady.failures, events: steady.events, asked: steady.asked };
  }, WAIT_MS / 2);
}

// Until the steady page has had `count` more calls answered than it had so far.
async function steadyAnswers(page, count, what) {
  const answered = () => page.evaluate(() => window.steady.answers.length);
  const from = await answered();
  await until(async () => (await answered()) >= from + count, WAIT_MS, `${count} of the steady page's calls answered ${what}`, 20);
}

function assertUndisturbed(steady) {
  assert.deepEqual(steady.failures, [], 'the steady page\'s calls were refused');
  assert.ok(steady.login > 0, `the steady page's login ${steady.login}`);
  assert.ok(steady.answers.length >= 5, `only ${steady.answers.length} calls of the steady page were answered`);
  assert.ok(steady.answers.every((answer) => answer === steady.login), 'a steady page\'s answer is not its login ID');
  // Each notify's events 0..24, every one of them, in order.
  assert.equal(steady.events.length, steady.asked, `${steady.events.length} of ${steady.asked} events came`);
  assert.deepEqual(steady.events, Array.from({ length: steady.asked }, (_, index) => index % 25), 'the events, in order');
}

// The faulty page: an embed, the fault armed, a login that does not come back; then what the
// bridge said, and a fresh embed that logs in.
function faultyRun(page, fault) {
  return inPage(page, `a page whose process meets ${fault} in a login`, async ({ kind, ms }) => {
    const ended = [];
    for (const name of ['crash', 'hang']) {
      window.bridge.addEventListener(name, (event) => ended.push({ name, instances: event.instances, code: event.code }));
    }
    const plugin = await window.bridge.embed({ width: 160, height: 120 });
    const armed = await window.diagnostic({ op: 'fault', fault: kind, method: 'LoginDeviceEx' });
    let rejected = null;
    try {
      await plugin.LoginDeviceEx('192.0.2.10', 37777, 'admin', 'demo-admin', 0);
    } catch (error) {
      rejected = error.code;
    }
    const deadline = Date.now() + ms;
    while (ended.length === 0 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 10));
    let lostCall = null;
    try {
      await plugin.GetLoginID();
    } catch (error) {
      lostCall = error.code;
    }
    const fresh = await window.bridge.embed({ width: 160, height: 120 });
    const login = await fresh.LoginDeviceEx('192.0.2.10', 37777, 'admin', 'demo-admin', 0);
    return { armed: armed.ok, lost: plugin.instance, rejected, ended, lostCall, fresh: fresh.instance, login };
  }, { kind: fault, ms: WAIT_MS / 2 }, WAIT_MS + 20000);
}

const cases = [
  { fault: 'access-violation', event: 'crash', code: ACCESS_VIOLATION },
  { fault: 'hang', event: 'hang', code: 0xE0DE0001 },
];

for (const { fault, event, code } of cases) {
  test(`a page whose process meets ${fault} in a login gets ${event} and embeds afresh; another page loses nothing`, async () => {
    const [faulty, steady] = [await newPage(), await newPage()];
    await startSteady(steady.page);
    await steadyAnswers(steady.page, 3, 'before the fault');
    const started = Date.now();
    const outcome = await faultyRun(faulty.page, fault);
    const elapsed = Date.now() - started;
    await steadyAnswers(steady.page, 3, 'once the fresh process is there as well');
    const undisturbed = await stopSteady(steady.page);
    await Promise.all([faulty.context.close(), steady.context.close()]);

    assert.equal(outcome.armed, true);
    assert.equal(outcome.rejected, event, 'the login in progress rejects with the reason');
    assert.deepEqual(outcome.ended, [{ name: event, instances: [outcome.lost], code }]);
    assert.equal(outcome.lostCall, event, 'a later call on the lost instance rejects with the reason');
    assert.notEqual(outcome.fresh, outcome.lost);
    assert.ok(outcome.login > 0, `the fresh process's login ${outcome.login}`);
    if (event === 'hang') assert.ok(elapsed >= HANG_SECONDS * 1000, `hang reported after ${elapsed} ms`);
    assertUndisturbed(undisturbed);
  });
}

test('no plug-in process of the pages is left once they have gone', async () => {
  const observer = await open(companion.url, { origin: pages.origin });
  // The closed pages' processes end once their pipes close: only the one started ahead stays.
  const books = await booksWhen(observer, (current) => current.processes.length === 1);
  await observer.close();
  assert.deepEqual(books.instances, [], 'an instance of a closed page lives on');
});
