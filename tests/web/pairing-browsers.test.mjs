// Pairing end to end in real browsers, headless Chromium and Firefox ESR, through the client's own
// prompt: the user types the code the companion shows (read with `vantorhost --pairing-code`); a
// wrong one is refused, the right one pairs, the page keeps its key as non-extractable CryptoKeys in
// the origin's IndexedDB, a reload reconnects without asking, and after `vantorhost --unpair ORIGIN`
// the page keeps its key and is refused as unproven until it asks to pair again, where Cancel gives no code.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';
import { buildDir, outputMatching, pairingCode, REPLY_MS, root, startCompanion, stopCompanion, until, WAIT_MS, within } from './companion.mjs';
import { startPageServer } from './page-server.mjs';

const BALANCED = /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/;

// Each browser has a page server (an origin) of its own: --unpair of one leaves the other's pairing.
const BROWSERS = [
  {
    name: 'Chromium',
    executable: process.env.VANTOR_CHROMIUM ?? '/usr/bin/chromium',
    launch: async (executablePath) => {
      const browser = await chromium.launch({ executablePath, timeout: WAIT_MS,
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'] });
      const context = await browser.newContext();
      return { page: await context.newPage(), close: () => browser.close() };
    },
  },
  {
    name: 'Firefox ESR',
    executable: process.env.VANTOR_FIREFOX ?? '/usr/bin/firefox-esr',
    launch: async (executablePath) => {
      const browser = await puppeteer.launch({ browser: 'firefox', executablePath, headless: true, timeout: WAIT_MS });
      return { page: await browser.newPage(), close: () => browser.close() };
    },
  },
];

let companion;
const servers = new Map();  // browser name -> page server
before(async () => {
  for (const { name } of BROWSERS) servers.set(name, await startPageServer());
  const origins = [...servers.values()].flatMap(({ origin }) => ['--allow-origin', origin]);
  companion = await startCompanion(origins);
});
after(async () => {
  for (const server of servers.values()) await server.close();
  assert.match(await stopCompanion(companion), BALANCED);
});

function vantorhost(...args) {
  return new Promise((resolve) => {
    execFile(path.join(root, 'cmake', 'wine-run.sh'), ['--build-dir', buildDir, path.join(buildDir, 'bin', 'vantorhost.exe'), ...args],
      { timeout: WAIT_MS }, (error, stdout) => resolve({ code: error ? error.code : 0, output: stdout.replace(/\r\n/g, '\n') }));
  });
}

// In the page: a connection that notes its pairing events and how it ended (a ping once connected).
function startConnect({ url, pair }) {
  window.pairings = [];
  window.outcome = null;
  const pending = window.vantor.connect({ url, pair });
  pending.bridge.addEventListener('pairing', (event) => window.pairings.push({ origin: event.origin }));
  pending.then(async (bridge) => {
    await bridge.ping();
    bridge.close();
    window.outcome = { ok: true };
  }, (error) => { window.outcome = { ok: false, code: error.code, message: error.message }; });
}

// In the page: what the client keeps in the origin's IndexedDB.
async function keptPairing() {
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
  if (!kept) return null;
  const key = (value) => ({ cryptoKey: value instanceof CryptoKey, extractable: value?.extractable, algorithm: value?.algorithm?.name });
  return { fields: Object.keys(kept).sort(), keyId: kept.keyId, hmac: key(kept.hmac), hkdf: key(kept.hkdf) };
}

describe('pairing end to end in real browsers', () => {
  for (const { name, executable, launch } of BROWSERS) {
    const skip = existsSync(executable) ? false : `${name} is not installed at ${executable} (set VANTOR_${name === 'Chromium' ? 'CHROMIUM' : 'FIREFOX'})`;
    test(`${name}: the code typed into the prompt pairs, a wrong one does not, a reload does not ask, after --unpair only connect({pair: true}) asks again`, { skip }, async () => {
      const { origin } = servers.get(name);
      const browser = await within(launch(executable), WAIT_MS + 5000, `${name}'s start`);
      try {
        const { page } = browser;
        page.on('pageerror', (error) => console.log(`${name} page error: ${error.message}`));
        const load = async (what, action) => {
          await within(action(), WAIT_MS + 5000, `${name}: ${what}`);
          await until(() => page.evaluate(() => window.vantor?.ready === true), WAIT_MS, `${name}: the test page's script (${what})`, 50);
        };
        const connection = async (what, pair = false) => {
          const since = companion.output.length;
          await within(page.evaluate(startConnect, { url: companion.url, pair }), WAIT_MS, `${name}: ${what}`);
          return since;
        };
        // The client's prompt shows; the companion shows the operator the request's code.
        const prompted = async (since, what) => {
          // It opens on the companion's first answer, which comes once Windows has named the peer's
          // process: seconds on a loaded machine, more under heap checking.
          const seen = await until(() => page.evaluate(() => (document.querySelector('dialog[open] input') ? { prompt: true } : window.outcome)),
            2 * REPLY_MS, `${name}: the prompt (${what})`, 50);
          assert.ok(seen.prompt, `${name}: the connection ended before its prompt (${what}): ${JSON.stringify(seen)}`);
          const [shown] = await page.evaluate(() => window.pairings);
          assert.equal(shown?.origin, origin, what);
          await outputMatching(companion, (text) => text.slice(since).includes(`asks to pair ${origin}`));
          return pairingCode(origin);
        };
        const typeIntoPrompt = async (text) => {
          await page.type('dialog[open] input', text);
          await page.click('dialog[open] button[type=submit]');
        };
        const outcome = (what) => until(() => page.evaluate(() => window.outcome), WAIT_MS, `${name}: the end of ${what}`, 50);
        const promptGone = (what) => until(() => page.evaluate(() => !document.querySelector('dialog')), WAIT_MS, `${name}: the prompt's end (${what})`, 50);

        await load('the test page\'s load', () => page.goto(`${origin}/test-page.html`, { timeout: WAIT_MS }));
        let since = await connection('a connection given a wrong code', true);
        const shown = await prompted(since, 'a connection given a wrong code');
        await typeIntoPrompt(String((Number(shown) + 1) % 1000000).padStart(6, '0'));
        const wrong = await outcome('a connection given a wrong code');
        assert.equal(wrong.code, 'wrong-code', JSON.stringify(wrong));
        await promptGone('a wrong code');
        assert.equal(await within(page.evaluate(keptPairing), WAIT_MS, `${name}: the kept pairing`), null, 'a wrong code kept a pairing');

        since = await connection('the first connection', true);
        await typeIntoPrompt(await prompted(since, 'the first connection'));
        assert.deepEqual(await outcome('the first connection'), { ok: true });
        await promptGone('the first connection');
        const kept = await within(page.evaluate(keptPairing), WAIT_MS, `${name}: the kept pairing`);
        assert.deepEqual(kept?.fields, ['hkdf', 'hmac', 'keyId'], `what the page keeps: ${JSON.stringify(kept)}`);
        assert.match(kept.keyId, /^[0-9a-f]{32}$/);
        assert.deepEqual([kept.hmac, kept.hkdf], [{ cryptoKey: true, extractable: false, algorithm: 'HMAC' },
          { cryptoKey: true, extractable: false, algorithm: 'HKDF' }], 'the key is kept as non-extractable CryptoKeys');

        await load('the reload', () => page.reload({ timeout: WAIT_MS }));
        since = await connection('the connection after the reload');
        assert.deepEqual(await outcome('the connection after the reload'), { ok: true });
        assert.deepEqual(await page.evaluate(() => window.pairings), [], 'a pairing event after the reload');
        const logged = (await outputMatching(companion, (text) => text.slice(since).includes(`proven: the page of ${origin}`))).slice(since);
        assert.doesNotMatch(logged, /asks to pair/, 'the operator was asked again after the reload');

        assert.equal((await vantorhost('--unpair', origin)).code, 0);
        await load('the reload after --unpair', () => page.reload({ timeout: WAIT_MS }));
        since = await connection('the connection after --unpair');
        const unproven = await outcome('the connection after --unpair');
        assert.equal(unproven.code, 'unproven-companion', JSON.stringify(unproven));
        assert.match(unproven.message, /connect\(\{pair: true\}\)/);
        assert.equal((await within(page.evaluate(keptPairing), WAIT_MS, `${name}: the pairing kept after --unpair`))?.keyId, kept.keyId,
          'the page gave up its key because the companion no longer knows it');
        assert.doesNotMatch(companion.output.slice(since), /asks to pair/, 'the operator was asked without the page asking to pair');
        since = await connection('the connection that asks to pair again', true);
        await prompted(since, 'the connection that asks to pair again');
        await page.click('dialog[open] button[type=button]');
        const cancelled = await outcome('the connection that asks to pair again');
        assert.equal(cancelled.code, 'pairing-cancelled', JSON.stringify(cancelled));
        await promptGone('Cancel');
      } finally {
        await within(browser.close(), WAIT_MS, `${name}'s end`);
      }
    });
  }
});
