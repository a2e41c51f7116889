// Where a page's instances may be: the module's slots they take, and the screen their windows take.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { buildDir, root, booksWhen, open, startCompanion, stopCompanion, TEST_ORIGIN } from './companion.mjs';

const BALANCED = /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/;

let companion;
before(async () => { companion = await startCompanion(); });
after(async () => { assert.match(await stopCompanion(companion), BALANCED); });

const embed = (client) => client.request({ op: 'embed', params: {} });
const login = (client, instance) =>
  client.request({ op: 'call', instance, method: 'LoginDeviceEx', args: ['192.0.2.10', 37777, 'admin', 'pw', 0] });

// What a refused embed must leave alone.
function state({ instances, controls, liveAllocations, objectReferences, listeners }) {
  return { instances, controls, liveAllocations, objectReferences, listeners };
}

// Runs `steps` in order: an embed that must be served (and get a working instance, never a dead
// one) or refused with no-slot and a message naming the limit; or a destroy of an instance.
async function runSteps(observer, pages, steps) {
  for (const step of steps) {
    const client = pages[step.page];
    if (step.destroy !== undefined) {
      const instance = client.held.splice(step.destroy, 1)[0];
      assert.equal((await client.request({ op: 'destroy', instance })).ok, true, step.name);
      continue;
    }
    for (let i = 0; i < (step.times ?? 1); i++) {
      const before = await observer.books();
      const reply = await embed(client);
      if (step.refused) {
        assert.equal(reply.ok, false, `${step.name}: ${JSON.stringify(reply)}`);
        assert.equal(reply.error.code, 'no-slot', step.name);
        assert.match(reply.error.message, step.refused, step.name);
        assert.deepEqual(state(await observer.books()), state(before), `${step.name} changed something`);
        continue;
      }
      assert.equal(reply.ok, true, `${step.name}: ${JSON.stringify(reply)}`);
      client.held.push(reply.result.instance);
      assert.equal((await login(client, reply.result.instance)).result, 1001, `${step.name}: a dead instance`);
    }
    const books = await observer.books();
    assert.equal(books.controls, books.instances.length, `${step.name}: every instance has its control`);
  }
}

async function pagesOf(url, count) {
  const pages = [];
  for (let i = 0; i < count; i++) pages.push(Object.assign(await open(url), { held: [] }));
  return pages;
}

const PAGE_FULL = (count) => new RegExp(`holds ${count} instances, the most one page may \\(--instances-per-page\\)`);

describe('instance slots', () => {
  test('one page holds at most 8; each page has the slots of a plug-in process of its own; a destroy or a closed page frees a place at once', async (t) => {
    const pages = await pagesOf(companion.url, 4);
    t.after(() => Promise.all(pages.map((page) => page?.close())));
    const [observer] = pages;
    assert.deepEqual((await booksWhen(observer, (books) => books.instances.length === 0)).instances, []);
    await runSteps(observer, pages, [
      { name: 'page 1 embeds 8', page: 1, times: 8 },
      { name: 'page 1 embeds a 9th', page: 1, refused: PAGE_FULL(8) },
      { name: 'page 2 embeds 8 beside them', page: 2, times: 8 },
      // More than one module's 16 slots in all: the third page's instances are in its own process.
      { name: 'page 3 embeds 8 with 16 held by the others', page: 3, times: 8 },
      { name: 'page 1 at its cap', page: 1, refused: PAGE_FULL(8) },
      { name: 'page 1 destroys one', page: 1, destroy: 0 },
      { name: 'page 1 takes the freed place', page: 1 },
      { name: 'page 1 is at its cap again', page: 1, refused: PAGE_FULL(8) },
    ]);
    await pages[2].close();
    await booksWhen(observer, (books) => books.instances.length === 16);
    pages[2] = null;
    await runSteps(observer, pages, [
      { name: 'page 0 embeds 8 after the closed page', page: 0, times: 8 },
      { name: 'page 0 at its cap', page: 0, refused: PAGE_FULL(8) },
    ]);
  });

  test('--instances-per-page 2: the third embed of a page is refused, another page still embeds', async () => {
    const capped = await startCompanion(['--allow-origin', TEST_ORIGIN, '--instances-per-page', '2']);
    try {
      assert.match(capped.output, /instances: at most 2 per page; each page's instances live in a plug-in process of its own \(16 slots\)/);
      const pages = await pagesOf(capped.url, 2);
      await runSteps(pages[0], pages, [
        { name: 'page 0 embeds 2', page: 0, times: 2 },
        { name: 'page 0 embeds a third', page: 0, refused: PAGE_FULL(2) },
        { name: 'page 1 embeds 2', page: 1, times: 2 },
        { name: 'page 1 embeds a third', page: 1, refused: PAGE_FULL(2) },
        { name: 'page 0 destroys one', page: 0, destroy: 1 },
        { name: 'page 0 embeds again', page: 0 },
      ]);
      for (const page of pages) await page.close();
    } finally {
      // Stopped also when a step failed: a companion left running would hold the test run open.
      assert.match(await stopCompanion(capped), BALANCED);
    }
  });

  test('--instances-per-page outside 1 to 16 stops the companion with exit code 2 and says why', async () => {
    const run = (value) => new Promise((resolve) => {
      execFile(path.join(root, 'cmake', 'wine-run.sh'),
        ['--build-dir', buildDir, path.join(buildDir, 'bin', 'vantorhost.exe'), '--serve', '--port', '0',
          '--instances-per-page', ...value],
        { timeout: 60000 }, (error, stdout) => resolve({ code: error ? error.code : 0, stdout }));
    });
    const cases = [
      { value: ['0'], says: /--instances-per-page takes a number from 1 to 16/ },
      { value: ['17'], says: /--instances-per-page takes a number from 1 to 16/ },
      { value: ['-1'], says: /--instances-per-page takes a number from 1 to 16/ },
      { value: ['8x'], says: /--instances-per-page takes a number from 1 to 16/ },
      { value: [''], says: /--instances-per-page takes a number from 1 to 16/ },
      { value: [], says: /unknown or incomplete option --instances-per-page/ },
    ];
    const outcomes = await Promise.all(cases.map(({ value }) => run(value)));
    cases.forEach(({ value, says }, index) => {
      assert.equal(outcomes[index].code, 2, `${JSON.stringify(value)}: ${outcomes[index].stdout}`);
      assert.match(outcomes[index].stdout, says, JSON.stringify(value));
    });
  });
});

describe('placing a window', () => {
  let client;
  let instance;
  let screen;
  before(async () => {
    client = await open(companion.url);
    instance = (await embed(client)).result.instance;
    screen = (await client.books()).screen;
  });
  after(async () => { await client.close(); });

  const windowOf = async () => (await client.books()).instances.find((entry) => entry.instance === instance);
  const place = (rect, visible) => client.request({ op: 'place', instance, rect, ...(visible === undefined ? {} : { visible }) });

  // `shown`: the window's rectangle afterwards, or null for hidden. Relative to the virtual screen.
  const cases = ({ x, y, width, height }) => {
    const right = x + width;
    const bottom = y + height;
    return [
      { name: 'inside the screen', rect: { x: x + 100, y: y + 80, width: 400, height: 300 }, shown: { x: x + 100, y: y + 80, width: 400, height: 300 } },
      { name: 'the whole screen', rect: { x, y, width, height }, shown: { x, y, width, height } },
      { name: 'the largest element, from the screen\'s corner', rect: { x, y, width: 16384, height: 16384 }, shown: { x, y, width, height } },
      { name: 'the largest element, around the screen', rect: { x: x - 8000, y: y - 8000, width: 16384, height: 16384 }, shown: { x, y, width, height } },
      { name: 'partly off to the left and above', rect: { x: x - 100, y: y - 50, width: 400, height: 300 }, shown: { x, y, width: 300, height: 250 } },
      { name: 'partly off to the right and below', rect: { x: right - 100, y: bottom - 50, width: 400, height: 300 }, shown: { x: right - 100, y: bottom - 50, width: 100, height: 50 } },
      { name: 'one pixel on the screen', rect: { x: right - 1, y: bottom - 1, width: 400, height: 300 }, shown: { x: right - 1, y: bottom - 1, width: 1, height: 1 } },
      { name: 'just beyond the right edge', rect: { x: right, y, width: 400, height: 300 }, shown: null },
      { name: 'just above the top edge', rect: { x, y: y - 300, width: 400, height: 300 }, shown: null },
      { name: 'far off at (32767, 32767)', rect: { x: 32767, y: 32767, width: 400, height: 300 }, shown: null },
      { name: 'far off at negative coordinates', rect: { x: -1000000, y: -1000000, width: 16384, height: 16384 }, shown: null },
      { name: 'zero width', rect: { x: x + 10, y: y + 10, width: 0, height: 300 }, shown: null },
      { name: 'zero height', rect: { x: x + 10, y: y + 10, width: 400, height: 0 }, shown: null },
      { name: 'on the screen, but visible false', rect: { x: x + 10, y: y + 10, width: 400, height: 300 }, visible: false, shown: null },
      { name: 'wider than any element', rect: { x, y, width: 16385, height: 300 }, refused: 'malformed' },
      { name: 'further off than any screen', rect: { x: 1000001, y, width: 400, height: 300 }, refused: 'malformed' },
    ];
  };

  test('the window is cut to its part on the virtual screen, and hidden when none is on it', async () => {
    assert.ok(screen.width > 0 && screen.height > 0, JSON.stringify(screen));
    const home = { x: screen.x + 20, y: screen.y + 30, width: 200, height: 100 };
    for (const { name, rect, visible, shown, refused } of cases(screen)) {
      // Each case starts from a window on the screen: a hidden one must have been hidden by it.
      assert.equal((await place(home)).ok, true);
      assert.deepEqual(await windowOf(), { instance, mine: true, visible: true, rect: home }, `${name}: the start`);
      const reply = await place(rect, visible);
      const now = await windowOf();
      if (refused) {
        assert.equal(reply.error?.code, refused, name);
        assert.deepEqual(now, { instance, mine: true, visible: true, rect: home }, `${name} moved the window`);
      } else if (shown) {
        assert.equal(reply.ok, true, name);
        assert.deepEqual(now, { instance, mine: true, visible: true, rect: shown }, name);
      } else {
        assert.equal(reply.ok, true, name);
        assert.equal(now.visible, false, `${name}: visible at ${JSON.stringify(now.rect)}`);
      }
    }
  });
});

test('a change of the screen clamps every window again: one now off it is hidden, a cut one follows the screen', async () => {
  // A prefix of its own: the display mode is the prefix's, and the other tests' windows stay as they are.
  const prefix = 'display';
  const display = await startCompanion(['--allow-origin', TEST_ORIGIN], { prefix });
  const mode = (...size) => new Promise((resolve) => {
    execFile(path.join(root, 'cmake', 'wine-run.sh'),
      ['--build-dir', buildDir, '--prefix', prefix, path.join(buildDir, 'bin', 'display-mode.exe'), ...size.map(String)],
      { timeout: 60000 }, (error, stdout) => resolve({ code: error ? error.code : 0, stdout }));
  });
  try {
    const client = await open(display.url);
    const [corner, whole] = [(await embed(client)).result.instance, (await embed(client)).result.instance];
    const screen = (await client.books()).screen;
    const smaller = { width: screen.width - 224, height: screen.height - 168 };
    const cornerRect = { x: screen.x + screen.width - 200, y: screen.y + screen.height - 150, width: 200, height: 150 };
    await client.request({ op: 'place', instance: corner, rect: cornerRect });
    await client.request({ op: 'place', instance: whole, rect: { x: screen.x, y: screen.y, width: 16384, height: 16384 } });
    const windowIn = (books, instance) => books.instances.find((entry) => entry.instance === instance);

    const changed = await mode(smaller.width, smaller.height);
    assert.equal(changed.code, 0, changed.stdout);
    const shrunk = await booksWhen(client, (books) => books.screen.width === smaller.width && !windowIn(books, corner).visible);
    assert.deepEqual(shrunk.screen, { x: screen.x, y: screen.y, ...smaller });
    assert.equal(windowIn(shrunk, corner).visible, false, 'the window in the corner that went stayed visible');
    assert.deepEqual(windowIn(shrunk, whole), { instance: whole, mine: true, visible: true, rect: { x: screen.x, y: screen.y, ...smaller } });

    assert.equal((await mode()).code, 0);
    const restored = await booksWhen(client, (books) => books.screen.width === screen.width && windowIn(books, corner).visible);
    assert.deepEqual(windowIn(restored, corner), { instance: corner, mine: true, visible: true, rect: cornerRect });
    assert.deepEqual(windowIn(restored, whole).rect, screen);
    await client.close();
  } finally {
    await mode();
    assert.match(await stopCompanion(display), BALANCED);
  }
});
