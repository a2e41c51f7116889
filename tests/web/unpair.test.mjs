// Unpairing ends what the pairing allowed: `vantorhost --unpair ORIGIN` closes the origin's open
// pages at once with `unpaired` (a page in headless Chromium hears it on its bridge's close event,
// a Node client in the companion's last sealed frame and the close), their instances go with their
// plug-in processes (and so their logins and live video), another origin's page goes on, and the
// unpaired key is refused from then on.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { booksWhen, buildDir, typesPairingCodes, open, openWire, outputMatching, pairingKeys, root, startCompanion, stopCompanion, TEST_ORIGIN,
  WAIT_MS, within } from './companion.mjs';
import { startPageServer } from './page-server.mjs';
import { prove } from './sealed-socket.mjs';

const CHROMIUM = process.env.VANTOR_CHROMIUM ?? '/usr/bin/chromium';
const BALANCED = /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/;
const LOGIN = ['192.0.2.10', 37777, 'admin', 'demo-admin', 0];

let pages;      // the unpaired origin's page server
let companion;  // pairs both origins without a dialog
let browser;
before(async () => {
  pages = await startPageServer();
  [companion, browser] = await Promise.all([
    startCompanion(['--allow-origin', pages.origin, '--allow-origin', TEST_ORIGIN,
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

function vantorhost(...args) {
  return new Promise((resolve) => {
    execFile(path.join(root, 'cmake', 'wine-run.sh'), ['--build-dir', buildDir, path.join(buildDir, 'bin', 'vantorhost.exe'), ...args],
      { timeout: WAIT_MS }, (error, stdout) => resolve({ code: error ? error.code : 0, output: stdout.replace(/\r\n/g, '\n') }));
  });
}

function inPage(page, what, script, argument) {
  return within(page.evaluate(script, argument), WAIT_MS, what);
}

// A page of the page server's origin in a browser profile of its own, paired and connected (and
// told to reconnect when its connection is lost); its bridge's close events are kept.
async function pairedPage() {
  const context = await within(browser.newContext(), WAIT_MS, 'a new browser context');
  const page = await within(context.newPage(), WAIT_MS, 'a new page');
  await typesPairingCodes(page);
  page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
  await within(page.goto(`${pages.origin}/test-page.html`, { timeout: WAIT_MS }), WAIT_MS + 5000, 'the test page\'s load');
  await within(page.waitForFunction(() => window.vantor?.ready, null, { timeout: WAIT_MS }), WAIT_MS + 5000, 'the test page\'s script');
  await inPage(page, 'the page\'s connection to the companion', async (url) => {
    window.bridge = await window.vantor.connect({ url, WebSocket: window.vantor.socketClass, reconnect: true, pair: true });
    window.closes = [];
    window.reconnects = 0;
    window.bridge.addEventListener('close', (event) => window.closes.push({ code: event.code, reason: event.reason,
      error: event.error?.code, message: event.error?.message }));
    window.bridge.addEventListener('reconnect', () => { window.reconnects += 1; });
  }, companion.url);
  return { page, context };
}

// An instance of `client` (a Node client) with a login and live video; resolves to the instance.
async function loggedIn(client) {
  const { instance } = (await client.request({ op: 'embed', params: {}, width: 160, height: 120 })).result;
  const login = (await client.request({ op: 'call', instance, method: 'LoginDeviceEx', args: LOGIN })).result;
  assert.ok(login > 0, `the login ${login}`);
  assert.equal((await client.request({ op: 'call', instance, method: 'ConnectRealVideo', args: [0, 1] })).result, true);
  return { instance, login };
}

// The plug-in process the companion names as it starts to serve a page's first embed.
async function servedBy(start) {
  const since = companion.output.length;
  const result = await start();
  const text = await outputMatching(companion, (output) => /plug-in process \d+ serves it/.test(output.slice(since)));
  return { ...result, process: Number(/plug-in process (\d+) serves it/.exec(text.slice(since))[1]) };
}

test('--unpair closes the origin\'s open pages at once with unpaired and ends their instances; another origin goes on', async () => {
  const { page, context } = await pairedPage();
  const browserPage = await servedBy(() => inPage(page, 'the page\'s instance, login and live video', async (login) => {
    const plugin = await window.bridge.embed({ width: 160, height: 120 });
    const id = await plugin.LoginDeviceEx(...login);
    return { instance: plugin.instance, login: id, video: await plugin.ConnectRealVideo(0, 1) };
  }, LOGIN));
  assert.ok(browserPage.login > 0 && browserPage.video === true, JSON.stringify(browserPage));
  const nodePage = await open(companion.url, { origin: pages.origin });
  const nodeSession = await servedBy(() => loggedIn(nodePage));
  const other = await open(companion.url, { origin: TEST_ORIGIN });
  const otherSession = await servedBy(() => loggedIn(other));
  const unpaired = [browserPage.process, nodeSession.process];
  const books = await other.books();
  for (const { instance } of [browserPage, nodeSession, otherSession]) {
    assert.ok(books.instances.some((entry) => entry.instance === instance), `instance ${instance} before the unpair`);
  }

  // The Node page reads nothing for now: its instances must not wait for its answer to the close.
  nodePage.socket._socket.pause();
  // As an operator may type it: origins compare without regard to ASCII case.
  const typed = pages.origin.toUpperCase();
  const command = await vantorhost('--unpair', typed);
  assert.equal(command.code, 0, command.output);
  assert.match(command.output, new RegExp(`removed \\d+ pairings? of ${typed.replace(/[.:/]/g, '\\$&')}; 2 open pages of it were closed`));

  // The browser's page: its bridge's close event says why, and it does not come back by itself.
  const closes = await inPage(page, 'the page\'s close event', async (ms) => {
    const deadline = Date.now() + ms;
    while (window.closes.length === 0 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 10));
    return window.closes;
  }, WAIT_MS / 2);
  assert.equal(closes.length, 1, 'the page heard no close');
  assert.equal(closes[0].error, 'unpaired', JSON.stringify(closes[0]));
  assert.equal(closes[0].reason, 'unpaired');
  assert.match(closes[0].message, /unpaired this origin/);

  // Their instances have gone with their plug-in processes; the other origin's are where they were.
  const afterwards = await booksWhen(other, (current) => !current.processes.some((process) => unpaired.includes(process)));
  // The Node page, reading again: the companion's last sealed frame says why, then it closes.
  nodePage.socket._socket.resume();
  assert.equal(await within(nodePage.closed, WAIT_MS, 'the Node page\'s close'), 1008);
  assert.deepEqual(nodePage.events.filter((event) => event.event === 'ended').map((event) => event.code), ['unpaired']);
  assert.deepEqual(afterwards.instances.map((entry) => entry.instance), [otherSession.instance]);
  assert.ok(afterwards.processes.includes(otherSession.process));
  assert.equal((await other.request({ op: 'call', instance: otherSession.instance, method: 'GetLoginID', args: [] })).result,
    otherSession.login);
  assert.doesNotMatch(companion.output, new RegExp(`plug-in process (${unpaired.join('|')})( ended| crashed| hung)`),
    'an unpaired page\'s process did not end as a page\'s that went');
  assert.deepEqual(await inPage(page, 'the bridge after the close', () => ({ state: window.bridge.state, reconnects: window.reconnects })),
    { state: 'closed', reconnects: 0 });

  // The unpaired key proves nothing any more; the other origin's connection was not touched.
  const key = await pairingKeys.get(`${companion.url} ${pages.origin}`);
  const since = companion.output.length;
  const { socket, reader } = await openWire(companion.url, { origin: pages.origin });
  await assert.rejects(prove(socket, reader, pages.origin, key), (error) => error.code === 'unpaired');
  socket.terminate();
  await outputMatching(companion, (text) => text.slice(since).includes('refused before its proof: unpaired'));
  assert.equal(other.socket.readyState, 1);
  assert.equal((await vantorhost('--unpair', pages.origin)).code, 1, 'nothing left to unpair');
  await other.close();
  await context.close();
});
