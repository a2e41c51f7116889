// Pages in headless Chromium use the client against the companion under Wine.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import path from 'node:path';
import { booksWhen, open, root, startCompanion, stopCompanion, typesPairingCodes, WAIT_MS, within } from './companion.mjs';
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
    within(chromium.launch({
      executablePath: CHROMIUM,
      timeout: WAIT_MS,
      args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
    }), WAIT_MS + 5000, 'headless Chromium\'s start'),
  ]);
  observer = await open(companion.url, { origin: pages.origin });
});
after(async () => {
  await observer?.close();
  if (browser) await within(browser.close(), WAIT_MS, 'the browser\'s end');
  await pages?.close();
  const output = await stopCompanion(companion);
  assert.match(output, /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/);
});

async function newPage(options = {}) {
  const context = await within(browser.newContext(options), WAIT_MS, 'a new browser context');
  const page = await within(context.newPage(), WAIT_MS, 'a new page');
  await typesPairingCodes(page);
  page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
  await within(page.goto(`${pages.origin}/test-page.html`, { timeout: WAIT_MS }), WAIT_MS + 5000, 'the test page\'s load');
  await within(page.waitForFunction(() => window.vantor?.ready, null, { timeout: WAIT_MS }), WAIT_MS + 5000, 'the test page\'s script');
  await inPage(page, 'the page\'s connection to the companion', async (url) => {
    window.bridge = await window.vantor.connect({ url, WebSocket: window.vantor.socketClass, pair: true });
  }, companion.url);
  return { page, context };
}

// What `script` resolves to in the page; fails naming `what` if it does not end within the deadline.
function inPage(page, what, script, argument, ms = WAIT_MS) {
  return within(page.evaluate(script, argument), ms, what);
}

function closing(context) {
  return within(context.close(), WAIT_MS, 'the end of a browser context');
}

function rectOf(books, instance) {
  return books.instances.find((entry) => entry.instance === instance);
}

test('login, live video, an event reaching a listener, and a false answer rejecting', async () => {
  const { page, context } = await newPage();
  const outcome = await inPage(page, 'a login, live video, three events and a false answer', async () => {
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
  await closing(context);
  assert.equal(outcome.refusedLogin, 0);
  assert.ok(outcome.login > 0);
  assert.equal(outcome.live, true);
  // The device reported the refused login, the login (4 channels) and the opened live video.
  assert.deepEqual(outcome.events.slice(0, 2), [['StateChanged', 0, 2, 1], ['StateChanged', outcome.login, 1, 4]]);
  assert.equal(outcome.events[2][0], 'ReturnWindInfo');
  assert.deepEqual(outcome.events[2].slice(2), [outcome.login, 0, 1]);
  assert.deepEqual(outcome.refused, { isError: true, message: 'ConnectRealVideo refused: it takes 2 arguments, 1 given' });
  assert.equal(companion.output.includes('demo-admin'), false, 'the password stays out of the output');
});

test('the window follows its element when it moves, is resized or hidden, in device pixels', async () => {
  const { page, context } = await newPage({ deviceScaleFactor: 2, viewport: { width: 800, height: 600 } });
  const instance = await inPage(page, 'an embed', async () => {
    window.plugin = await window.bridge.embed(document.getElementById('video'));
    return window.plugin.instance;
  });
  const origin = await inPage(page, 'the window\'s place on the screen', () => ({ x: window.screenX, y: window.screenY,
    border: Math.max(0, (window.outerWidth - window.innerWidth) / 2),
    bars: Math.max(0, window.outerHeight - window.innerHeight - Math.max(0, (window.outerWidth - window.innerWidth) / 2)) }));
  const expected = (left, top, width, height) => ({ x: Math.round((origin.x + origin.border + left) * 2),
    y: Math.round((origin.y + origin.bars + top) * 2), width: width * 2, height: height * 2 });
  const placed = await booksWhen(observer, (books) => rectOf(books, instance)?.visible);
  assert.deepEqual(rectOf(placed, instance).rect, expected(40, 60, 320, 180));

  await inPage(page, 'moving the element', () => Object.assign(document.getElementById('video').style, { left: '140px', top: '90px', width: '200px', height: '100px' }));
  const moved = await booksWhen(observer, (books) => rectOf(books, instance)?.rect.width === 400);
  assert.deepEqual(rectOf(moved, instance).rect, expected(140, 90, 200, 100));
  assert.equal(rectOf(moved, instance).visible, true);

  await inPage(page, 'scrolling', () => window.scrollTo(0, 50));
  const scrolled = await booksWhen(observer, (books) => rectOf(books, instance)?.rect.y === expected(140, 40, 200, 100).y);
  assert.deepEqual(rectOf(scrolled, instance).rect, expected(140, 40, 200, 100));

  await inPage(page, 'hiding the element', () => { document.getElementById('video').style.display = 'none'; });
  const hidden = await booksWhen(observer, (books) => rectOf(books, instance)?.visible === false);
  assert.equal(rectOf(hidden, instance).visible, false);
  await closing(context);
});

test('an embed covers its element\'s content box: borders and padding stay the page\'s', async () => {
  const { page, context } = await newPage({ viewport: { width: 800, height: 600 } });
  const instance = await inPage(page, 'an embed in a bordered, padded element', async () => {
    Object.assign(document.getElementById('video').style, { border: '7px solid #fff', padding: '3px 5px' });
    window.plugin = await window.bridge.embed(document.getElementById('video'));
    return window.plugin.instance;
  });
  const origin = await inPage(page, 'the window\'s place on the screen', () => ({ x: window.screenX, y: window.screenY,
    border: Math.max(0, (window.outerWidth - window.innerWidth) / 2),
    bars: Math.max(0, window.outerHeight - window.innerHeight - Math.max(0, (window.outerWidth - window.innerWidth) / 2)) }));
  const placed = await booksWhen(observer, (books) => rectOf(books, instance)?.visible);
  // The element's box starts at (40, 60); its content 7 + 5 to the right and 7 + 3 below that.
  assert.deepEqual(rectOf(placed, instance).rect, { x: Math.round(origin.x + origin.border + 52),
    y: Math.round(origin.y + origin.bars + 70), width: 320, height: 180 });
  await closing(context);
});

test('a page that closes mid-call: its instances are gone and the books balance', async () => {
  const baseline = await booksWhen(observer, (books) => books.instances.length === 0);
  const { page, context } = await newPage();
  await inPage(page, 'two embeds, a login and a listener', async () => {
    const plugin = await window.bridge.embed(document.getElementById('video'));
    await plugin.LoginDeviceEx('192.0.2.10', 37777, 'admin', 'pw', 0);
    await plugin.AddEventListener('StateChanged', () => {});
    await window.bridge.embed({ width: 100, height: 100 });
    for (let i = 0; i < 200; i++) plugin.GetLoginID();  // in flight when the page goes
  });
  const during = await observer.books();
  assert.equal(during.instances.length, 2);
  await within(page.close(), WAIT_MS, 'the page\'s close');
  const afterwards = await booksWhen(observer, (books) => books.instances.length === 0);
  assert.deepEqual(afterwards.instances, []);
  for (const key of ['liveAllocations', 'objectReferences', 'misuses', 'listeners', 'controls']) {
    assert.equal(afterwards[key], baseline[key], key);
  }
  await closing(context);
});

test('two pages at once: each gets its own answers and events, and cannot reach the other\'s instance', async () => {
  const first = await newPage();
  const second = await newPage();
  // Each page logs in (the simulated recorder of each page's plug-in process gives each login an ID
  // of its own; the second page logs in once before, so that its ID differs) and asks for it 20
  // times at once while the other page does the same: the pages' requests carry the same ids, so a
  // reply that went to the wrong page would answer the other's ID there, or never come.
  const run = (page, count) => inPage(page, `a page's login, its ${count} events and 20 answers`, async (events) => {
    const plugin = window.plugin = await window.bridge.embed({ width: 160, height: 120 });
    if (events === 40) await plugin.LoginDeviceEx('192.0.2.10', 37777, 'admin', 'demo-admin', 0);
    const seen = [];
    await plugin.AddEventListener('StateChanged', (...args) => seen.push(args));
    const login = await plugin.LoginDeviceEx('192.0.2.10', 37777, 'admin', 'demo-admin', 0);
    window.vantor.socket.sealedChannel.send(JSON.stringify({ id: 1e9, op: 'notify', instance: plugin.instance, count: events }));
    // Bounded here, so that the answers that did come are shown beside those that did not.
    const answered = (call) => Promise.race([call, new Promise((resolve) => setTimeout(() => resolve('none within 10 s'), 10000))]);
    const answers = await Promise.all(Array.from({ length: 20 }, () => answered(plugin.GetLoginID())));
    while (seen.length < events + 1) await new Promise((resolve) => setTimeout(resolve, 10));
    return { instance: plugin.instance, login, seen, answers };
  }, count, WAIT_MS + 10000);
  const [one, two] = await Promise.all([run(first.page, 30), run(second.page, 40)]);
  assert.notEqual(one.instance, two.instance);
  assert.ok(one.login > 0 && two.login > 0 && one.login !== two.login, `login IDs ${one.login} and ${two.login}`);
  for (const [name, own, count] of [['first', one, 30], ['second', two, 40]]) {
    assert.deepEqual(own.answers, Array(20).fill(own.login), `the ${name} page's answers are its own login ID`);
    // Its own login's report, then the events it asked for.
    assert.deepEqual(own.seen, [[own.login, 1, 4], ...Array.from({ length: count }, (_, index) => [index, 1, 0])],
      `the ${name} page's events`);
  }
  // The first page names the second's instance: refused, as for an instance that never was.
  const foreign = await inPage(first.page, 'the reply to a destroy of another page\'s instance', async (instance) => new Promise((resolve) => {
    // Beside the bridge, on its sealed channel: the reply with id 77 is taken before the bridge sees it.
    const channel = window.vantor.socket.sealedChannel;
    const bridgeReceives = channel.onmessage;
    channel.onmessage = (event) => {
      const message = typeof event.data === 'string' ? JSON.parse(event.data) : null;
      if (message?.id !== 77) return bridgeReceives(event);
      channel.onmessage = bridgeReceives;
      return resolve(message.error?.code);
    };
    channel.send(JSON.stringify({ id: 77, op: 'destroy', instance }));
  }), two.instance);
  assert.equal(foreign, 'unknown-instance');
  assert.ok(rectOf(await observer.books(), two.instance), 'the second page\'s instance is still there');
  assert.equal(await inPage(second.page, 'the second page\'s call after the refusal', () => window.plugin.GetLoginID()), two.login);
  await closing(first.context);
  await closing(second.context);
});
