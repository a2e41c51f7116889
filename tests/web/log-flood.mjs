// The log flood: plain HTTP requests to the companion as fast as a Node program sends them, and
// what its log files keep of it. The test (log-flood.test.mjs) runs it small; run alone it is the
// full-size run of `bash tools/stress.sh log-flood` (10^5 requests), each figure printed with its bound.
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildDir, open, refusalsLogged, root, startCompanion, stopCompanion, until, WAIT_MS } from './companion.mjs';

export const SOCKETS_IN_PARALLEL = 8;
// A Wine prefix of its own: the flood keeps its Wine server busy, which would slow every test beside
// it in the shared one, and its log files are this companion's alone.
const PREFIX = 'log-flood';
// The flood's own loopback address: its sockets' ports, tens of thousands in turn, are never those
// of 127.0.0.1, where another companion of the suite may be about to listen again on its port.
export const FLOOD_FROM = '127.0.0.5';
const FROM = FLOOD_FROM.replace(/\./g, '\\.');
const REQUEST = (port) => `GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n\r\n`;

// `total` plain requests over `parallel` sockets at a time, each a connection of its own, reset once
// the companion's answer is in: a reset leaves no closed socket waiting out its time at either end,
// where tens of thousands of them would weigh on every lookup of the machine's TCP table (the
// companion's peer sessions) for a minute. Resolves to how many were answered 426.
export async function floodPlainRequests(port, total, parallel = SOCKETS_IN_PARALLEL) {
  let started = 0;
  let upgradeRequired = 0;
  const one = () => new Promise((resolve) => {
    // Half open: the companion's end is answered with the reset, not with an end of this side's own.
    const socket = net.connect({ port, host: '127.0.0.1', localAddress: FLOOD_FROM, allowHalfOpen: true });
    let answer = '';
    socket.on('connect', () => socket.write(REQUEST(port)));
    socket.on('data', (chunk) => {
      answer += chunk.toString('latin1');
      if (answer.includes('\r\n\r\n')) socket.resetAndDestroy();
    });
    socket.on('end', () => socket.resetAndDestroy());
    socket.on('error', () => {});
    socket.on('close', () => {
      if (/^HTTP\/1\.1 426 /.test(answer)) ++upgradeRequired;
      resolve();
    });
  });
  const lane = async () => {
    while (started < total) {
      ++started;
      await one();
    }
  };
  await Promise.all(Array.from({ length: parallel }, lane));
  return upgradeRequired;
}

// The Linux path of a file the companion names as C:\...
function fromPrefix(windowsPath) {
  const [, drive, rest] = /^([A-Za-z]):\\(.*)$/.exec(windowsPath);
  return path.join(buildDir, `wineprefix-${PREFIX}`, `drive_${drive.toLowerCase()}`, ...rest.split('\\'));
}

// The prefix stays from run to run: the pairings of earlier runs' origins go, or they would fill the user's store.
function forgetPairings() {
  return new Promise((resolve) => execFile(path.join(root, 'cmake', 'wine-run.sh'),
    ['--build-dir', buildDir, '--prefix', PREFIX, 'reg', 'delete', 'HKCU\\Software\\vantorplug\\Pairings', '/f'], () => resolve()));
}

// The lines of a log and its older files, oldest first (several companions share them).
function readLog(current, kept = 3) {
  let text = '';
  for (let index = kept; index >= 0; --index) {
    const file = index === 0 ? current : current.replace(/\.log$/, `.${index}.log`);
    try {
      text += readFileSync(file, 'utf8');
    } catch {
      // not made yet
    }
  }
  return text.split(/\r?\n/);
}

// A companion as operators run it, with its log files and the stamp of its process in them.
export async function companionWithLogs() {
  const companion = await startCompanion(undefined, { diagnostics: false, prefix: PREFIX });
  await forgetPairings();
  const log = /log file: (\S+companion\.log) /.exec(companion.output)?.[1];
  const security = /security events also go to (\S+security\.log)/.exec(companion.output)?.[1];
  if (!log || !security) throw new Error(`the companion did not name its log files:\n${companion.output}`);
  companion.log = fromPrefix(log);
  companion.security = fromPrefix(security);
  // Wine reuses process ids: this companion's lines are those of its process from its listening line on.
  const listening = `vantorhost companion listening on ${companion.url}`;
  const lines = await until(() => {
    const found = readLog(companion.log).filter((line) => line.endsWith(`] ${listening}`));
    return found.length > 0 && found;
  }, WAIT_MS, `the listening line of ${companion.url} in ${companion.log}`);
  companion.stamp = /^\S+ \S+ (\[\d+\]) /.exec(lines[lines.length - 1])[1];
  companion.ownLines = (file) => {
    const all = readLog(file);
    const start = file === companion.log ? all.findLastIndex((line) => line.endsWith(`] ${listening}`)) : 0;
    return all.slice(Math.max(start, 0)).filter((line) => line.includes(` ${companion.stamp} `))
      .map((line) => line.slice(line.indexOf(companion.stamp) + companion.stamp.length + 1));
  };
  return companion;
}

// The refusals of the flood's plain requests in `lines`: the lines written and the refusals they account for.
export function plainRefusals(lines) {
  const own = String.raw`^refused a connection from ${FROM}:\d+: (not a WebSocket handshake of version 13 \(426\)|\d+ connections are open)`;
  const reason = String.raw`not a WebSocket handshake|\d+ connections are open`;
  const theirs = lines.filter((line) => new RegExp(own).test(line) ||
    new RegExp(String.raw`^refused [\d,]+ connections? from ${FROM} in the last second: (${reason})`).test(line));
  return { written: theirs.length, accounted: refusalsLogged(theirs.join('\n'), own, reason) };
}

// A proven page, then `total` plain requests: what the logs kept.
export async function floodAfterAProof(companion, total) {
  const page = await open(companion.url);
  const proven = await until(() => companion.output.match(/connection (\d+) proven: the page of \S+ holds its pairing key/)?.[0],
    WAIT_MS, 'the proven line');
  await page.close();
  const mark = companion.output.length;
  const startedAt = Date.now();
  const answered = await floodPlainRequests(companion.port, total);
  const floodMs = Date.now() - startedAt;
  // Every refusal is on the terminal, which gets the log's lines (the files, shared with the other
  // companions of the prefix, may have set the flood's first lines aside meanwhile). The last
  // second's counts are written by the companion's timer, without another refusal.
  const onTerminal = () => plainRefusals(companion.output.slice(mark).split('\n'));
  const refusals = await until(() => onTerminal().accounted >= total && onTerminal(), WAIT_MS,
    `the refusals of ${total} plain requests accounted for`).catch(onTerminal);
  const inFile = plainRefusals(companion.ownLines(companion.log));
  const provenKept = companion.ownLines(companion.security).includes(proven);
  return { proven, answered, floodMs, refusals, writtenInFile: inFile.written, provenKept };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const total = Number(process.argv[2] ?? 100000);
  const companion = await companionWithLogs();
  let failed = false;
  const figure = (name, value, bound, holds) => {
    console.log(`log-flood: ${name}: ${value} (bound ${bound})${holds ? '' : '  <-- NOT HELD'}`);
    if (!holds) failed = true;
  };
  try {
    const kept = await floodAfterAProof(companion, total);
    const seconds = kept.floodMs / 1000;
    figure('plain requests', `${total} in ${seconds.toFixed(1)} s, ${Math.round(total / seconds)}/s, ${kept.answered} answered 426`,
      'all refused', kept.refusals.accounted === total);
    figure('lines in the log for them', `${kept.refusals.written}, ${kept.writtenInFile} in the file`,
      `2 a second, ${2 * Math.ceil(seconds + 2)}`, Math.max(kept.refusals.written, kept.writtenInFile) <= 2 * Math.ceil(seconds + 2));
    figure('the proven line in security.log', kept.provenKept ? 'kept' : 'gone', 'kept', kept.provenKept);
  } finally {
    await stopCompanion(companion);
  }
  process.exit(failed ? 1 : 0);
}
