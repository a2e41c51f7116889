// What the companion's browser benchmarks share: a companion that allows a page server's origin,
// headless Chromium on that server's test page with the client loaded, and the end of all three
// (the companion's books line printed). A page that pairs types the code as read from
// --pairing-code (`approve: true` pre-approves the origin too, which pairs without a code only from
// a browser process Windows names: not Linux's Chromium under Wine).
import { chromium } from 'playwright-core';
import { startCompanion, stopCompanion, typesPairingCodes } from './companion.mjs';
import { startPageServer } from './page-server.mjs';

export async function openBenchPage({ approve = false, prefix } = {}) {
  const pages = await startPageServer();
  const [companion, browser] = await Promise.all([
    startCompanion(['--allow-origin', pages.origin], { approve, prefix }),
    chromium.launch({
      executablePath: process.env.VANTOR_CHROMIUM ?? '/usr/bin/chromium',
      args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
    }),
  ]);
  const close = async () => {
    await browser.close();
    await pages.close();
    const output = await stopCompanion(companion);
    console.log(`companion at the end: ${/books: .*/.exec(output)?.[0] ?? 'no books line'}`);
  };
  try {
    const page = await browser.newPage();
    await typesPairingCodes(page, { prefix });
    await page.goto(`${pages.origin}/test-page.html`);
    await page.waitForFunction(() => window.vantor?.ready);
    return { page, companion, origin: pages.origin, close };
  } catch (error) {
    await close();
    throw error;
  }
}
