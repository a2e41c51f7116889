// Benchmark of what the companion keeps over an operator's week: embed/destroy cycles and page
// connections that come and go leave its private memory where a warm-up left it. The companion runs
// as operators run it (no diagnostics, so no journal of the stand-in's calls). Prints each figure
// with its target; exits 1 when one is missed.
//   VANTOR_BENCH_EMBEDS (default 100000)       embed/destroy cycles beside a page that keeps one
//   VANTOR_BENCH_CONNECTIONS (default 10000)   pages that connect, embed, listen and go
//   VANTOR_BENCH_SOLE (default 3000)           embed/destroy cycles of a sole instance
import { companionPid, open, privateBytes, startCompanion, stopCompanion } from './companion.mjs';

const EMBEDS = Number(process.env.VANTOR_BENCH_EMBEDS ?? 100000);
const CONNECTIONS = Number(process.env.VANTOR_BENCH_CONNECTIONS ?? 10000);
const SOLE = Number(process.env.VANTOR_BENCH_SOLE ?? 3000);
const WARM_UP = 1000;              // cycles of each kind before the first figure
const GROWTH_TARGET = 1 << 20;     // bytes of private memory a run may add after its warm-up
// A sole instance's embed loads the analysis library and its destroy unloads it. Each load leaves
// the static thread runtime's record of the unloading thread in a pool of the unloaded image
// (about 250 bytes); everything else of it is given back.
const SOLE_TARGET = 512;           // bytes a sole instance's cycle may add
const PAGES = 4;                   // connections embedding at once, each one cycle at a time
const CONNECTING = 8;              // connections opened and closed at once
const REPLY_DEADLINE = 30000;      // ms one reply may take

function withDeadline(promise, what) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no reply within ${REPLY_DEADLINE} ms`)), REPLY_DEADLINE);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

async function request(client, message) {
  const reply = await withDeadline(client.request(message), message.op);
  if (!reply.ok) throw new Error(`${message.op} refused: ${JSON.stringify(reply.error)}`);
  return reply.result;
}

// `count` embed/destroy cycles, spread over `pages` connections that make one cycle at a time.
async function embedDestroy(url, count, pages = PAGES) {
  let started = 0;
  const clients = await Promise.all(Array.from({ length: pages }, () => withDeadline(open(url), 'connect')));
  const lane = async (client) => {
    while (started < count) {
      started++;
      const { instance } = await request(client, { op: 'embed', width: 320, height: 240, params: {} });
      await request(client, { op: 'destroy', instance });
    }
  };
  await Promise.all(clients.map(lane));
  await Promise.all(clients.map((client) => client.close()));
}

// `count` pages that connect, embed, register a listener and go without destroying anything: the
// companion destroys what a page leaves when its connection closes.
async function connectDisconnect(url, count) {
  let started = 0;
  const lane = async () => {
    while (started < count) {
      started++;
      const client = await withDeadline(open(url), 'connect');
      const { instance } = await request(client, { op: 'embed', width: 320, height: 240, params: {} });
      await request(client, { op: 'call', instance, method: 'AddEventListener', args: ['StateChanged', { listener: 1 }] });
      await withDeadline(client.close(), 'close');
    }
  };
  await Promise.all(Array.from({ length: CONNECTING }, lane));
}

// Until the companion has seen every page go but the `staying` ones, and then has served one more
// cycle: its UI thread takes the work of a closed page (destroying what it left) in order with the
// requests after it.
async function settled(companion, staying) {
  const count = (pattern) => companion.output.match(pattern)?.length ?? 0;
  const gone = () => count(/^connection \d+ closed/gm) + staying >= count(/^connection \d+ opened/gm);
  const deadline = Date.now() + REPLY_DEADLINE;
  while (!gone() && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
  if (!gone()) return false;
  await embedDestroy(companion.url, 1, 1);
  return true;
}

const companion = await startCompanion(undefined, { diagnostics: false });
let failed = false;
try {
  const pid = companionPid(companion);
  const mib = (bytes) => `${(bytes / (1 << 20)).toFixed(2)} MiB`;
  const runs = [
    // A page keeps one instance all along, as a page showing a camera does; the analysis library
    // stays loaded, and what is measured is what each embed leaves.
    { name: 'embed/destroy beside a standing instance', count: EMBEDS, standing: true, run: embedDestroy },
    { name: 'connect/embed/listen/disconnect beside a standing instance', count: CONNECTIONS, standing: true,
      run: connectDisconnect },
    { name: 'embed/destroy of a sole instance', count: SOLE, standing: false, perCycle: SOLE_TARGET,
      run: (url, count) => embedDestroy(url, count, 1) },
  ];
  for (const { name, count, standing, perCycle, run } of runs) {
    const keeper = standing ? await withDeadline(open(companion.url), 'connect') : null;
    if (keeper) await request(keeper, { op: 'embed', width: 320, height: 240, params: {} });
    const staying = keeper ? 1 : 0;
    await run(companion.url, WARM_UP);
    if (!await settled(companion, staying)) throw new Error(`${name}: pages not gone after the warm-up`);
    const before = privateBytes(pid);
    const started = Date.now();
    await run(companion.url, count);
    const seconds = (Date.now() - started) / 1000;
    if (!await settled(companion, staying)) throw new Error(`${name}: pages not gone after the run`);
    const after = privateBytes(pid);
    const growth = after - before;
    const target = perCycle ? `at most ${perCycle} bytes a cycle` : `at most ${GROWTH_TARGET / 1024} KiB`;
    const met = perCycle ? growth <= perCycle * count : growth <= GROWTH_TARGET;
    failed ||= !met;
    console.log(`companion ${name}: ${count} cycles after ${WARM_UP} of warm-up in ${seconds.toFixed(0)} s ` +
      `(${(count / seconds).toFixed(0)} a second); private memory ${mib(before)} -> ${mib(after)}, ` +
      `growth ${(growth / 1024).toFixed(0)} KiB, ${(growth / count).toFixed(0)} bytes a cycle ` +
      `(target: ${target}) ${met ? 'met' : 'MISSED'}`);
    if (keeper) await withDeadline(keeper.close(), 'close');
  }
} catch (error) {
  console.log(`companion lifetime benchmark failed: ${error.message}`);
  failed = true;
}
const output = await stopCompanion(companion);
if (companion.exited?.code !== 0) {
  console.log(`the companion ended with ${JSON.stringify(companion.exited)}:\n${output.split('\n').slice(-20).join('\n')}`);
  failed = true;
}
process.exit(failed ? 1 : 0);
