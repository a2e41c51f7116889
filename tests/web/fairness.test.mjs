// The companion serves pages in turn: a page that floods it delays another page's call by at most
// one request of each other page; a page that goes while its requests wait loses its instances
// all the same; a message box that one page's call shows leaves the other pages served.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { booksWhen, buildDir, open, outputMatching, REPLY_MS, root, startCompanion, stopCompanion, TEST_ORIGIN, until, WAIT_MS, within } from './companion.mjs';

const FLOODERS = 8;
const WAITING_BOUND = 256;  // a connection's requests that may wait at once
const BOX_CAPTION = 'ShowConfigWnd';

let companion;
// With the simulated recorder: its playback reports come from a timer.
before(async () => {
  companion = await startCompanion(['--allow-origin', TEST_ORIGIN, '--device', `Z:${path.join(root, 'examples', 'devices', 'demo.json')}`]);
});
after(async () => {
  const output = await stopCompanion(companion);
  assert.match(output, /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/);
});

async function embed(client) {
  const reply = await client.request({ op: 'embed', params: {} });
  assert.equal(reply.ok, true, JSON.stringify(reply));
  return reply.result.instance;
}

// `count` calls sent at once; resolves to their replies.
function flood(client, instance, count) {
  return Promise.all(Array.from({ length: count }, () =>
    client.request({ op: 'call', instance, method: 'ShowBurning', args: [] }, 60000)));
}

// Where the box stands, as the operator's desktop shows it: dismissbox under Wine in the
// companion's prefix ("--wait" until it is shown, "--press" its OK button).
function box(action) {
  return new Promise((resolve) => {
    execFile(path.join(root, 'cmake', 'wine-run.sh'),
      ['--build-dir', buildDir, path.join(buildDir, 'bin', 'dismissbox.exe'), action, BOX_CAPTION],
      { env: { ...process.env, VANTOR_WINE_TIMEOUT: '20' } },
      (error, stdout) => resolve({ code: error ? error.code : 0, output: stdout }));
  });
}

async function openFlooders() {
  const flooders = await Promise.all(Array.from({ length: FLOODERS }, () => open(companion.url)));
  const instances = [];
  for (const flooder of flooders) instances.push(await embed(flooder));
  return { flooders, instances };
}

test('a page\'s call waits for at most one request of each flooding page', async () => {
  const page = await open(companion.url);
  const { flooders, instances } = await openFlooders();
  const floods = flooders.map((flooder, index) => flood(flooder, instances[index], WAITING_BOUND));
  let drained = false;
  const allReplies = Promise.all(floods).then((replies) => { drained = true; return replies; });
  // The page's call is the books: it tells how many requests of all pages were waiting when it
  // arrived, and how many were served while it waited.
  const turns = [];
  const deadline = Date.now() + 60000;
  while (!drained && Date.now() < deadline) turns.push(await page.books());
  const replies = await within(allReplies, 60000, 'the flooders\' replies');
  for (const list of replies) {
    assert.equal(list.length, WAITING_BOUND);
    assert.ok(list.every((reply) => reply.ok), 'a flooder\'s call within the bound was refused');
  }
  const busiest = Math.max(...turns.map((turn) => turn.waiting));
  // Sent while the flood had queued up, else this measured nothing: first come, first served, it
  // would have waited for all of them.
  assert.ok(busiest >= WAITING_BOUND, `at most ${busiest} requests were ever waiting when the page's call came`);
  const longest = Math.max(...turns.map((turn) => turn.waitedFor));
  assert.ok(longest <= FLOODERS, `the page's call waited for ${longest} requests (${turns.length} calls; ${FLOODERS} flooders)`);
  await Promise.all([page, ...flooders].map((client) => client.close()));
});

test('a flood that never lets up does not hold back the timers behind a page\'s playback reports', async () => {
  const page = await open(companion.url);
  const instance = await embed(page);
  const call = (method, args) => page.request({ op: 'call', instance, method, args });
  assert.equal((await call('LoginDeviceEx', ['192.0.2.10', 37777, 'admin', 'demo-admin', 0])).ok, true);
  await call('AddEventListener', ['OutPutStringInfo', { listener: 1 }]);
  const { flooders, instances } = await openFlooders();
  // Each flooder sends its bound of calls and one more for every reply, for a while.
  let flooding = true;
  const floods = flooders.map(async (flooder, index) => {
    const one = async () => {
      while (flooding) await flooder.request({ op: 'call', instance: instances[index], method: 'ShowBurning', args: [] });
    };
    await Promise.all(Array.from({ length: WAITING_BOUND }, one));
  });
  await booksWhen(page, (books) => books.waiting >= WAITING_BOUND);
  const info = JSON.stringify({ channel: 0, start: '2026-12-22 10:00:00', end: '2026-12-22 10:15:00' });
  // The page's call waits for one request of each flooder (the first test); how long that is, is the machine's.
  const played = await within(call('PlayBackByRecordFileEx', ['ch0_20261222_100000.dav', info]), REPLY_MS, 'the playback call');
  assert.equal(played.ok, true, JSON.stringify(played));
  // The recorder reports progress every 200 ms: held back behind the flood, none would come before it ends.
  const progress = () => page.events.filter((event) => event.args[0] === 'PlayProgress').length;
  await until(() => progress() >= 3, WAIT_MS, () => `3 progress reports during the flood (${progress()} came)`);
  const stillWaiting = (await page.books()).waiting;
  flooding = false;
  await within(Promise.all(floods), WAIT_MS, 'the flood\'s end');
  assert.ok(stillWaiting >= WAITING_BOUND, `the flood had let up: ${stillWaiting} requests waiting`);
  await call('StopPlayBack', []);
  await Promise.all([page, ...flooders].map((client) => client.close()));
});

test('a page that goes while thousands of requests wait loses its instances; its requests are not served', async () => {
  const observer = await open(companion.url);
  const { flooders, instances } = await openFlooders();
  const logged = companion.output.length;
  for (const [index, flooder] of flooders.entries()) {
    flood(flooder, instances[index], WAITING_BOUND);
    flooder.socket.close();
  }
  const books = await booksWhen(observer, (current) => !current.instances.some((entry) => instances.includes(entry.instance)), 20000);
  assert.deepEqual(books.instances.filter((entry) => instances.includes(entry.instance)), [], 'a closed page\'s instance lives on');
  assert.equal(books.controls, 0);
  assert.equal(books.listeners, 0);
  const closeLine = /connection \d+ closed(?:; its (\d+) waiting requests are dropped)?/g;
  const output = await outputMatching(companion, (text) => [...text.slice(logged).matchAll(closeLine)].length >= FLOODERS);
  const closes = [...output.slice(logged).matchAll(closeLine)];
  assert.equal(closes.length, FLOODERS);
  const served = output.slice(logged).match(/ShowBurning\(\)/g)?.length ?? 0;
  const dropped = closes.reduce((sum, match) => sum + Number(match[1] ?? 0), 0);
  assert.ok(served + dropped <= FLOODERS * WAITING_BOUND, `${served} served and ${dropped} dropped of ${FLOODERS * WAITING_BOUND}`);
  await observer.close();
});

test('while one page\'s box is open, other pages are served and that page\'s next call waits for the box', async () => {
  const [owner, other, leaving] = await Promise.all([open(companion.url), open(companion.url), open(companion.url)]);
  const [ownerInstance, otherInstance, leavingInstance] = [await embed(owner), await embed(other), await embed(leaving)];
  const showing = owner.request({ op: 'call', instance: ownerInstance, method: 'ShowConfigWnd', args: [] });
  const shown = await box('--wait');
  assert.equal(shown.code, 0, shown.output);
  let nextAnswered = false;
  const next = owner.request({ op: 'call', instance: ownerInstance, method: 'ShowBurning', args: [] })
    .then((reply) => { nextAnswered = true; return reply; });

  // Another page is served while the box is open: its calls, an embed, its books.
  for (let i = 0; i < 5; i++) {
    const reply = await within(other.request({ op: 'call', instance: otherInstance, method: 'ShowBurning', args: [] }),
      10000, 'another page\'s call while the box is open');
    assert.equal(reply.ok, true);
  }
  const added = await within(embed(other), 10000, 'another page\'s embed while the box is open');
  const during = await within(other.books(), 10000, 'the books while the box is open');
  assert.equal(during.waiting, 1, 'the box\'s page has its next call waiting');
  assert.equal(nextAnswered, false, 'the box\'s page was served again while its call had not returned');

  // A page that goes while the box is open loses its instance at once.
  await leaving.close();
  await booksWhen(other, (books) => !books.instances.some((entry) => entry.instance === leavingInstance));

  const pressed = await box('--press');
  assert.equal(pressed.code, 0, pressed.output);
  const answer = await within(showing, 10000, 'ShowConfigWnd after its box was closed');
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal((await within(next, 10000, 'the page\'s next call after the box')).ok, true);
  assert.equal((await other.request({ op: 'destroy', instance: added })).ok, true);
  await Promise.all([owner.close(), other.close()]);
});

test('a page that goes while its box is open keeps its instance until the box closes; its waiting calls are dropped', async () => {
  const [owner, observer] = await Promise.all([open(companion.url), open(companion.url)]);
  const instance = await embed(owner);
  owner.request({ op: 'call', instance, method: 'ShowConfigWnd', args: [] });
  const shown = await box('--wait');
  assert.equal(shown.code, 0, shown.output);
  flood(owner, instance, WAITING_BOUND + 10);
  const answered = owner.replies.length;  // the embed
  const busy = await within(new Promise((resolve) => {
    const poll = () => (owner.replies.length >= answered + 10 ? resolve(owner.replies.slice(answered)) : setTimeout(poll, 10));
    poll();
  }), 10000, 'the refusals beyond the bound');
  assert.ok(busy.every((reply) => reply.error?.code === 'busy'), JSON.stringify(busy.slice(0, 3)));
  const logged = companion.output.length;
  await owner.close();
  const closing = await outputMatching(companion, (text) => /connection \d+ closed/.test(text.slice(logged)));
  assert.match(closing.slice(logged), new RegExp(`connection \\d+ closed; its ${WAITING_BOUND} waiting requests are dropped`));
  // Its call is still in progress: the instance stays until the call returns.
  const during = await observer.books();
  assert.ok(during.instances.some((entry) => entry.instance === instance), 'the instance went while its call was in progress');
  assert.equal(during.waiting, 0);

  const pressed = await box('--press');
  assert.equal(pressed.code, 0, pressed.output);
  const afterwards = await booksWhen(observer, (books) => !books.instances.some((entry) => entry.instance === instance));
  assert.ok(!afterwards.instances.some((entry) => entry.instance === instance), 'the closed page\'s instance lives on');
  assert.doesNotMatch(companion.output.slice(logged), /ShowBurning/, 'a closed page\'s call was served');
  await observer.close();
});
