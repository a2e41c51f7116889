// Pictures drawn into a page in headless Chromium: for 1 and 4 instances at 640 x 360 and 25 fps,
// the frames drawn per second per instance against those asked for (target at least 0.95), the
// median time from capture to draw in frame intervals (target at most 2), and the companion's CPU
// time per frame sent, all its threads together, capture, JPEG and sending (target at most 15 ms:
// 4 x 25 frames a second then take at most one and a half cores). Exits non-zero when a target is missed.
//   VANTOR_BENCH_PICTURE_SECONDS (default 6)  seconds measured for each count
import path from 'node:path';
import { chromium } from 'playwright-core';
import { open, root, startCompanion, stopCompanion, typesPairingCodes, WAIT_MS, within } from './companion.mjs';
import { startPageServer } from './page-server.mjs';

const SECONDS = Number(process.env.VANTOR_BENCH_PICTURE_SECONDS ?? 6);
const FPS = 25;
const TARGETS = { drawnRatio: 0.95, latencyIntervals: 2, cpuMsPerFrame: 15 };

const pages = await startPageServer();
const companion = await startCompanion(['--allow-origin', pages.origin, '--device', `Z:${path.join(root, 'examples', 'devices', 'demo.json')}`]);
const observer = await open(companion.url, { origin: pages.origin });
const browser = await chromium.launch({ executablePath: process.env.VANTOR_CHROMIUM ?? '/usr/bin/chromium', args: ['--disable-gpu'] });
let failed = false;
try {
  for (const count of [1, 4]) {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 }, deviceScaleFactor: 1 });
    await typesPairingCodes(page);
    await page.goto(`${pages.origin}/test-page.html`);
    await page.waitForFunction(() => window.vantor?.ready);
    await within(page.evaluate(async ({ url, count, fps }) => {
      document.getElementById('video').remove();
      window.bridge = await window.vantor.connect({ url, pair: true });
      window.samples = [];
      for (let i = 0; i < count; ++i) {
        const element = document.createElement('div');
        Object.assign(element.style, { position: 'absolute', left: `${(i % 2) * 660}px`, top: `${Math.floor(i / 2) * 380}px`, width: '640px', height: '360px' });
        document.body.appendChild(element);
        const plugin = await window.bridge.embed(element, { picture: 'page', fps });
        await plugin.LoginDeviceEx('192.0.2.10', 37777, 'admin', 'demo-admin', 0);
        await plugin.ConnectRealVideo(i % 4, 1);
        const samples = [];
        window.samples.push(samples);
        plugin.canvas.addEventListener('vantorplug-frame', (event) => samples.push(event.detail));
      }
    }, { url: companion.url, count, fps: FPS }), WAIT_MS, `${count} instances' start`);
    await new Promise((resolve) => setTimeout(resolve, 1500));  // warm-up
    const before = await observer.books();
    const start = await page.evaluate(() => { const at = performance.timeOrigin + performance.now(); return at; });
    await new Promise((resolve) => setTimeout(resolve, SECONDS * 1000));
    const end = await page.evaluate(() => performance.timeOrigin + performance.now());
    const afterwards = await observer.books();
    const samples = await page.evaluate(({ start, end }) => window.samples.map((list) =>
      list.filter((sample) => sample.drawTime >= start && sample.drawTime < end)), { start, end });
    const seconds = (end - start) / 1000;
    const perInstance = samples.map((list) => list.length / seconds);
    const latencies = samples.flat().map((sample) => (sample.drawTime - sample.captureTime) / (1000 / FPS)).sort((a, b) => a - b);
    const median = latencies[Math.floor(latencies.length / 2)] ?? Infinity;
    const sent = (books) => books.instances.reduce((sum, entry) => sum + (entry.picture?.sent ?? 0), 0);
    const frames = sent(afterwards) - sent(before);
    const cpuPerFrame = frames > 0 ? (afterwards.cpuMilliseconds - before.cpuMilliseconds) / frames : Infinity;
    const ratio = Math.min(...perInstance) / FPS;
    const verdict = (ok) => { failed ||= !ok; return ok ? 'ok' : 'MISSED'; };
    console.log(`pictures, ${count} instance(s) at 640 x 360, ${FPS} fps:`);
    console.log(`  drawn per second per instance ${perInstance.map((n) => n.toFixed(1)).join(', ')} = ${ratio.toFixed(3)} of those asked (target >= ${TARGETS.drawnRatio}) ${verdict(ratio >= TARGETS.drawnRatio)}`);
    console.log(`  median capture to draw ${median.toFixed(2)} frame intervals (target <= ${TARGETS.latencyIntervals}) ${verdict(median <= TARGETS.latencyIntervals)}`);
    console.log(`  companion CPU ${cpuPerFrame.toFixed(2)} ms per frame over ${frames} frames (target <= ${TARGETS.cpuMsPerFrame}) ${verdict(cpuPerFrame <= TARGETS.cpuMsPerFrame)}`);
    await page.evaluate(() => window.bridge.close());
    await page.close();
  }
} finally {
  await browser.close();
  await observer.close();
  await pages.close();
  await stopCompanion(companion);
}
process.exit(failed ? 1 : 0);
