// The companion's protocol and its refusals, driven by a WebSocket client without a browser.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { buildDir, root, booksWhen, open, outputMatching, startCompanion, stopCompanion, TEST_ORIGIN, until, WAIT_MS, within } from './companion.mjs';

let companion;
before(async () => { companion = await startCompanion(); });
after(async () => {
  const output = await stopCompanion(companion);
  // Every instance gone and the books balanced once the companion stopped.
  assert.match(output, /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/);
});

const PASSWORD = 'never-in-the-log-4711';

async function embedLoggedIn(client) {
  const embedded = await client.request({ op: 'embed', params: { videowindbarcolor: '#203040' } });
  assert.equal(embedded.ok, true, JSON.stringify(embedded));
  const instance = embedded.result.instance;
  const login = await client.request({ op: 'call', instance, method: 'LoginDeviceEx', args: ['192.0.2.10', 37777, 'admin', PASSWORD, 0] });
  assert.deepEqual(login, { id: login.id, ok: true, result: 1001 });
  return instance;
}

// What a refused frame must leave alone: the plug-in's and the host's books, every instance.
function state(books) {
  const { journal, liveAllocations, objectReferences, misuses, listeners, controls, instances } = books;
  return { journal, liveAllocations, objectReferences, misuses, listeners, controls, instances };
}

describe('handshake', () => {
  const cases = [
    { name: 'an origin outside the allowlist', origin: 'http://evil.example', headers: {} },
    { name: 'an allowed origin in another port', origin: 'http://127.0.0.1:2', headers: {} },
    { name: 'no origin', origin: null, headers: {} },
    { name: 'a foreign Host (DNS rebinding)', origin: TEST_ORIGIN, headers: { Host: 'rebind.example:80' } },
    { name: 'localhost on another port', origin: TEST_ORIGIN, headers: { Host: 'localhost:1' } },
    // Pages use 127.0.0.1 only: localhost may resolve to [::1], where another program may listen.
    { name: 'localhost on the companion\'s port', origin: TEST_ORIGIN, headers: { Host: 'localhost' }, hostPort: true },
  ];
  for (const { name, origin, headers, hostPort } of cases) {
    test(`${name} is refused with 403`, async () => {
      const before = companion.output.length;
      const sent = hostPort ? { Host: `${headers.Host}:${companion.port}` } : headers;
      await assert.rejects(open(companion.url, { origin, headers: sent }), (error) => error.status === 403);
      const logged = (await outputMatching(companion, (text) => text.slice(before).includes('(403)'))).slice(before);
      assert.match(logged, /refused a connection from 127\.0\.0\.1:\d+: .* \(403\)|refused 1 connection from 127\.0\.0\.1 in the last second: .* \(403\)/);
      // The refusal names the reason, not what the peer sent.
      assert.doesNotMatch(logged, /evil\.example|rebind\.example/);
    });
  }

  test('the allowed origin with a loopback Host is accepted, with or without the port', async () => {
    const first = await open(companion.url);
    const second = await open(companion.url, { headers: { Host: '127.0.0.1' } });
    assert.equal((await first.request({ op: 'ping' })).ok, true);
    assert.equal((await second.request({ op: 'ping' })).ok, true);
    await first.close();
    await second.close();
  });
});

describe('refused frames change nothing', () => {
  let owner;
  let observer;
  let instance;
  before(async () => {
    owner = await open(companion.url);
    observer = await open(companion.url);
    instance = await embedLoggedIn(owner);
  });
  after(async () => {
    await owner.close();
    await observer.close();
  });

  const deep = `{"id":1,"op":"call","instance":1,"method":"GetLoginID","args":[${'['.repeat(40)}${']'.repeat(40)}]}`;
  const cases = () => [
    { name: 'an oversize frame', send: () => owner.sendRaw(JSON.stringify({ id: 90, op: 'call', instance, method: 'GetLoginID', args: ['x'.repeat(70000)] })), code: 'too-large' },
    { name: 'a binary frame', send: () => owner.sendRaw(Buffer.from(JSON.stringify({ id: 91, op: 'ping' })), { binary: true }), code: 'binary' },
    { name: 'text that is not JSON', send: () => owner.sendRaw('{"id": 92, "op": "call",'), code: 'malformed' },
    { name: 'a JSON array', send: () => owner.sendRaw('[1,2,3]'), code: 'malformed' },
    { name: 'JSON nested too deeply', send: () => owner.sendRaw(deep), code: 'malformed' },
    { name: 'a request without id', send: () => owner.sendRaw(JSON.stringify({ op: 'ping' })), code: 'malformed' },
    { name: 'an argument that is an array', send: () => owner.request({ op: 'call', instance, method: 'LoginDevice', args: [[1], 1, 'a', 'b'] }), code: 'malformed' },
    { name: 'an unknown operation', send: () => owner.request({ op: 'eval', instance }), code: 'unknown-op' },
    { name: 'a diagnostic name spelled in another case', send: () => owner.request({ op: 'Books' }), code: 'unknown-op' },
    { name: 'a call on another connection\'s instance', send: () => observer.request({ op: 'call', instance, method: 'LogoutDevice', args: [] }), code: 'unknown-instance' },
    { name: 'destroying another connection\'s instance', send: () => observer.request({ op: 'destroy', instance }), code: 'unknown-instance' },
    { name: 'an instance that never was', send: () => owner.request({ op: 'call', instance: 999, method: 'LogoutDevice', args: [] }), code: 'unknown-instance' },
  ];

  test('each refusal has its error code, and the books and instances stay as they were', async () => {
    for (const { name, send, code } of cases()) {
      const before = state(await observer.books());
      const reply = await send();
      assert.equal(reply.ok, false, name);
      assert.equal(reply.error.code, code, name);
      assert.equal(typeof reply.error.message, 'string');
      assert.deepEqual(state(await observer.books()), before, `${name} changed something`);
      // A successful request between refusals: no connection is closed here.
      assert.equal((await owner.request({ op: 'call', instance, method: 'GetLoginID', args: [] })).ok, true, name);
    }
    const alive = (await observer.books()).instances.filter((entry) => entry.instance === instance);
    assert.equal(alive.length, 1);
  });

  test('a false answer and an unknown name are replies, not refusals of the frame', async () => {
    const falseAnswer = await owner.request({ op: 'call', instance, method: 'LoginDevice', args: [1] });
    assert.deepEqual(falseAnswer.error, { code: 'false-answer', message: 'LoginDevice refused: it takes 4 arguments, 1 given' });
    const unknown = await owner.request({ op: 'call', instance, method: 'logindevice', args: [] });
    assert.equal(unknown.error.code, 'unknown-name');
    const property = await owner.request({ op: 'call', instance, method: 'lVideoWindNum', args: [4] });
    assert.equal(property.error.code, 'unknown-name');
    const assigned = await owner.request({ op: 'set', instance, name: 'lVideoWindNum', value: 4 });
    assert.deepEqual(assigned, { id: assigned.id, ok: true });
    const acknowledged = await owner.request({ op: 'call', instance, method: 'ShowBurning', args: ['anything'] });
    assert.equal(acknowledged.result, false);
  });

  test('passwords never appear in the companion\'s output', async () => {
    await outputMatching(companion, /LoginDeviceEx\(/);
    assert.match(companion.output, /LoginDeviceEx\(String\("192\.0\.2\.10"\), Int32\(37777\), String\("admin"\), \*\*\*, Int32\(0\)\)/);
    assert.equal(companion.output.includes(PASSWORD), false);
  });
});

test('a connection that keeps sending refused frames is closed with 1008', async () => {
  const client = await open(companion.url);
  for (let i = 0; i < 8; i++) client.socket.send('not json');
  assert.equal(await within(client.closed, WAIT_MS, 'the close after refused frames'), 1008);
});

test('ping is answered without the plug-in: the journal does not move', async () => {
  const client = await open(companion.url);
  const before = (await client.books()).journal;
  for (let i = 0; i < 20; i++) assert.equal((await client.request({ op: 'ping' })).ok, true);
  assert.equal((await client.books()).journal, before);
  await client.close();
});

test('a dropped connection takes its instances and listeners with it; the other page keeps its own', async () => {
  const observer = await open(companion.url);
  const stays = await embedLoggedIn(observer);
  const baseline = await observer.books();
  const page = await open(companion.url);
  const first = await embedLoggedIn(page);
  await page.request({ op: 'call', instance: first, method: 'AddEventListener', args: ['StateChanged', { listener: 1 }] });
  const second = (await page.request({ op: 'embed', params: {} })).result.instance;
  const during = await observer.books();
  assert.equal(during.instances.length, baseline.instances.length + 2);
  assert.equal(during.controls, baseline.controls + 2);
  page.socket.terminate();  // no closing handshake: the page just went
  const afterwards = await booksWhen(observer, (books) => books.instances.length === baseline.instances.length);
  assert.deepEqual(afterwards.instances.map((entry) => entry.instance), baseline.instances.map((entry) => entry.instance));
  assert.equal(afterwards.controls, baseline.controls);
  assert.equal(afterwards.listeners, baseline.listeners);
  assert.equal(afterwards.liveAllocations, baseline.liveAllocations);
  assert.equal(afterwards.objectReferences, baseline.objectReferences);
  assert.ok(!afterwards.instances.some((entry) => entry.instance === first || entry.instance === second));
  assert.equal((await observer.request({ op: 'call', instance: stays, method: 'GetLoginID', args: [] })).ok, true);
  await observer.close();
});

test('events reach the listener in the order the plug-in delivered them, none lost', async () => {
  const client = await open(companion.url);
  const instance = await embedLoggedIn(client);
  await client.request({ op: 'call', instance, method: 'AddEventListener', args: ['StateChanged', { listener: 7 }] });
  const reply = await client.request({ op: 'notify', instance, count: 500 });
  assert.equal(reply.result.posted, 500);
  await until(() => client.events.length >= 500, 20000, () => `500 events (${client.events.length} came)`);
  assert.equal(client.events.length, 500);
  client.events.forEach((event, index) => {
    assert.deepEqual(event, { event: 'listener', instance, listener: 7, args: [index, 1, 0] });
  });
  await client.close();
});

test('closing the companion\'s window stops it, and every instance is destroyed first', async () => {
  const closing = await startCompanion();
  const client = await open(closing.url);
  const instance = (await client.request({ op: 'embed', params: {} })).result.instance;
  await client.request({ op: 'call', instance, method: 'AddEventListener', args: ['StateChanged', { listener: 1 }] });
  const process = /process (\d+)/.exec(closing.output)[1];
  // Without /F, taskkill asks the process's windows to close, as a user closing the window does.
  execFileSync(path.join(root, 'cmake', 'wine-run.sh'), ['--build-dir', buildDir, 'taskkill', '/PID', process],
    { stdio: 'pipe' });
  assert.deepEqual(await within(closing.exit, WAIT_MS, 'the companion\'s exit after taskkill'), { code: 0, signal: null });
  assert.equal(await within(client.closed, WAIT_MS, 'the page\'s close as the companion stopped'), 1001);
  assert.match(closing.output, /stopping[^]*books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/);
});

test('a page that stops reading holds up no other page; what it missed waits for it, in order', async () => {
  const stuck = await open(companion.url);
  const other = await open(companion.url);
  const instance = (await stuck.request({ op: 'embed', params: {} })).result.instance;
  await stuck.request({ op: 'call', instance, method: 'AddEventListener', args: ['StateChanged', { listener: 1 }] });
  const mine = (await other.request({ op: 'embed', params: {} })).result.instance;
  stuck.socket._socket.pause();  // the page's script is stuck: nothing is read from its connection
  stuck.socket.send(JSON.stringify({ id: 500, op: 'notify', instance, count: 20000 }));
  for (let i = 0; i < 200; i++) stuck.socket.send(JSON.stringify({ id: 1000 + i, op: 'ping' }));
  // Answered while the stuck page reads nothing: held up behind it, they would wait for ever.
  for (let i = 0; i < 20; i++) {
    const reply = await other.request({ op: 'call', instance: mine, method: 'GetLoginID', args: [] });
    assert.equal(reply.ok, true);
  }
  // Wine's heap checking slows the UI thread that posts the stuck page's events several times over.
  const slowdown = /heap/.test(process.env.VANTOR_WINEDEBUG ?? '') ? 5 : 1;
  stuck.socket._socket.resume();
  await until(() => stuck.events.length >= 20000, 20000 * slowdown,
    () => `the stuck page's 20000 events once it read (${stuck.events.length} came)`, 20);
  assert.equal(stuck.events.length, 20000);
  assert.ok(stuck.events.every((event, index) => event.args[0] === index), 'events out of order');
  await stuck.close();
  await other.close();
});
