// A compressed day of an operator's wall: pages of instances that call and take events while, one
// round after another, one page's plug-in process crashes and another page's connection goes and
// comes back. Every page whose process did not crash gets every event it asked for, in order, and
// the front's private memory, measured between rounds, stays within its bound of where the warm-up
// left it. Prints the figures; exits 1 when one is missed.
//   VANTOR_WALL_ROUNDS (default 200)      rounds: one crash and one reconnection each
//   VANTOR_WALL_EVENTS (default 1000000)  events asked for over the run
//   VANTOR_WALL_CALLS (default 100000)    calls made over the run
import path from 'node:path';
import { companionPid, open, privateBytes, root, TEST_ORIGIN, startCompanion, stopCompanion } from './companion.mjs';

const PAGES = 4;
const INSTANCES = 4;              // per page
const ROUNDS = Number(process.env.VANTOR_WALL_ROUNDS ?? 200);
const EVENTS = Number(process.env.VANTOR_WALL_EVENTS ?? 1000000);
const CALLS = Number(process.env.VANTOR_WALL_CALLS ?? 100000);
const WARM_UP_ROUNDS = Math.max(1, Math.floor(ROUNDS / 10));
const GROWTH_TARGET = 1 << 20;    // bytes of the front's private memory after the warm-up
const REPLY_DEADLINE = 30000;     // ms one reply may take
const EVENT_DEADLINE = 60000;     // ms a round's events may take after its last request
const ACCESS_VIOLATION = 0xC0000005;

// Per instance and round, so that the whole run asks for at least EVENTS.
const PER_NOTIFY = Math.ceil(EVENTS / (ROUNDS * PAGES * INSTANCES));
const CALLS_PER_PAGE = Math.ceil(CALLS / (ROUNDS * PAGES));

const totals = { asked: 0, events: 0, calls: 0, crashes: 0, reconnects: 0, lostRounds: 0 };

function withDeadline(promise, what, ms = REPLY_DEADLINE) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: not within ${ms} ms`)), ms);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

async function request(client, message, what = message.op) {
  const reply = await withDeadline(client.request(message, REPLY_DEADLINE + 1000), what);
  if (!reply.ok) throw new Error(`${what} refused: ${JSON.stringify(reply.error)}`);
  return reply.result;
}

// A page of the wall: its connection, its instances, and what it asked each instance's listener
// for since the instance was made (its listener number is the instance's own).
class WallPage {
  constructor(url) {
    this.url = url;
  }

  async connect() {
    this.client = await withDeadline(open(this.url), 'a page\'s connection');
    await this.embedAll();
  }

  async embedAll() {
    this.instances = [];
    this.asked = new Map();
    this.seenFrom = this.client.events.length;
    for (let i = 0; i < INSTANCES; i++) {
      const { instance } = await request(this.client, { op: 'embed', width: 320, height: 240, params: {} });
      await request(this.client, { op: 'call', instance, method: 'AddEventListener', args: ['StateChanged', { listener: instance }] });
      this.instances.push(instance);
      this.asked.set(instance, 0);
    }
  }

  async reconnect() {
    await withDeadline(this.client.close(), 'a page\'s close');
    await this.connect();
  }

  // The round's calls, with a notify of every instance spread among them.
  async traffic() {
    const notifyEvery = Math.max(1, Math.floor(CALLS_PER_PAGE / INSTANCES));
    let notified = 0;
    for (let call = 0; call < CALLS_PER_PAGE || notified < INSTANCES; call++) {
      if (call < CALLS_PER_PAGE) {
        const instance = this.instances[call % INSTANCES];
        await request(this.client, { op: 'call', instance, method: 'GetLoginID', args: [] }, 'GetLoginID');
      }
      if (notified < INSTANCES && (call % notifyEvery === 0 || call >= CALLS_PER_PAGE)) {
        const instance = this.instances[notified++];
        await request(this.client, { op: 'notify', instance, count: PER_NOTIFY });
        this.asked.set(instance, this.asked.get(instance) + PER_NOTIFY);
        totals.asked += PER_NOTIFY;
      }
    }
  }

  // Its process faults in a control-library call: the call and the page's instances are lost,
  // the page embeds afresh.
  async crash() {
    const lost = this.instances;
    await request(this.client, { op: 'fault', fault: 'access-violation', method: 'LoginDeviceEx' });
    const reply = await withDeadline(this.client.request({ op: 'call', instance: lost[0], method: 'LoginDeviceEx',
      args: ['192.0.2.10', 37777, 'admin', 'demo-admin', 0] }), 'the faulting login');
    if (reply.error?.code !== 'crash') throw new Error(`the faulting login: ${JSON.stringify(reply)}`);
    const event = await withDeadline(new Promise((resolve) => {
      const look = () => {
        const found = this.client.events.slice(this.seenFrom).find((entry) => entry.event === 'crash');
        if (found) resolve(found); else setTimeout(look, 5);
      };
      look();
    }), 'the crash event');
    if (event.code !== ACCESS_VIOLATION || JSON.stringify(event.instances) !== JSON.stringify(lost)) {
      throw new Error(`the crash event: ${JSON.stringify(event)} for ${JSON.stringify(lost)}`);
    }
    await this.embedAll();
  }

  // Every event asked for of each instance came, in order: 0..PER_NOTIFY-1 for each notify.
  // Resolves to false when they did not come within the deadline, and throws on a wrong order.
  async received() {
    const deadline = Date.now() + EVENT_DEADLINE;
    const got = () => {
      const byInstance = new Map(this.instances.map((instance) => [instance, []]));
      for (let i = this.seenFrom; i < this.client.events.length; i++) {
        const event = this.client.events[i];
        if (event.event === 'listener') byInstance.get(event.listener)?.push(event.args[0]);
      }
      return byInstance;
    };
    for (;;) {
      const byInstance = got();
      const complete = [...byInstance].every(([instance, numbers]) => numbers.length >= this.asked.get(instance));
      if (complete || Date.now() > deadline) {
        for (const [instance, numbers] of byInstance) {
          if (numbers.length > this.asked.get(instance)) throw new Error(`instance ${instance}: ${numbers.length} events of ${this.asked.get(instance)}`);
          numbers.forEach((number, index) => {
            if (number !== index % PER_NOTIFY) throw new Error(`instance ${instance}: event ${index} is ${number}`);
          });
        }
        return complete;
      }
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }

  // What has been checked needs no keeping: the next round's count starts afresh.
  settle() {
    this.client.events.length = 0;
    this.seenFrom = 0;
    for (const instance of this.instances) this.asked.set(instance, 0);
  }
}

const companion = await startCompanion(['--allow-origin', TEST_ORIGIN,
  '--device', `Z:${path.join(root, 'examples', 'devices', 'demo.json')}`]);
let failed = false;
const mib = (bytes) => `${(bytes / (1 << 20)).toFixed(2)} MiB`;
try {
  const pid = companionPid(companion);
  const pages = Array.from({ length: PAGES }, () => new WallPage(companion.url));
  for (const page of pages) await page.connect();
  const started = Date.now();
  let baseline = null;
  let highest = 0;
  for (let round = 0; round < ROUNDS; round++) {
    const crashing = pages[round % PAGES];
    const reconnecting = pages[(round + 2) % PAGES];
    await Promise.all(pages.map(async (page) => {
      await page.traffic();
      if (page === crashing) {
        // With its events still on their way, as a fault would come.
        await page.crash();
        totals.crashes++;
      }
    }));
    totals.calls += PAGES * CALLS_PER_PAGE;
    for (const page of pages) {
      if (page === crashing) continue;
      if (!await page.received()) {
        totals.lostRounds++;
        console.log(`round ${round}: a page whose process did not crash lost events`);
        failed = true;
      }
      totals.events += [...page.asked.values()].reduce((a, b) => a + b, 0);
    }
    for (const page of pages) page.settle();
    await reconnecting.reconnect();
    totals.reconnects++;
    if (round + 1 === WARM_UP_ROUNDS) baseline = privateBytes(pid);
    if (baseline !== null) highest = Math.max(highest, privateBytes(pid));
    if ((round + 1) % 20 === 0) {
      console.log(`  round ${round + 1}/${ROUNDS}: ${totals.events} events, ${totals.calls} calls, ${totals.crashes} crashes, ` +
        `${totals.reconnects} reconnects, private memory ${mib(privateBytes(pid))} (${((Date.now() - started) / 1000).toFixed(0)} s)`);
    }
  }
  const seconds = (Date.now() - started) / 1000;
  const growth = highest - baseline;
  const met = growth <= GROWTH_TARGET;
  failed ||= !met;
  console.log(`wall of ${PAGES} pages x ${INSTANCES} instances, ${ROUNDS} rounds in ${seconds.toFixed(0)} s: ` +
    `${totals.asked} events asked for, ${totals.events} of them checked on pages whose process did not crash (${totals.lostRounds} rounds with a loss; target 0), ` +
    `${totals.calls} calls, ${totals.crashes} crashes, ${totals.reconnects} reconnects`);
  console.log(`front's private memory after ${WARM_UP_ROUNDS} rounds of warm-up ${mib(baseline)}, the most after it ` +
    `${mib(highest)}: growth ${(growth / 1024).toFixed(0)} KiB (target: at most ${GROWTH_TARGET / 1024} KiB) ${met ? 'met' : 'MISSED'}`);
  for (const page of pages) await page.client.close();
} catch (error) {
  console.log(`wall stress failed: ${error.message}`);
  failed = true;
}
const output = await stopCompanion(companion);
if (!/books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/.test(output)) {
  console.log(`the books did not balance: ${output.split('\n').slice(-5).join('\n')}`);
  failed = true;
}
process.exit(failed ? 1 : 0);
