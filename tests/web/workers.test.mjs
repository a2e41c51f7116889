// Each page's instances live in a plug-in process of its own: a process that faults, hangs or
// breaks its protocol costs only its own page its instances, and no process outlives its page, its
// front or its crash.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { open, pluginProcesses, root, startCompanion, stopCompanion, TEST_ORIGIN, until, WAIT_MS, within } from './companion.mjs';

const DEVICE = ['--device', `Z:${path.join(root, 'examples', 'devices', 'demo.json')}`];
const ACCESS_VIOLATION = 0xC0000005;
const BALANCED = /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/;
const HANG_SECONDS = 7;  // above the 5 s after which a call is reported slow

let companion;
before(async () => {
  companion = await startCompanion(['--allow-origin', TEST_ORIGIN, ...DEVICE, '--hang-timeout', String(HANG_SECONDS)]);
});
after(async () => {
  assert.match(await stopCompanion(companion), BALANCED);
  assert.deepEqual(companion.leftBehind, [], 'plug-in processes left after the front stopped');
});

async function embed(client) {
  const reply = await client.request({ op: 'embed', params: {} });
  assert.equal(reply.ok, true, JSON.stringify(reply));
  return reply.result.instance;
}

const call = (client, instance, method, args = []) => client.request({ op: 'call', instance, method, args });
const login = (client, instance) => call(client, instance, 'LoginDeviceEx', ['192.0.2.10', 37777, 'admin', 'demo-admin', 0]);

function eventOf(client, name) {
  return until(() => client.events.find((event) => event.event === name), WAIT_MS, `the ${name} event`);
}

// A page that goes on working meanwhile: calls one after another and asks for numbered events.
function steadyPage(client, instance) {
  let going = true;
  const answers = [];
  let asked = 0;
  const running = (async () => {
    await call(client, instance, 'AddEventListener', ['StateChanged', { listener: 1 }]);
    while (going) {
      answers.push(await call(client, instance, 'GetLoginID'));
      const notified = await client.request({ op: 'notify', instance, count: 20 });
      if (notified.ok) asked += 20;
    }
  })();
  return {
    async stop() {
      going = false;
      await within(running, WAIT_MS, 'the steady page\'s last call');
      const events = () => client.events.filter((event) => event.event === 'listener');
      await until(() => events().length >= asked, WAIT_MS, () => `${asked} events (${events().length} came)`);
      return { answers, asked, events: events() };
    },
  };
}

test('each page has a process of its own; none is left after its page goes', async () => {
  const [first, second] = await Promise.all([open(companion.url), open(companion.url)]);
  await embed(first);
  await embed(first);
  await embed(second);
  const books = await first.books();
  // The two pages' processes and the one started ahead.
  assert.equal(books.processes.length, 3, JSON.stringify(books.processes));
  await until(() => pluginProcesses(companion).length === 3, WAIT_MS, () => `3 plug-in processes (${pluginProcesses(companion).length})`);
  assert.deepEqual(books.instances.map((entry) => entry.mine), [true, true, false]);
  await first.close();
  await until(() => pluginProcesses(companion).length === 2, WAIT_MS, 'the end of the closed page\'s process');
  await second.close();
  await until(() => pluginProcesses(companion).length === 1, WAIT_MS, 'only the process started ahead');
});

test('a fault inside a control-library call: crash for that page, a fresh process at its next embed, the other page undisturbed', async (t) => {
  const [faulty, steady] = await Promise.all([open(companion.url), open(companion.url)]);
  t.after(() => Promise.all([faulty.close(), steady.close()]));
  const lost = [await embed(faulty), await embed(faulty)];
  const steadyInstance = await embed(steady);
  assert.ok((await login(steady, steadyInstance)).result > 0);
  const running = steadyPage(steady, steadyInstance);
  const before = pluginProcesses(companion);

  assert.equal((await faulty.request({ op: 'fault', fault: 'access-violation', method: 'LoginDeviceEx' })).ok, true);
  const rejected = await login(faulty, lost[0]);
  assert.equal(rejected.error?.code, 'crash', JSON.stringify(rejected));
  const crash = await eventOf(faulty, 'crash');
  assert.deepEqual(crash.instances, lost);
  assert.equal(crash.code, ACCESS_VIOLATION);
  // A later call on a lost instance rejects with the reason; the next embed gets a fresh process.
  assert.equal((await call(faulty, lost[1], 'GetLoginID')).error?.code, 'crash');
  const fresh = await embed(faulty);
  assert.ok(!lost.includes(fresh));
  assert.ok((await login(faulty, fresh)).result > 0, 'the fresh process logs in');

  const { answers, asked, events } = await running.stop();
  assert.ok(answers.length > 0 && answers.every((answer) => answer.ok && answer.result === answers[0].result),
    'the other page\'s calls all succeeded');
  // Every event it asked for, in order.
  const numbers = events.map((event) => event.args[0]);
  assert.equal(numbers.length, asked);
  assert.deepEqual(numbers, Array.from({ length: asked }, (_, index) => index % 20));
  const now = pluginProcesses(companion);
  assert.equal(now.length, before.length, `the crashed process was replaced by one, no more (${before} -> ${now})`);
  assert.match(companion.output, /connection \d+: its plug-in process \d+ crashed \(exit code 0xC0000005\); 2 instances lost/);
});

test('a process that breaks its protocol is ended and reported as crashed', async () => {
  // Each case in a page of its own, all at once; the log says why each process was ended.
  const broke = 'it sent what is not a frame of its protocol';
  const cases = { oversize: broke, 'unknown-frame': broke, 'bad-text': broke, 'stray-reply': broke, positions: broke,
    close: 'it closed its channel and ran on' };
  const start = companion.output.length;
  await Promise.all(Object.keys(cases).map(async (fault) => {
    const page = await open(companion.url);
    const instance = await embed(page);
    page.request({ op: 'fault', fault }).catch(() => {});
    const crash = await eventOf(page, 'crash');
    assert.deepEqual(crash.instances, [instance], fault);
    assert.equal((await call(page, instance, 'GetLoginID')).error?.code, 'crash', fault);
    await embed(page);  // and a fresh one
    await page.close();
  }));
  // The page hears of the crash before the front's log line is written.
  const reasons = () => companion.output.slice(start).split('\n')
    .map((line) => /its plug-in process \d+ crashed \(exit code 0x[0-9A-F]+: (.*)\); 1 instances lost/.exec(line)?.[1])
    .filter(Boolean).sort();
  await until(() => reasons().length >= Object.keys(cases).length, WAIT_MS, () => `the log's reasons (${reasons()})`);
  assert.deepEqual(reasons(), Object.values(cases).sort());
  await until(() => pluginProcesses(companion).length === 1, WAIT_MS, () => `only the process started ahead (${pluginProcesses(companion).length})`);
});

test('a call that does not return: slow after 5 s, hang at the timeout; another page is served meanwhile', async (t) => {
  const [stuck, other] = await Promise.all([open(companion.url), open(companion.url)]);
  t.after(() => Promise.all([stuck.close(), other.close()]));
  const instance = await embed(stuck);
  const otherInstance = await embed(other);
  assert.equal((await stuck.request({ op: 'fault', fault: 'hang', method: 'LoginDeviceEx' })).ok, true);
  const started = Date.now();
  let hungEnded = false;
  const hung = login(stuck, instance).finally(() => { hungEnded = true; });
  // Served while the other page's call is stuck.
  for (let i = 0; i < 5; i++) {
    const answer = await within(call(other, otherInstance, 'GetLoginID'), WAIT_MS, 'another page\'s call during the hang');
    assert.equal(answer.ok, true);
    assert.equal(hungEnded, false, 'another page\'s call waited for the hang to end');
  }
  const slow = await eventOf(stuck, 'slow');
  assert.deepEqual([slow.instance, slow.seconds], [instance, 5]);
  const slowAt = Date.now() - started;
  assert.ok(slowAt >= 4500, `slow after ${slowAt} ms`);
  const rejected = await hung;
  assert.equal(rejected.error?.code, 'hang', JSON.stringify(rejected));
  const elapsed = Date.now() - started;
  assert.ok(elapsed >= HANG_SECONDS * 1000 - 500, `ended after ${elapsed} ms, before the timeout`);
  const hang = await eventOf(stuck, 'hang');
  assert.deepEqual(hang.instances, [instance]);
  assert.ok((await login(stuck, await embed(stuck))).result > 0, 'a fresh process after the hang');
});

test('a box of the plug-in that stays open is not a hang', async () => {
  const owner = await open(companion.url);
  const instance = await embed(owner);
  const showing = owner.request({ op: 'call', instance, method: 'ShowConfigWnd', args: [] }, 60000);
  // Longer than the hang timeout; the box is then closed from outside, as an operator would.
  await new Promise((resolve) => setTimeout(resolve, (HANG_SECONDS + 2) * 1000));
  assert.deepEqual(owner.events.filter((event) => ['hang', 'crash', 'slow'].includes(event.event)), []);
  const { execFile } = await import('node:child_process');
  const { buildDir } = await import('./companion.mjs');
  await new Promise((resolve) => execFile(path.join(root, 'cmake', 'wine-run.sh'),
    ['--build-dir', buildDir, path.join(buildDir, 'bin', 'dismissbox.exe'), '--press', 'ShowConfigWnd'],
    { env: { ...process.env, VANTOR_WINE_TIMEOUT: '20' } }, resolve));
  assert.equal((await within(showing, WAIT_MS, 'ShowConfigWnd after its box was closed')).ok, true);
  await owner.close();
});

test('a process that floods a page that does not read: the page is dropped at its bound, its process ended at the hang timeout', async () => {
  const [flooded, observer] = await Promise.all([open(companion.url), open(companion.url)]);
  await embed(flooded);
  // Its process and the one started ahead once its embed was answered.
  const count = 2;
  await until(() => pluginProcesses(companion).length === count, WAIT_MS, () => `${count} plug-in processes (${pluginProcesses(companion).length})`);
  flooded.socket._socket.pause();
  flooded.socket.send(JSON.stringify({ id: 99, op: 'fault', fault: 'flood' }));
  await until(async () => /dropped: it does not read what it is sent/.test(companion.output), WAIT_MS, 'the flooded page dropped');
  await until(() => pluginProcesses(companion).length === count - 1, WAIT_MS, 'the flooding process ended');
  assert.equal((await observer.request({ op: 'ping' })).ok, true, 'the front serves on');
  flooded.socket.terminate();
  await observer.close();
});
