// A page that reloads again and again: each time its sole instance is embedded (the plug-in loads
// the analysis library) and destroyed (the plug-in unloads it). The companion lives on past the
// number of loads at which a kept thread-local storage index per load used to stop it (1,088, the
// process's limit), with its books back where they were.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { booksWhen, open, outputMatching, startCompanion, stopCompanion, within } from './companion.mjs';

// More loads than a process has TLS indexes; tools/stress.sh runs 10^4 (VANTOR_SOLE_CYCLES).
const CYCLES = Number(process.env.VANTOR_SOLE_CYCLES ?? 1200);
const REPLY_DEADLINE = 10000;  // ms for one reply

let companion;
before(async () => { companion = await startCompanion(); });
after(async () => {
  const output = await stopCompanion(companion);
  assert.equal(companion.exited.code, 0, `the companion ended with ${JSON.stringify(companion.exited)}`);
  assert.match(output, /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/);
});

async function reply(client, message, what) {
  const closed = client.closed.then(() => 'the connection closed');
  const answer = await within(Promise.race([client.request(message, REPLY_DEADLINE), closed]), REPLY_DEADLINE, `the reply to ${what}`);
  assert.equal(typeof answer, 'object', `${what}: ${answer}`);
  return answer;
}

test(`${CYCLES} embed/destroy cycles of a sole instance: every one served, the books back where they were`, { timeout: 60000 + CYCLES * 100 }, async () => {
  const client = await open(companion.url);
  const baseline = await client.books();
  assert.deepEqual(baseline.instances, [], 'no instance before the first embed');
  for (let cycle = 1; cycle <= CYCLES; cycle++) {
    const embedded = await reply(client, { op: 'embed', width: 320, height: 240, params: {} }, `embed ${cycle}`);
    assert.equal(embedded.ok, true, `embed ${cycle}: ${JSON.stringify(embedded.error)}`);
    const destroyed = await reply(client, { op: 'destroy', instance: embedded.result.instance }, `destroy ${cycle}`);
    assert.equal(destroyed.ok, true, `destroy ${cycle}: ${JSON.stringify(destroyed.error)}`);
  }
  // The companion logs every instance it embedded (within a moment): each cycle was a real one.
  const embeddings = (text) => text.match(/ embedded \(/g)?.length ?? 0;
  assert.equal(embeddings(await outputMatching(companion, (text) => embeddings(text) >= CYCLES)), CYCLES);
  const books = await booksWhen(client, (current) => current.controls === baseline.controls);
  assert.deepEqual(books.instances, []);
  for (const key of ['liveAllocations', 'objectReferences', 'misuses', 'listeners', 'controls']) {
    assert.equal(books[key], baseline[key], key);
  }
  assert.equal((await reply(client, { op: 'ping' }, 'ping')).ok, true, 'the companion still answers');
  await client.close();
});
