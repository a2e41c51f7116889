// Figures of the plug-in processes, each with its target; exits non-zero when one is missed.
// Every figure is the median of interleaved repetitions, so that one noisy sample cannot decide.
//   VANTOR_BENCH_REPEATS (default 5)  repetitions of each figure
import { open, startCompanion, stopCompanion, wineServerSeconds } from './companion.mjs';

const REPEATS = Number(process.env.VANTOR_BENCH_REPEATS ?? 5);
const CALL_MS = 2000;      // each page calls for this long
const EVENTS = 20000;      // events each page asks for
const SPARE_START_MS = 1000;  // time for a process to start ahead, not to be measured beside it

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const now = () => Number(process.hrtime.bigint()) / 1e6;

const companion = await startCompanion();
const failures = [];
function figure(name, value, unit, target, met) {
  console.log(`  ${name}: ${value.toFixed(2)} ${unit} (target ${target})${met ? '' : '  MISSED'}`);
  if (!met) failures.push(name);
}

async function pageWithInstance() {
  const client = await open(companion.url);
  const started = now();
  const reply = await client.request({ op: 'embed', params: {} });
  return { client, instance: reply.result.instance, firstEmbedMs: now() - started };
}

// Calls per second of `count` pages calling at once, one call after another each, and the share of
// that time the Wine server was busy.
async function callRate(count) {
  const pages = await Promise.all(Array.from({ length: count }, pageWithInstance));
  const serverBefore = wineServerSeconds();
  const until = now() + CALL_MS;
  const counts = await Promise.all(pages.map(async ({ client, instance }) => {
    let calls = 0;
    while (now() < until) {
      await client.request({ op: 'call', instance, method: 'GetLoginID', args: [] });
      calls++;
    }
    return calls;
  }));
  const serverAfter = wineServerSeconds();
  const serverBusy = serverBefore === null || serverAfter === null ? NaN : (serverAfter - serverBefore) / (CALL_MS / 1000);
  await Promise.all(pages.map(({ client }) => client.close()));
  return { rate: counts.reduce((a, b) => a + b, 0) / (CALL_MS / 1000), serverBusy };
}

// Events per second that `count` pages receive together, each asking for EVENTS.
async function eventRate(count) {
  const pages = await Promise.all(Array.from({ length: count }, pageWithInstance));
  for (const { client, instance } of pages) {
    await client.request({ op: 'call', instance, method: 'AddEventListener', args: ['StateChanged', { listener: 1 }] });
  }
  const started = now();
  await Promise.all(pages.map(async ({ client, instance }) => {
    await client.request({ op: 'notify', instance, count: EVENTS });
    while (client.events.length < EVENTS) await new Promise((resolve) => setTimeout(resolve, 5));
  }));
  const rate = (count * EVENTS) / ((now() - started) / 1000);
  await Promise.all(pages.map(({ client }) => client.close()));
  return rate;
}

// A new page's first instance (its process started ahead) against the first embed of the companion
// that ran every page in its own process: that embed loaded the analysis library, as an embed of a
// sole instance does in a running process (its destroy unloads the library), measured here. An
// embed beside an instance, which loads nothing, is printed as well.
async function firstEmbed() {
  const page = await pageWithInstance();
  await new Promise((resolve) => setTimeout(resolve, SPARE_START_MS));  // the next process started ahead
  const timed = async (message) => {
    const started = now();
    const reply = await page.client.request(message);
    if (!reply.ok) throw new Error(JSON.stringify(reply));
    return { ms: now() - started, result: reply.result };
  };
  await timed({ op: 'destroy', instance: page.instance });
  const sole = await timed({ op: 'embed', params: {} });
  const beside = await timed({ op: 'embed', params: {} });
  await page.client.close();
  await new Promise((resolve) => setTimeout(resolve, 300));  // the closed page's process ends
  return { first: page.firstEmbedMs, sole: sole.ms, again: beside.ms };
}

const samples = { one: [], sixteen: [], serverOne: [], serverSixteen: [], eventsOne: [], eventsFour: [], first: [], sole: [], again: [] };
for (let round = 0; round < REPEATS; round++) {
  const [one, sixteen] = [await callRate(1), await callRate(16)];
  samples.one.push(one.rate);
  samples.sixteen.push(sixteen.rate);
  samples.serverOne.push(one.serverBusy);
  samples.serverSixteen.push(sixteen.serverBusy);
  samples.eventsOne.push(await eventRate(1));
  samples.eventsFour.push(await eventRate(4));
  const embed = await firstEmbed();
  samples.first.push(embed.first);
  samples.sole.push(embed.sole);
  samples.again.push(embed.again);
}
console.log(`Plug-in processes (medians of ${REPEATS} interleaved runs):`);
const [one, sixteen] = [median(samples.one), median(samples.sixteen)];
console.log(`  calls per second: one page ${one.toFixed(0)}, 16 pages at once ${sixteen.toFixed(0)}`);
if (samples.serverOne.every(Number.isFinite)) {
  // What the pages cannot pass together while the one server serializes their system calls.
  console.log(`  the Wine server busy ${(100 * median(samples.serverOne)).toFixed(0)}% of one page's run, ` +
    `${(100 * median(samples.serverSixteen)).toFixed(0)}% of 16 pages' run`);
}
figure('16 pages\' calls per second against one page\'s', sixteen / one, 'x', '>= 4', sixteen / one >= 4);
const [eventsOne, eventsFour] = [median(samples.eventsOne), median(samples.eventsFour)];
console.log(`  events per second: one page ${eventsOne.toFixed(0)}, 4 pages at once ${eventsFour.toFixed(0)}`);
figure('4 pages\' events per second against one page\'s', eventsFour / eventsOne, 'x', '>= 2.5', eventsFour / eventsOne >= 2.5);
const [first, sole, again] = [median(samples.first), median(samples.sole), median(samples.again)];
console.log(`  a new page's first embed ${first.toFixed(1)} ms; in a running process: an embed that loads the analysis ` +
  `library (the first embed of the single-process companion) ${sole.toFixed(1)} ms, one beside an instance ${again.toFixed(1)} ms`);
figure('a new page\'s first embed against an embed that loads the analysis library', first / sole, 'x', '<= 3', first / sole <= 3);
const output = await stopCompanion(companion);
if (!/books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/.test(output)) {
  failures.push('books after stopping');
}
if (failures.length) {
  console.log(`missed: ${failures.join(', ')}`);
  process.exit(1);
}
