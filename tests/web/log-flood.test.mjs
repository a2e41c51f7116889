// A flood of plain HTTP requests leaves the evidence in the log: the line of a proven connection
// stays in security.log, and the companion's log holds the flood as counted lines, a few a second,
// every refusal in a count. The full size (10^5 requests) is `bash tools/stress.sh log-flood`.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { stopCompanion } from './companion.mjs';
import { companionWithLogs, floodAfterAProof } from './log-flood.mjs';

// One request refused is a line of about 118 bytes: this many would fill the log's 1 MiB nearly
// three times over, a line each.
const REQUESTS = 25000;

test('plain requests flooding the companion are counted in its log and do not push a proven connection out of security.log', async () => {
  const companion = await companionWithLogs();
  try {
    const kept = await floodAfterAProof(companion, REQUESTS);
    assert.equal(kept.answered, REQUESTS, 'every request of the flood was answered 426');
    assert.equal(kept.refusals.accounted, REQUESTS, 'the log accounts for every refusal');
    // A burst's first line and a counted line a second, for each kind, with a second's slack at each end.
    const seconds = Math.ceil(kept.floodMs / 1000) + 2;
    for (const [where, written] of [['on the terminal', kept.refusals.written], ['in the log file', kept.writtenInFile]]) {
      assert.ok(written > 0 && written <= 2 * 2 * seconds, `${written} lines ${where} for ${REQUESTS} refusals in ${kept.floodMs} ms`);
    }
    assert.ok(kept.provenKept, `the line "${kept.proven}" is not in ${companion.security}`);
    const securityLines = companion.ownLines(companion.security);
    assert.deepEqual(securityLines.filter((line) => /refused/.test(line)), [], 'refusals went into security.log');
  } finally {
    await stopCompanion(companion);
  }
});
