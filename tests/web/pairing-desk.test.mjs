// The operator's desk of pairing requests through the companion: its dialog as the operator reads it
// (the origin whole, the code, the seconds left, Deny), and a storm of requests from two origins that
// cannot put more than a few dialogs before the operator nor keep a good origin's request from it.
// Clients speak only the handshake's first frame, after which the companion takes the request to
// the desk; the operator is a small Windows program that reads (and denies) the dialogs.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { buildDir, openWire, REPLY_MS, root, startCompanion, stopCompanion, until, WAIT_MS, within } from './companion.mjs';
import { pair } from './sealed-socket.mjs';

// Origins of this test process alone: companions of other tests may share the Wine prefix, and
// their dialogs are not this test's to deny.
const origin = (name) => `http://${name}-${process.pid}.example`;
const GOOD = origin('good');
const ASKS_AGAIN = origin('asks-again');
const GOES_AWAY = origin('goes-away');
const DENIED = [origin('denied-by-command'), origin('denied-by-button')];
const GUESSES = origin('guesses');
// Longer than a line of the dialog: it must be shown whole, over several lines.
const LONG = `http://${'pairing-desk-test.'.repeat(8)}example-${process.pid}`;
// The desk's bounds (vantorhost/companion/front/PairingRequests.h).
const PENDING_PER_ORIGIN = 2;
const UNANSWERED_BEFORE_LOCK = 3;
const WRONG_CODES_BEFORE_LOCK = 3;
// An origin's dialogs before it is refused: its unanswered ones, and a request it had already waiting then.
const DIALOGS_PER_STORM = UNANSWERED_BEFORE_LOCK + PENDING_PER_ORIGIN - 1;
const STORM_MS = 120000;
// Requests each storm makes before it stops: three times the dialogs it may have. Every connection
// costs the companion a reading of the peer's process (under Wine a scan of every process), and the
// suite's other tests share the machine: more would prove no more.
const STORM_ASKS = 3 * (UNANSWERED_BEFORE_LOCK + PENDING_PER_ORIGIN - 1);

let companion;
before(async () => {
  const origins = [GOOD, ASKS_AGAIN, GOES_AWAY, LONG, GUESSES, ...DENIED];
  companion = await startCompanion(origins.flatMap((origin) => ['--allow-origin', origin]), { approve: false });
});
after(async () => {
  if (companion) await stopCompanion(companion);
});

function windowsProgram(program, ...args) {
  return new Promise((resolve, reject) => {
    execFile(path.join(root, 'cmake', 'wine-run.sh'), ['--build-dir', buildDir, path.join(buildDir, 'bin', program), ...args],
      { timeout: WAIT_MS }, (error, stdout) => (error && error.code !== 1 ? reject(error) : resolve({ code: error ? error.code : 0, output: stdout.replace(/\r\n/g, '\n') })));
  });
}

// The dialogs shown now, as the operator reads them; `--deny ORIGIN...` presses Deny on those origins'.
async function dialogs(...args) {
  const { output } = await windowsProgram('pairing-dialog.exe', ...args);
  return output.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

// Its deadline includes Windows' naming of the page's session, which takes seconds on a loaded machine.
async function dialogOf(origin) {
  let seen = [];
  return until(async () => {
    seen = await dialogs();
    return seen.find((dialog) => dialog.origin === origin);
  }, REPLY_MS, () => `a dialog of ${origin} (shown: ${JSON.stringify(seen)})`, 100);
}

const count = (text, pattern) => (text.match(pattern) ?? []).length;
const escaped = (origin) => origin.replace(/[.:/]/g, '\\$&');
const askedLines = (origin) => new RegExp(`asks to pair ${escaped(origin)}: the operator is`, 'g');
const dialogLines = (origin) => new RegExp(`the pairing dialog shows the request of connection \\d+ from ${escaped(origin)} \\(`, 'g');

// A pairing request, sent as far as the companion takes it to the desk (the page's hello; its share
// would follow once its user typed the code). `ended` resolves to the error the companion ends it
// with (its code), or 'closed'.
async function ask(origin) {
  const { socket, reader } = await openWire(companion.url, { origin });
  socket.send(JSON.stringify({ hello: 1, pair: true }));
  const ended = (async () => {
    for (;;) {
      const frame = await reader.next().catch(() => null);
      if (!frame) return { code: 'closed' };
      if (frame.error) return frame.error;
    }
  })();
  return { socket, ended };
}

describe('the pairing dialog', () => {
  const ways = [
    { name: 'vantorhost --deny CODE', origin: DENIED[0], deny: async (dialog) => assert.equal((await windowsProgram('vantorhost.exe', '--deny', dialog.code)).code, 0) },
    { name: 'the dialog\'s Deny', origin: DENIED[1], deny: async () => dialogs('--deny', DENIED[1]) },
  ];
  for (const { name, origin, deny } of ways) {
    test(`shows the origin, the code and the seconds left, on top; ${name} ends the request with pairing-denied`, async () => {
      const request = await ask(origin);
      try {
        const dialog = await dialogOf(origin);
        assert.match(dialog.code, /^\d{6}$/);
        const left = /^(\d+) s left$/.exec(dialog.countdown);
        assert.ok(left && Number(left[1]) >= 1 && Number(left[1]) <= 60, dialog.countdown);
        assert.equal(dialog.warning, '');
        assert.deepEqual([dialog.visible, dialog.topmost], [true, true], 'shown above the other windows');
        await deny(dialog);
        const error = await within(request.ended, WAIT_MS, `the end of the request of ${origin}`);
        assert.equal(error.code, 'pairing-denied', error.message);
        await until(async () => !(await dialogs()).some((shown) => shown.origin === origin), WAIT_MS, 'the dialog closed', 100);
      } finally {
        request.socket.close();  // a request left waiting would hold up the next test's
      }
    });
  }

  test('an origin longer than a line is shown whole, over several lines', async () => {
    const request = await ask(LONG);
    const dialog = await dialogOf(LONG).finally(() => request.socket.close());
    assert.ok(dialog.lines > 1, `${dialog.lines} line(s)`);
    assert.equal((await within(request.ended, WAIT_MS, 'the close')).code, 'closed');
    await until(async () => !(await dialogs()).some((shown) => shown.origin === LONG), WAIT_MS, 'the dialog closed when the page went', 100);
  });
});

describe('wrong codes', () => {
  test(`the dialog counts an origin's wrong codes; after ${WRONG_CODES_BEFORE_LOCK} it is refused with pairing-locked and no dialog`, async () => {
    const since = companion.output.length;
    const warnings = [];
    for (let guess = 0; guess < WRONG_CODES_BEFORE_LOCK; ++guess) {
      const { socket, reader } = await openWire(companion.url, { origin: GUESSES });
      const typeCode = async () => {
        const dialog = await dialogOf(GUESSES);
        warnings.push(dialog.warning);
        return String((Number(dialog.code) + 1) % 1000000).padStart(6, '0');
      };
      const error = await pair(socket, reader, GUESSES, { typeCode }).then(() => null, (e) => e).finally(() => socket.close());
      assert.equal(error?.code, 'wrong-code', String(error));
      await until(async () => !(await dialogs()).some((shown) => shown.origin === GUESSES), WAIT_MS, 'the dialog closed on the wrong code', 100);
    }
    assert.deepEqual(warnings, ['',
      'This origin has had 1 wrong code in the last 10 min: after 2 more it must wait 10 min.',
      'This origin has had 2 wrong codes in the last 10 min: after 1 more it must wait 10 min.']);
    const locked = await within((await ask(GUESSES)).ended, WAIT_MS, 'the refusal of a locked origin');
    assert.equal(locked.code, 'pairing-locked', locked.message);
    assert.match(locked.message, /had 3 wrong codes in the last 10 min; it may ask again in (10 min|9 min \d+ s)/);
    const output = companion.output.slice(since);
    assert.equal(count(output, dialogLines(GUESSES)), WRONG_CODES_BEFORE_LOCK, 'the locked request had no dialog');
    assert.equal(count(output, new RegExp(`pairing requests of ${escaped(GUESSES)} are refused for 10 min: 3 wrong codes`, 'g')), 1);
  });
});

describe('a storm of pairing requests', () => {
  test(`two origins asking again and again get at most ${DIALOGS_PER_STORM} dialogs each, then pairing-locked; a good origin's request is shown`, async () => {
    const since = companion.output.length;
    const output = () => companion.output.slice(since);
    const refusals = { [ASKS_AGAIN]: [], [GOES_AWAY]: [] };
    let storming = true;
    const done = (origin) => refusals[origin].length >= STORM_ASKS && refusals[origin].some((error) => error.code === 'pairing-locked');
    const live = new Set();  // the storms' sockets, closed when the storm stops
    // Asks again as soon as its request ends, in as many loops as an origin may have requests and one more.
    const asksAgain = Array.from({ length: PENDING_PER_ORIGIN + 1 }, async () => {
      while (storming && !done(ASKS_AGAIN)) {
        const request = await ask(ASKS_AGAIN);
        live.add(request.socket);
        const error = await request.ended;
        live.delete(request.socket);
        refusals[ASKS_AGAIN].push(error);
        request.socket.close();
      }
    });
    // Asks, and goes 50 ms after its request reached the desk (or at once when refused).
    const goesAway = (async () => {
      while (storming && !done(GOES_AWAY)) {
        const asked = count(output(), askedLines(GOES_AWAY));
        const request = await ask(GOES_AWAY);
        live.add(request.socket);
        let refused = null;
        request.ended.then((error) => { refused = error; });
        await until(() => refused || count(output(), askedLines(GOES_AWAY)) > asked, REPLY_MS, 'the request of the page that goes away at the desk');
        if (refused) {
          refusals[GOES_AWAY].push(refused);
        } else {
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        request.socket.close();
        await request.ended;
        live.delete(request.socket);
      }
    })();
    const locked = (origin) => refusals[origin].some((error) => error.code === 'pairing-locked');
    try {
      // Before the operator answers anything, the origin's two requests wait and its third loop is refused.
      await until(() => refusals[ASKS_AGAIN].some((error) => error.code === 'busy'), REPLY_MS, 'busy for the origin that asks again');
      const good = await ask(GOOD);
      live.add(good.socket);
      // The operator denies every other origin's dialog, and the good origin's once it shows, until both storms are locked and have asked STORM_ASKS times.
      let goodDialog = null;
      await until(async () => {
        const shown = await dialogs('--deny', ASKS_AGAIN, GOES_AWAY);
        if (!goodDialog && (goodDialog = shown.find((dialog) => dialog.origin === GOOD))) {
          assert.match(goodDialog.code, /^\d{6}$/);
          assert.equal((await windowsProgram('vantorhost.exe', '--deny', goodDialog.code)).code, 0);
        }
        return goodDialog && [ASKS_AGAIN, GOES_AWAY].every((origin) => locked(origin) && refusals[origin].length >= STORM_ASKS);
      }, STORM_MS, () => `the good origin's dialog (${goodDialog ? 'seen' : 'not seen'}) and both storms locked after ${STORM_ASKS} requests (${JSON.stringify(Object.fromEntries(Object.entries(refusals).map(([origin, errors]) => [origin, errors.reduce((codes, e) => ({ ...codes, [e.code]: (codes[e.code] ?? 0) + 1 }), {})])))})`, 0);
      const error = await within(good.ended, WAIT_MS, 'the end of the good origin\'s request');
      assert.equal(error.code, 'pairing-denied', error.message);
    } finally {
      storming = false;
      for (const socket of live) socket.close();
      await within(Promise.all([...asksAgain, goesAway]), WAIT_MS * 2, 'the storms\' end');
    }
    const busy = refusals[ASKS_AGAIN].find((error) => error.code === 'busy');
    assert.ok(busy, 'the origin that asks again in three loops is refused with busy');
    assert.match(busy.message, /2 pairing requests of this origin already wait/);
    for (const origin of [ASKS_AGAIN, GOES_AWAY]) {
      const lockedError = refusals[origin].find((e) => e.code === 'pairing-locked');
      assert.match(lockedError.message, /it may ask again in \d+ (min|s)/);
      const shown = count(output(), dialogLines(origin));
      assert.ok(shown <= DIALOGS_PER_STORM, `${origin} had ${shown} dialogs`);
      // Said once a lock, and the locked requests were refused without reaching the desk.
      const lockLines = count(output(), new RegExp(`pairing requests of ${escaped(origin)} are refused for 10 min`, 'g'));
      assert.equal(lockLines, 1, `the lock of ${origin} logged ${lockLines} times`);
    }
    assert.equal(count(output(), dialogLines(GOOD)), 1, 'the good origin\'s dialog');
  });
});
