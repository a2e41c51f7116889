// Benchmark of the companion under a flood: many connections send their whole bound of waiting
// calls at once, and one well-behaved page makes a single call in the middle of it. Prints how
// long that call took, how many requests were waiting when it came and how many were served
// before it, and whether each target is met.
import { open, startCompanion, stopCompanion } from './companion.mjs';

// All the connections the companion admits but the page's own (its cap is 64).
const FLOODERS = Number(process.env.VANTOR_BENCH_FLOODERS ?? 63);
const CALLS = 256;                     // each flooder's calls: a connection's bound of waiting requests
const WAITED_FOR_TARGET = FLOODERS;    // requests served before the page's call: one per flooder at most
const WAIT_TARGET_MS = 500;            // the page's call, from sending to its reply (network and Node included)

const companion = await startCompanion();
let failed = false;
try {
  const flooders = [];
  for (let i = 0; i < FLOODERS; i++) flooders.push(await open(companion.url));
  // Every page has a plug-in process of its own: each flooder floods its own instance.
  const page = await open(companion.url);
  const instance = (await page.request({ op: 'embed', params: {} })).result.instance;
  const instances = [];
  for (const flooder of flooders) {
    const reply = await flooder.request({ op: 'embed', params: {} }, 60000);
    if (!reply.ok) throw new Error(`a flooder's embed: ${JSON.stringify(reply)}`);
    instances.push(reply.result.instance);
  }
  const floodRequest = (index) => ({ op: 'call', instance: instances[index], method: 'ShowBurning', args: [] });

  const started = performance.now();
  const floods = flooders.map((flooder, index) => Promise.all(Array.from({ length: CALLS }, () =>
    flooder.request(floodRequest(index)))));
  // The page calls once the flood is on its way: the companion has a queue of thousands by then.
  // Its first frame (a ping) waits for the network thread to read it among the flood.
  await new Promise((resolve) => setTimeout(resolve, 300));
  const pingSent = performance.now();
  await page.request({ op: 'ping' });
  const pingMs = performance.now() - pingSent;
  const sent = performance.now();
  const books = (await page.request({ op: 'books' })).result;
  const booksMs = performance.now() - sent;
  const callSent = performance.now();
  const call = await page.request({ op: 'call', instance, method: 'ShowBurning', args: [] });
  const callMs = performance.now() - callSent;
  const replies = await Promise.all(floods);
  const floodSeconds = (performance.now() - started) / 1000;
  const answered = replies.flat().filter((reply) => reply.ok).length;

  console.log(`companion under a flood: ${FLOODERS} connections x ${CALLS} calls = ${FLOODERS * CALLS}, ` +
    `${answered} answered in ${floodSeconds.toFixed(2)} s (${Math.round(answered / floodSeconds)} per second)`);
  console.log(`  a page's single call (books) in the middle of it: ${booksMs.toFixed(1)} ms; ${books.waiting} requests ` +
    `were waiting when it came, ${books.waitedFor} were served before it`);
  console.log(`  a ping just before it (answered by the network thread alone): ${pingMs.toFixed(1)} ms`);
  console.log(`  the page's next call (ShowBurning): ${callMs.toFixed(1)} ms, ${call.ok ? 'answered' : 'REFUSED'}`);
  const waitedMet = books.waitedFor <= WAITED_FOR_TARGET;
  const timeMet = booksMs <= WAIT_TARGET_MS && callMs <= WAIT_TARGET_MS;
  const measured = books.waiting >= FLOODERS;
  console.log(`  target: served after at most ${WAITED_FOR_TARGET} requests (one per flooder): ${waitedMet ? 'met' : 'NOT met'}` +
    (measured ? '' : ' (but the flood had not queued up when the call came: nothing measured)'));
  console.log(`  target: each call answered within ${WAIT_TARGET_MS} ms: ${timeMet ? 'met' : 'NOT met'}`);
  console.log(`  target: every flooder's call within its bound answered: ${answered === FLOODERS * CALLS ? 'met' : 'NOT met'}`);
  failed = !waitedMet || !timeMet || !measured || answered !== FLOODERS * CALLS;
  await Promise.all([page, ...flooders].map((client) => client.close()));
} finally {
  const output = await stopCompanion(companion);
  const books = /books: .*/.exec(output)?.[0];
  console.log(`companion at the end: ${books ?? 'no books line'}`);
}
process.exit(failed ? 1 : 0);
