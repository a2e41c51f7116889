// Benchmark of what trust costs a page in headless Chromium: a paired page's connect() (reading the
// pairing from IndexedDB, the handshake, the challenge and both proofs, the frame keys, until the
// sealed ready frame) and a new page's connect() that pairs first (the pairing exchange with the
// code, the pairing kept, then the proof on the same connection: from the page's request to the
// sealed session, without the typing: the time the test takes to read the code from
// --pairing-code, as the operator would, is left out), each against a bare connect, a WebSocket to the companion that stops after
// its handshake. Medians of interleaved repetitions; exits non-zero when a target is missed. The
// calls on a proven connection against `ping` there are bench.mjs's figures.
//   VANTOR_BENCH_CONNECTS (default 40)  connects of each kind
import { openBenchPage } from './bench-page.mjs';
import { vantorhost } from './companion.mjs';

const CONNECTS = Number(process.env.VANTOR_BENCH_CONNECTS ?? 40);
const WARM_UP = 5;  // connects of each kind before the measured ones
// The companion asks Windows which session every peer is in, off its network thread, after the
// handshake; under Wine a reading takes about a quarter of a second, and without a pause it slows
// the next connect (back to back, a proven connect took about 4.5 x a bare one instead of 3 x).
const SETTLE_MS = 250;
const PROOF_TARGET = 4;  // a proven connect within 4 x a bare connect
// The pairing's connect before the code typed in the page (an X25519 agreement and the operator's
// consent, then the proof), measured with this bench on 2027-01-04 on the 15-core build machine:
// 39.4 ms, 10.65 x a bare connect (3.70 ms); the pairing by code may take twice that.
const PAIRING_BEFORE = 10.65;
const PAIRING_TARGET = 2 * PAIRING_BEFORE;

// A prefix of its own, whose store of pairings holds only this bench's: adding a pairing to a store
// that other runs filled (256 pairings) takes about 100 ms more.
const PREFIX = 'trust-bench';
const { page, companion, origin, close } = await openBenchPage({ prefix: PREFIX });
let failed = false;
try {
  const times = await page.evaluate(async ({ url, connects, warmUp, settleMs }) => {
    const closed = (socket) => new Promise((resolve) => {
      if (socket.readyState === WebSocket.CLOSED) resolve();
      else socket.addEventListener('close', resolve, { once: true });
    });
    const kinds = {
      bare: async () => {
        const started = performance.now();
        const socket = new WebSocket(url);
        await new Promise((resolve, reject) => {
          socket.onopen = resolve;
          socket.onerror = () => reject(new Error('a bare connect failed'));
        });
        const took = performance.now() - started;
        socket.close();
        await closed(socket);
        return took;
      },
      pairing: async () => {
        // The new key replaces the page's kept one, which the proven connects then prove: the
        // companion keeps only the newest 16 pairings of an origin.
        let typing = 0;
        const onPairing = async ({ origin }) => {
          const asked = performance.now();
          const code = await window.vantorPairingCode(origin);
          typing += performance.now() - asked;
          return code;
        };
        const started = performance.now();
        const bridge = await window.vantor.connect({ url, WebSocket: window.vantor.socketClass, pair: true, onPairing });
        const took = performance.now() - started - typing;
        const socket = window.vantor.socket;
        bridge.close();
        await closed(socket);
        return took;
      },
      proven: async ({ pair = false } = {}) => {
        const started = performance.now();
        const bridge = await window.vantor.connect({ url, WebSocket: window.vantor.socketClass, pair });
        const took = performance.now() - started;
        const socket = window.vantor.socket;
        bridge.close();
        await closed(socket);
        return took;
      },
    };
    const measure = async (kind) => {
      await new Promise((resolve) => setTimeout(resolve, settleMs));
      return kinds[kind]();
    };
    await kinds.proven({ pair: true });  // pairs (the page types the code); later proven connects prove the kept key
    const samples = { bare: [], proven: [], pairing: [] };
    for (let i = 0; i < warmUp + connects; i++) {
      // Each kind goes first in turn, so that none always follows another.
      const order = [['bare', 'proven', 'pairing'], ['proven', 'pairing', 'bare'], ['pairing', 'bare', 'proven']][i % 3];
      for (const kind of order) {
        const took = await measure(kind);
        if (i >= warmUp) samples[kind].push(took);
      }
    }
    return samples;
  }, { url: companion.url, connects: CONNECTS, warmUp: WARM_UP, settleMs: SETTLE_MS });

  const sorted = (list) => [...list].sort((a, b) => a - b);
  const median = (list) => sorted(list)[Math.floor(list.length / 2)];
  const p90 = (list) => sorted(list)[Math.floor(list.length * 0.9)];
  const ms = (value) => `${value.toFixed(2)} ms`;
  const [bare, proven] = [median(times.bare), median(times.proven)];
  const ratio = proven / bare;
  console.log(`connects from a paired page, ${CONNECTS} of each kind interleaved, ${SETTLE_MS} ms apart (median, 90th percentile):`);
  console.log(`  bare connect (WebSocket handshake only)            ${ms(bare).padStart(9)}  ${ms(p90(times.bare)).padStart(9)}`);
  console.log(`  proven connect (key read, proof, sealed ready)     ${ms(proven).padStart(9)}  ${ms(p90(times.proven)).padStart(9)}` +
    `  = ${ratio.toFixed(2)} x a bare connect, ${ms(proven - bare)} more`);
  const pairing = median(times.pairing);
  const pairingRatio = pairing / bare;
  console.log(`  pairing connect (code exchange, kept, then proof)  ${ms(pairing).padStart(9)}  ${ms(p90(times.pairing)).padStart(9)}` +
    `  = ${pairingRatio.toFixed(2)} x a bare connect`);
  const met = ratio <= PROOF_TARGET;
  console.log(`  target: proven connect within ${PROOF_TARGET} x a bare connect: ${met ? 'met' : 'NOT met'} (${ratio.toFixed(2)} x)`);
  const pairingMet = pairingRatio <= PAIRING_TARGET;
  console.log(`  target: pairing connect within 2 x the earlier exchange's ${PAIRING_BEFORE} x, ${PAIRING_TARGET.toFixed(2)} x a bare connect: ` +
    `${pairingMet ? 'met' : 'NOT met'} (${pairingRatio.toFixed(2)} x, ${(pairingRatio / PAIRING_BEFORE).toFixed(2)} x the earlier)`);
  failed = !met || !pairingMet;
} finally {
  await close();
  await vantorhost(['--unpair', origin], { prefix: PREFIX });
}
process.exit(failed ? 1 : 0);
