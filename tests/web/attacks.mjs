// The attacks on the companion's network side at full size, each figure printed with its bound;
// exits 1 when a bound is not held. Run by `bash tools/stress.sh attacks`.
import { open, residentKilobytes, startCompanion, stopCompanion } from './companion.mjs';
import { floodPings, HIXIE, HIXIE_FRAME_START, nonReader, rawHandshake, sendEndlessly, servedDuring } from './attackers.mjs';

const MAX_CONNECTIONS = 64;            // kMaxConnections
const GROWTH_BOUND_KB = 96 * 1024;     // the 32 MiB of unwritten bytes of all, sockets and allocator slack

let failed = false;
function figure(name, value, bound, holds) {
  console.log(`attacks: ${name}: ${value} (bound ${bound})${holds ? '' : '  <-- NOT HELD'}`);
  if (!holds) failed = true;
}

const companion = await startCompanion();
const page = await open(companion.url);
const baseline = residentKilobytes(companion);

async function attack(name, run) {
  const before = residentKilobytes(companion);
  let peak = before;
  const sampler = setInterval(() => { peak = Math.max(peak, residentKilobytes(companion)); }, 200);
  const served = await servedDuring(page, run);
  clearInterval(sampler);
  figure(`${name}: well-behaved page answered`, `${served.answered}/${served.asked}, slowest ${served.slowestMs} ms`,
    'all', served.answered === served.asked && served.asked > 0);
  figure(`${name}: companion growth at peak`, `${peak - before} kB`, `${GROWTH_BOUND_KB} kB`, peak - before < GROWTH_BOUND_KB);
  return served.result;
}

// 1. An endless hixie-76 frame (it killed the companion after 261 MiB in 5.6 s).
const endless = await attack('endless hixie-76 frame', async () => {
  const answer = await rawHandshake(companion.port, HIXIE, { then: HIXIE_FRAME_START });
  figure('endless hixie-76 frame: answer', answer.status, 426, answer.status === 426 || answer.ended);
  return sendEndlessly(answer, { limit: 1 << 30, ms: 10000 });
});
figure('endless hixie-76 frame: connection closed after', `${endless.written} bytes sent`, 'closed', endless.closed);

// 2. 24 clients that never read, asking for pings for a minute, reconnecting when dropped (they
// reached 1.97 GB and killed it in 72 s).
const drops = await attack('24 non-reading clients for 60 s', async () => {
  let dropped = 0;
  const started = Date.now();
  let clients = [];
  while (Date.now() - started < 60000) {
    while (clients.length < 24) clients.push(await nonReader(companion.url).catch(() => null));
    clients = clients.filter(Boolean);
    await floodPings(clients, { ms: Math.min(2000, 60000 - (Date.now() - started)) });
    dropped += clients.filter((client) => client.dropped).length;
    clients = clients.filter((client) => !client.dropped);
  }
  for (const client of clients) client.socket.terminate();
  return dropped;
});
figure('24 non-reading clients for 60 s: dropped', drops, 'each at its bound or the bound of all', drops > 0);

// 3. 200 connections at once; 4. 200 sockets that never send a handshake.
const accepted = await attack('200 connections', async () => {
  const clients = await Promise.all(Array.from({ length: 200 }, () => open(companion.url).catch(() => null)));
  const count = clients.filter(Boolean).length;
  for (const client of clients) client?.socket.terminate();
  return count;
});
figure('200 connections: accepted beside the page', accepted, MAX_CONNECTIONS - 1, accepted <= MAX_CONNECTIONS - 1);

// 5. Four pages asking for 50,000 events each at once: when each page gets its first and last
// event, and when the UI thread has made them all (a request behind them in its queue).
async function eventRace(name, askAll) {
  const pages = [];
  for (let p = 0; p < 4; p++) {
    const client = await open(companion.url);
    client.instance = (await client.request({ op: 'embed', params: {} })).result.instance;
    await client.request({ op: 'call', instance: client.instance, method: 'AddEventListener', args: ['StateChanged', { listener: 1 }] });
    pages.push(client);
  }
  const started = Date.now();
  const times = pages.map((client) => {
    const time = {};
    client.socket.on('message', () => {
      if (time.first === undefined && client.events.length > 0) time.first = Date.now() - started;
      if (time.last === undefined && client.events.length >= 50000) time.last = Date.now() - started;
    });
    return time;
  });
  await askAll(pages);
  await page.request({ op: 'books' });
  const made = Date.now() - started;
  const deadline = Date.now() + 120000;
  while (pages.some((client) => client.events.length < 50000) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 5));
  const lastMade = Math.max(...times.map((time) => time.last ?? Infinity));
  console.log(`attacks: ${name}: all made by the UI thread at ${made} ms; first/last event per page (ms): ${times.map((t) => `${t.first}/${t.last}`).join(', ')}`);
  figure(`${name}: last event delivered after the UI thread made it`, `${lastMade - made} ms`, '1000 ms', lastMade - made < 1000);
  for (const client of pages) await client.close();
  return times;
}
await eventRace('4 x 50,000 events asked at once', (pages) =>
  Promise.all(pages.map((client) => client.request({ op: 'notify', instance: client.instance, count: 50000 }))));
// In turns of 1,000 for each page, nearer to how a device's notifications come.
const turns = await eventRace('4 x 50,000 events asked in turns of 1,000', (pages) => {
  const asked = [];
  for (let turn = 0; turn < 50; turn++) {
    for (const client of pages) asked.push(client.request({ op: 'notify', instance: client.instance, count: 1000 }));
  }
  return Promise.all(asked);
});
// Not a bound: the UI thread's queue decides when each page's notifications are made (see above).
const firsts = turns.map((time) => time.first);
console.log(`attacks: 4 x 50,000 events in turns: spread of the pages' first events: ${Math.max(...firsts) - Math.min(...firsts)} ms`);

figure('companion after all attacks', `${residentKilobytes(companion) - baseline} kB above its start`, `${GROWTH_BOUND_KB} kB`,
  residentKilobytes(companion) - baseline < GROWTH_BOUND_KB);
await page.close();
const output = await stopCompanion(companion);
figure('books after stopping', /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/.test(output) ? 'balanced' : 'not balanced', 'balanced',
  /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/.test(output));
process.exit(failed ? 1 : 0);
