// Benchmark of the companion from a page in headless Chromium: a method call's round trip for
// the acknowledge row and for a numeric row against `ping` in the same run, on the page's proven
// connection (every frame sealed both ways), and events per second pushed to a listener. Prints
// the figures and whether each target is met.
import { openBenchPage } from './bench-page.mjs';

const ROUNDS = Number(process.env.VANTOR_BENCH_ROUNDS ?? 300);
const BATCH = 10;  // round trips timed together: the page's clock is coarse (0.1 ms in Chromium)
const EVENTS = Number(process.env.VANTOR_BENCH_EVENTS ?? 50000);
const CALL_TARGET = 1.5;          // median call within 1.5 x the median ping
const EVENT_TARGET = 10000;       // events per second, none lost or reordered

const { page, companion, close } = await openBenchPage();
let failed = false;
try {
  const figures = await page.evaluate(async ({ url, rounds, batch, events }) => {
    const bridge = await window.vantor.connect({ url, WebSocket: window.vantor.socketClass, pair: true });
    const plugin = await bridge.embed({ width: 320, height: 240 });
    const kinds = {
      ping: () => bridge.ping(),
      acknowledge: () => plugin.ShowBurning(),
      numeric: () => plugin.SetGridNum(2, 2),
    };
    const times = { ping: [], acknowledge: [], numeric: [] };
    for (let i = 0; i < 200; i++) for (const run of Object.values(kinds)) await run();  // warm-up
    // Interleaved, so that the three see the same machine at the same moments; each figure is one
    // round trip, the mean of a batch of them made one after the other.
    for (let i = 0; i < rounds; i++) {
      for (const [name, run] of Object.entries(kinds)) {
        const started = performance.now();
        for (let k = 0; k < batch; k++) await run();
        times[name].push((performance.now() - started) / batch);
      }
    }
    const median = (list) => {
      const sorted = [...list].sort((a, b) => a - b);
      return sorted[Math.floor(sorted.length / 2)];
    };
    const p90 = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length * 0.9)];

    const seen = [];
    let first = 0;
    let last = 0;
    await plugin.AddEventListener('StateChanged', (n) => {
      if (!seen.length) first = performance.now();
      seen.push(n);
      last = performance.now();
    });
    const started = performance.now();
    window.vantor.socket.sealedChannel.send(JSON.stringify({ id: 1e9, op: 'notify', instance: plugin.instance, count: events }));
    const deadline = started + 60000;
    while (seen.length < events && performance.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 20));
    const inOrder = seen.every((n, index) => n === index);
    await plugin.destroy();
    bridge.close();
    return {
      medians: Object.fromEntries(Object.entries(times).map(([name, list]) => [name, median(list)])),
      p90: Object.fromEntries(Object.entries(times).map(([name, list]) => [name, p90(list)])),
      // The stand-in posts every notification before the first is delivered: the delivery runs
      // from the first event to the last.
      events: { sent: events, arrived: seen.length, inOrder, seconds: (last - first) / 1000, posting: (first - started) / 1000 },
    };
  }, { url: companion.url, rounds: ROUNDS, batch: BATCH, events: EVENTS });

  const { medians, p90, events } = figures;
  const us = (ms) => `${(ms * 1000).toFixed(0)} us`;
  console.log(`companion round trips from the page on its proven, sealed connection, ${ROUNDS * BATCH} of each kind, ` +
    `timed in batches of ${BATCH} (median, 90th percentile of the batches):`);
  for (const name of ['ping', 'acknowledge', 'numeric']) {
    const label = { ping: 'ping (no plug-in)', acknowledge: 'ShowBurning (acknowledge row)', numeric: 'SetGridNum (numeric row)' }[name];
    const ratio = name === 'ping' ? '' : `  = ${(medians[name] / medians.ping).toFixed(2)} x ping`;
    console.log(`  ${label.padEnd(32)} ${us(medians[name]).padStart(8)}  ${us(p90[name]).padStart(8)}${ratio}`);
  }
  const worst = Math.max(medians.acknowledge, medians.numeric) / medians.ping;
  const callsMet = worst <= CALL_TARGET;
  console.log(`  target: median call after the proof within ${CALL_TARGET} x median ping: ${callsMet ? 'met' : 'NOT met'} (${worst.toFixed(2)} x)`);
  const rate = events.arrived / events.seconds;
  const eventsMet = rate >= EVENT_TARGET && events.arrived === events.sent && events.inOrder;
  console.log(`events pushed to a listener: ${events.arrived} of ${events.sent} delivered in ${events.seconds.toFixed(2)} s = ` +
    `${Math.round(rate)} per second, ${events.inOrder ? 'in order' : 'OUT OF ORDER'}`);
  console.log(`  (the stand-in first took ${events.posting.toFixed(2)} s to post them; with that, ` +
    `${Math.round(events.arrived / (events.seconds + events.posting))} per second)`);
  console.log(`  target: at least ${EVENT_TARGET} per second, none lost or reordered: ${eventsMet ? 'met' : 'NOT met'}`);
  failed = !callsMet || !eventsMet;
} finally {
  await close();
}
process.exit(failed ? 1 : 0);
