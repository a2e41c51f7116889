// Pages in headless Chromium use the client against the companion under Wine.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import path from 'node:path';
import { booksWhen, open, root, startCompanion, stopCompanion } from './companion.mjs';
import { startPageServer } from './page-server.mjs';

const CHROMIUM = process.env.VANTOR_CHROMIUM ?? '/usr/bin/chromium';

let pages;
let companion;
let browser;
let observer;
before(async () => {
  pages = await startPageServer();
  [companion, browser] = await Promise.all([
    // The simulated device answers logins and reports back as a recorder would.
    startCompanion(['--allow-origin', pages.origin, '--device', `Z:${path.join(root, 'examples', 'devices', 'demo.json')}`]),
    chromium.launch({
      executablePath: CHROMIUM,
      args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
    }),
  ]);
  observer = await open(companion.url, { origin: pages.origin });
});
after(async () => {
  await observer?.close();
  await browser?.close();
  await pages?.close();
  const output = await stopCompanion(companion);
  assert.match(output, /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/);
});

async function newPage(options = {}) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
  await page.goto(`${pages.origin}/test-page.html`);
  await page.waitForFunction(() => window.vantor?.ready);
  await page.evaluate(async (url) => {
    window.bridge = await window.vantor.connect({ url, WebSocket: window.vantor.socketClass });
  }, companion.url);
  return { page, context };
}

function rectOf(books, instance) {
  return books.instances.find((entry) => entry.instance === instance);
}

test('login, live video, an event reaching a listener, and a false answer rejecting', async () => {
  const { page, context } = await newPage();
  const outcome = await page.evaluate(async () => {
    const plugin = await window.bridge.embed(document.getElementById('video'), { params: { videowindbarcolor: '#203040' } });
    const events = [];
    await plugin.AddEventListener('StateChanged', (...args) => events.push(['StateChanged', ...args]));
    await plugin.AddEventListener('ReturnWindInfo', (...args) => events.push(['ReturnWindInfo', ...args]));
    const refusedLogin = await plugin.LoginDeviceEx('192.0.2.10', 37777, 'admin', 'wrong', 0);
    const login = await plugin.LoginDeviceEx('192.0.2.10', 37777, 'admin', 'demo-admin', 0);
    const live = await plugin.ConnectRealVideo(0, 1);
    while (events.length < 3) await new Promise((resolve) => setTimeout(resolve, 10));
    let refused = null;
    try {
      await plugin.ConnectRealVideo('not a channel');
    } catch (error) {
      refused = { isError: error instanceof Error, message: error.message };
    }
    return { refusedLogin, login, live, events, refused };
  });
  await context.close();
  assert.equal(outcome.refusedLogin, 0);
  assert.ok(outcome.login > 0);
  assert.equal(outcome.live, true);
  // The device reported the refused login, the login (4 channels) and the opened live video.
  assert.deepEqual(outcome.events.slice(0, 2), [['StateChanged', 0, 2, 1], ['StateChanged', outcome.login, 1, 4]]);
  assert.equal(outcome.events[2][0], 'ReturnWindInfo');
  assert.deepEqual(outcome.events[2].slice(2), [outcome.login, 0, 1]);
  assert.deepEqual(outcome.refused, { isError: true, message: 'ConnectRealVideo answered false' });
  assert.equal(companion.output.includes('demo-admin'), false, 'the password stays out of the output');
});

test('the window follows its element when it moves, is resized or hidden, in device pixels', async () => {
  const { page, context } = await newPage({ deviceScaleFactor: 2, viewport: { width: 800, height: 600 } });
  const instance = await page.evaluate(async () => {
    window.plugin = await window.bridge.embed(document.getElementById('video'));
    return window.plugin.instance;
  });
  const origin = await page.evaluate(() => ({ x: window.screenX, y: window.screenY,
    border: Math.max(0, (window.outerWidth - window.innerWidth) / 2),
    bars: Math.max(0, window.outerHeight - window.innerHeight - Math.max(0, (window.outerWidth - window.innerWidth) / 2)) }));
  const expected = (left, top, width, height) => ({ x: Math.round((origin.x + origin.border + left) * 2),
    y: Math.round((origin.y + origin.bars + top) * 2), width: width * 2, height: height * 2 });
  const placed = await booksWhen(observer, (books) => rectOf(books, instance)?.visible);
  assert.deepEqual(rectOf(placed, instance).rect, expected(40, 60, 320, 180));

  await page.evaluate(() => Object.assign(document.getElementById('video').style, { left: '140px', top: '90px', width: '200px', height: '100px' }));
  const moved = await booksWhen(observer, (books) => rectOf(books, instance)?.rect.width === 400);
  assert.deepEqual(rectOf(moved, instance).rect, expected(140, 90, 200, 100));
  assert.equal(rectOf(moved, instance).visible, true);

  await page.evaluate(() => window.scrollTo(0, 50));
  const scrolled = await booksWhen(observer, (books) => rectOf(books, instance)?.rect.y === expected(140, 40, 200, 100).y);
  assert.deepEqual(rectOf(scrolled, instance).rect, expected(140, 40, 200, 100));

  await page.evaluate(() => { document.getElementById('video').style.display = 'none'; });
  const hidden = await booksWhen(observer, (books) => rectOf(books, instance)?.visible === false);
  assert.equal(rectOf(hidden, instance).visible, false);
  await context.close();
});

test('a page that closes mid-call: its instances are gone and the books balance', async () => {
  const baseline = await booksWhen(observer, (books) => books.instances.length === 0);
  const { page, context } = await newPage();
  await page.evaluate(async () => {
    const plugin = await window.bridge.embed(document.getElementById('video'));
    await plugin.LoginDeviceEx('192.0.2.10', 37777, 'admin', 'pw', 0);
    await plugin.AddEventListener('StateChanged', () => {});
    await window.bridge.embed({ width: 100, height: 100 });
    for (let i = 0; i < 200; i++) plugin.GetLoginID();  // in flight when the page goes
  });
  const during = await observer.books();
  assert.equal(during.instances.length, 2);
  await page.close();
  const afterwards = await booksWhen(observer, (books) => books.instances.length === 0);
  assert.deepEqual(afterwards.instances, []);
  for (const key of ['liveAllocations', 'objectReferences', 'misuses', 'listeners', 'controls']) {
    assert.equal(afterwards[key], baseline[key], key);
  }
  await context.close();
});

test('two pages at once: each gets its own answers and events, and cannot reach the other\'s instance', async () => {
  const first = await newPage();
  const second = await newPage();
  const run = (page, count) => page.evaluate(async (events) => {
    const plugin = await window.bridge.embed({ width: 160, height: 120 });
    const seen = [];
    await plugin.AddEventListener('StateChanged', (...args) => seen.push(args[0]));
    window.vantor.socket.send(JSON.stringify({ id: 1e9, op: 'notify', instance: plugin.instance, count: events }));
    const answers = [];
    for (let i = 0; i < 20; i++) answers.push(await plugin.SetGridNum(i, 1));
    while (seen.length < events) await new Promise((resolve) => setTimeout(resolve, 10));
    return { instance: plugin.instance, seen, answers };
  }, count);
  const [one, two] = await Promise.all([run(first.page, 30), run(second.page, 40)]);
  assert.notEqual(one.instance, two.instance);
  assert.deepEqual(one.seen, Array.from({ length: 30 }, (_, i) => i));
  assert.deepEqual(two.seen, Array.from({ length: 40 }, (_, i) => i));
  assert.equal(one.answers.length, 20);
  // The first page names the second's instance: refused, as for an instance that never was.
  const foreign = await first.page.evaluate(async (instance) => new Promise((resolve) => {
    const socket = window.vantor.socket;
    socket.addEventListener('message', function reply(event) {
      const message = JSON.parse(event.data);
      if (message.id !== 77) return;
      socket.removeEventListener('message', reply);
      resolve(message.error?.code);
    });
    socket.send(JSON.stringify({ id: 77, op: 'destroy', instance }));
  }), two.instance);
  assert.equal(foreign, 'unknown-instance');
  assert.ok(rectOf(await observer.books(), two.instance), 'the second page\'s instance is still there');
  await first.context.close();
  await second.context.close();
});
