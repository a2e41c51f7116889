// Starts the host program's companion mode under Wine for a test, and talks to it.
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';
import { handshakeReader, pair, prove, SealedSocket } from './sealed-socket.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..');
export const buildDir = process.env.VANTOR_BUILD_DIR ?? path.join(root, 'build');

// No page is served from it; only the header counts. One of its own for each test process: the
// companions of a prefix share the user's store, which keeps the newest 16 pairings of an origin, and
// test files running side by side would push out each other's keys.
export const TEST_ORIGIN = `http://127.0.0.1:${10000 + (process.pid % 50000)}`;

// A line of `vantorhost --pairings` naming `origin`, with its date.
export const pairingLine = (origin) =>
  new RegExp(`^${origin.replace(/[.:/]/g, '\\$&')} {2}paired \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$`, 'm');

// Deadlines for a slow CI machine under Wine, well below the suite's 300 s for a web test: a wait
// that runs out fails with what did not come.
export const REPLY_MS = 30000;
export const WAIT_MS = 20000;

// `promise`, or a failure naming `what` once `ms` have passed without it.
export async function within(promise, ms, what) {
  let timer;
  const deadline = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new assert.AssertionError({ message: `${what}: not within ${ms} ms` })), ms);
  });
  try {
    return await Promise.race([promise, deadline]);
  } finally {
    clearTimeout(timer);
  }
}

// Polls `probe` (may be async) until it gives a truthy value, which it resolves to; `what` names it.
export async function until(probe, ms, what, pauseMs = 10) {
  const started = Date.now();
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() - started > ms) assert.fail(`${typeof what === 'function' ? what() : what}: not within ${ms} ms`);
    await new Promise((resolve) => setTimeout(resolve, pauseMs));
  }
}

// The error `promise` rejects with; fails if it resolves, or has not rejected within `ms`.
export async function rejection(promise, what, ms = REPLY_MS) {
  const outcome = await within(promise.then((value) => ({ value }), (error) => ({ error })), ms, `the rejection of ${what}`);
  if (!('error' in outcome)) assert.fail(`${what} resolved to ${JSON.stringify(outcome.value)} instead of rejecting`);
  return outcome.error;
}

// `size` ports in a row that nothing listens on now (for `--ports A-B`): [first, last]. Below the
// system's ephemeral ports, which the outgoing connections of tests running beside this one take by
// the thousand (and bind(0) hands out every other one of).
export async function freeRange(size) {
  let ephemeral = 32768;
  try {
    ephemeral = Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'latin1').trim().split(/\s+/)[0]) || ephemeral;
  } catch {
    // not Linux: the usual start
  }
  const free = (port) => new Promise((resolve) => {
    const probe = net.createServer().once('error', () => resolve(false)).listen(port, '127.0.0.1', () => probe.close(() => resolve(true)));
  });
  for (let attempt = 0; attempt < 50; attempt++) {
    const first = 20000 + Math.floor(Math.random() * (ephemeral - 20000 - size));
    if ((await Promise.all(Array.from({ length: size }, (_, i) => free(first + i)))).every(Boolean)) return [first, first + size - 1];
  }
  throw new Error(`no ${size} free ports in a row below ${ephemeral}`);
}

// Runs `vantorhost.exe --serve --port 0 --diagnostics` with `args` (a later --port wins); resolves once
// it listens. `program` may name the windowed build, vantorhostw.exe; `prefix` a Wine prefix of its own;
// `diagnostics: false` runs it as operators do (no books, no journal of the stand-in's calls). Pages
// pair as an operator's do, with the code the companion shows (`pairingCode`); `approve: true`
// pre-approves every origin given with --allow-origin as well (then the code comes with the answer).
export async function startCompanion(args = ['--allow-origin', TEST_ORIGIN], { program = 'vantorhost.exe', prefix, diagnostics = true, approve = false } = {}) {
  const approvals = [];
  if (approve) {
    args.forEach((arg, index) => {
      if (arg === '--allow-origin' && index + 1 < args.length) approvals.push('--approved-origin', args[index + 1]);
    });
  }
  // The prefix is made first on a fresh tree (minutes on a small loaded machine, one test at a
  // time), so that the deadline below is the companion's start alone.
  await prepared(prefix);
  // Attached: its output comes as it goes, and Ctrl+C (SIGINT) reaches it.
  const child = spawn(path.join(root, 'cmake', 'wine-run.sh'),
    ['--build-dir', buildDir, ...(prefix ? ['--prefix', prefix] : []), '--attached', path.join(buildDir, 'bin', program),
      '--serve', '--port', '0',
      ...(diagnostics ? ['--diagnostics'] : []), ...approvals, ...args],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  const companion = { child, output: '', exited: null, prefix };
  child.stdout.on('data', (chunk) => { companion.output += chunk.toString().replace(/\r\n/g, '\n'); });
  child.stderr.on('data', (chunk) => { companion.output += chunk.toString().replace(/\r\n/g, '\n'); });
  companion.exit = new Promise((resolve) => child.on('exit', (code, signal) => {
    companion.exited = { code, signal };
    resolve(companion.exited);
  }));
  const deadline = Date.now() + 60000;
  for (;;) {
    const match = /listening on ws:\/\/127\.0\.0\.1:(\d+)/.exec(companion.output);
    // The last line it writes at start: the allowlist and the rest are out by then.
    if (match && /stop with Ctrl\+C/.test(companion.output)) {
      companion.port = Number(match[1]);
      companion.url = `ws://127.0.0.1:${companion.port}`;
      prefixes.set(companion.url, prefix);
      return companion;
    }
    if (companion.exited || Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`the companion did not start:\n${companion.output}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The Wine prefix of each companion started, by its address: a pairing reads the code in that prefix.
const prefixes = new Map();

// The runner makes a Wine prefix once and marks it ready; it gives up by itself (600 s for another
// test's making, 180 s for its own).
function prepared(prefix) {
  return new Promise((resolve, reject) => {
    execFile(path.join(root, 'cmake', 'wine-run.sh'), ['--build-dir', buildDir, ...(prefix ? ['--prefix', prefix] : []), '--prepare'],
      (error, stdout, stderr) => (error ? reject(new Error(`the Wine prefix ${prefix ?? 'wineprefix'} was not made:\n${stderr}`)) : resolve()));
  });
}

// How long a stopping companion may take before a test kills it: the front gives its plug-in
// processes 5 s to end, and one still starting (a Wine process start on a loaded machine can take
// long) until 60 s after its start, then 10 s more once ended by force (PageWorkers::stopAll): 75 s
// at the most, which the kill must not cut short.
export const STOP_KILL_MS = 100000;

// Ctrl+C, as an operator stops it; resolves to its output once it ended.
export async function stopCompanion(companion) {
  if (!companion.exited) {
    companion.child.kill('SIGINT');
    const timer = setTimeout(() => companion.child.kill('SIGKILL'), STOP_KILL_MS);
    await within(companion.exit, STOP_KILL_MS + 15000, `the companion's exit after Ctrl+C (and SIGKILL at ${STOP_KILL_MS / 1000} s)`);
    clearTimeout(timer);
  }
  await noPluginProcessLeft(companion);
  return companion.output;
}

// A plug-in process that outlives its front would hold the test's output pipes open, and the file
// would run into its time limit without a word: it is ended here. Under Wine on a loaded machine a
// process can be left half-made, which only a signal ends; the tests of the plug-in processes
// themselves assert that none is left (`companion.leftBehind`, the processes killed here); this
// keeps the other files from hanging on one.
async function noPluginProcessLeft(companion) {
  companion.leftBehind = [];
  if (!/started with --front (\S+)/.test(companion.output)) return;
  const deadline = Date.now() + WAIT_MS;  // the job ends them as the front's handle closes; Wine reaps them later
  let left = pluginProcesses(companion);
  while (left.length && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    left = pluginProcesses(companion);
  }
  for (const pid of left) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone meanwhile
    }
  }
  companion.leftBehind = left;
  if (left.length) console.warn(`# plug-in processes ${left.join(', ')} were left after their front stopped, and were killed`);
}

// A WebSocket to the companion with nothing sent yet (for tests of the handshake itself).
// `localAddress` binds the client's end (127.0.0.N).
export function openWire(url, { origin = TEST_ORIGIN, headers = {}, localAddress } = {}) {
  return within(new Promise((resolve, reject) => {
    const options = { headers, ...(origin === null ? {} : { origin }), ...(localAddress ? { localAddress } : {}) };
    const socket = new WebSocket(url, options);
    const reader = handshakeReader(socket);
    socket.once('open', () => resolve({ socket, reader }));
    socket.once('unexpected-response', (request, response) => {
      const error = new Error(`handshake refused with ${response.statusCode}`);
      error.status = response.statusCode;
      reject(error);
    });
    socket.once('error', reject);
  }), WAIT_MS, `the connection to ${url}`);
}

// `vantorhost.exe ARGS` as the operator runs it from a terminal in the prefix's session: its exit
// code and output.
export function vantorhost(args, { prefix } = {}) {
  return new Promise((resolve) => {
    execFile(path.join(root, 'cmake', 'wine-run.sh'),
      ['--build-dir', buildDir, ...(prefix ? ['--prefix', prefix] : []), path.join(buildDir, 'bin', 'vantorhost.exe'), ...args],
      { timeout: WAIT_MS }, (error, stdout) => resolve({ code: error ? error.code : 0, output: stdout.replace(/\r\n/g, '\n') }));
  });
}

// The lines of `vantorhost --pairing-code`: { origin, code, secondsLeft } of each request that waits.
export async function waitingRequests({ prefix } = {}) {
  const { output } = await vantorhost(['--pairing-code'], { prefix });
  return [...output.matchAll(/^(\S+) {2}(\d{6}) {2}(\d+) s left$/gm)]
    .map(([, origin, code, seconds]) => ({ origin, code, secondsLeft: Number(seconds) }));
}

// The codes this process has typed, by origin: a request that just ended may still be listed for a moment.
const typedCodes = new Map();
// Pairings of one origin type their codes one at a time, so that the listed request is this one's.
const typing = new Map();

// The code of the request of `origin` that waits, as the operator reads it from the companion's
// session with `vantorhost --pairing-code`; fails when none comes, or when two requests of that origin wait.
export function pairingCode(origin, { prefix } = {}) {
  const typed = typedCodes.get(origin) ?? new Set();
  typedCodes.set(origin, typed);
  return until(async () => {
    const listed = (await waitingRequests({ prefix })).filter((request) => request.origin === origin && !typed.has(request.code));
    if (listed.length > 1) assert.fail(`${listed.length} pairing requests of ${origin} wait at once; the test cannot tell which is its own`);
    if (!listed.length) return null;
    typed.add(listed[0].code);
    return listed[0].code;
  }, WAIT_MS, `a pairing request of ${origin} in vantorhost --pairing-code`, 50);
}

// An `onPairing` (and `typeCode`) that types the code of the companion in `prefix`, one pairing of an origin at a time.
export const typeCode = ({ prefix } = {}) => ({ origin }) => pairingCode(origin, { prefix });

// Gives a browser page (Puppeteer's or Playwright's) window.vantorPairingCode, which the test page
// answers onPairing with: the code of the companion in `prefix`, as its user would type it.
export function typesPairingCodes(page, { prefix } = {}) {
  return page.exposeFunction('vantorPairingCode', (origin) => pairingCode(origin, { prefix }));
}

// Runs `pairing` (a function of nothing) once the earlier pairings of `origin` in this process ended.
export function oneAtATime(origin, pairing) {
  const before = typing.get(origin) ?? Promise.resolve();
  const turn = before.catch(() => {}).then(pairing);
  typing.set(origin, turn.catch(() => {}));
  return turn;
}

// The pairing keys this process holds, by companion address and origin, as a browser profile keeps its own:
// each a promise, so that connections opened together wait for one pairing instead of each making its own
// (the companion keeps the newest few of an origin, and a key it dropped would fail its proof).
export const pairingKeys = new Map();

// A raw client, paired (with the code the companion shows in `prefix`, unless `key` is given) and
// proven: requests by id, events collected in order; every frame sealed underneath.
export async function open(url, { origin = TEST_ORIGIN, headers = {}, localAddress, key, prefix } = {}) {
  const slot = `${url} ${origin}`;
  for (let attempt = 0; ; attempt++) {
    let pairing = key ?? await pairingKeys.get(slot)?.catch(() => null);
    let wire = null;
    try {
      if (!pairing) {
        // The connection that pairs is opened in its turn (the companion gives a hello 2 s), and proves at once.
        const made = oneAtATime(origin, async () => {
          wire = await openWire(url, { origin, headers, localAddress });
          const typing = typeCode({ prefix: prefix ?? prefixes.get(url) });
          return within(pair(wire.socket, wire.reader, origin, { typeCode: typing }), REPLY_MS, `the pairing with ${url}`);
        });
        pairingKeys.set(slot, made);
        pairing = await made.catch((error) => {
          if (pairingKeys.get(slot) === made) pairingKeys.delete(slot);
          throw error;
        });
      } else {
        wire = await openWire(url, { origin, headers, localAddress });
      }
      const keys = await within(prove(wire.socket, wire.reader, origin, pairing), REPLY_MS, `the proof with ${url}`);
      return new RawClient(new SealedSocket(wire.socket, keys, wire.reader.stop()));
    } catch (error) {
      wire?.socket.terminate();
      // A companion that lost the pairing (or one new on a port reused) pairs again, once.
      if (error.code === 'unpaired' && !key && attempt === 0) {
        pairingKeys.delete(slot);
        continue;
      }
      throw error;
    }
  }
}

// A binary frame of a picture drawn into the page: the header's fields and the JPEG after it.
export function readPictureFrame(data) {
  const bytes = Buffer.isBuffer(data) ? data : Buffer.concat(data);
  const headerSize = bytes.readUInt16LE(2);
  return {
    kind: bytes.readUInt8(0),
    format: bytes.readUInt8(1),
    headerSize,
    instance: bytes.readUInt32LE(4),
    sequence: bytes.readUInt32LE(8),
    width: bytes.readUInt16LE(12),
    height: bytes.readUInt16LE(14),
    captureTime: bytes.readDoubleLE(16),
    jpeg: bytes.subarray(headerSize),
  };
}

export class RawClient {
  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.waiting = new Map();  // id -> { resolve, timer }
    this.replies = [];   // every reply, in order
    this.events = [];    // listener calls, in order
    this.released = [];  // the listener numbers the plug-in let go of, in order
    // A request left waiting when its connection closes is one the test gave up on (or races with
    // `closed`): no deadline. One sent on a closed connection rejects at once.
    this.closed = new Promise((resolve) => socket.once('close', (code) => {
      for (const { timer } of this.waiting.values()) clearTimeout(timer);
      this.waiting.clear();
      resolve(code);
    }));
    this.frames = [];    // picture frames, read by readPictureFrame
    socket.on('message', (data, binary) => {
      if (binary) {
        this.frames.push(readPictureFrame(data));
        return;
      }
      const message = JSON.parse(data.toString());
      const note = (event) => (event.event === 'released' ? this.released.push(event.listener) : this.events.push(event));
      if (message.event) {
        note(message);
        return;
      }
      if (Array.isArray(message.events)) {
        message.events.forEach(note);
        this.batches = (this.batches ?? 0) + 1;
        return;
      }
      this.replies.push(message);
      const waiting = this.waiting.get(message.id);
      if (waiting) {
        this.waiting.delete(message.id);
        clearTimeout(waiting.timer);
        waiting.resolve(message);
      }
    });
  }

  // Its reply; fails if none came within `ms` while the connection was open.
  request(message, ms = REPLY_MS) {
    const id = this.nextId++;
    const what = `${[message.op, message.method ?? message.name].filter(Boolean).join(' ')} (id ${id})`;
    return new Promise((resolve, reject) => {
      if (this.socket.readyState > 1) {
        reject(new assert.AssertionError({ message: `the reply to ${what}: the connection is closed` }));
        return;
      }
      const timer = setTimeout(() => {
        this.waiting.delete(id);
        reject(new assert.AssertionError({ message: `the reply to ${what}: not within ${ms} ms` }));
      }, ms);
      this.waiting.set(id, { resolve, timer });
      this.socket.send(JSON.stringify({ id, ...message }));
    });
  }

  // The next reply, for frames that carry no readable id.
  sendRaw(data, options = {}) {
    const count = this.replies.length;
    this.socket.send(data, options);
    return until(() => this.replies[count], WAIT_MS, 'the reply to a frame sent raw', 5);
  }

  async books() {
    const reply = await this.request({ op: 'books' });
    return reply.result;
  }

  close() {
    this.socket.close();
    return within(this.closed, WAIT_MS, 'the end of a connection the client closed');
  }
}

// Waits until `check` of the books holds (the companion handles a closed connection after the
// frames before it); fails with the last books otherwise.
export async function booksWhen(client, check, timeoutMs = WAIT_MS) {
  let last;
  return until(async () => {
    last = await client.books();
    return check(last) && last;
  }, timeoutMs, () => `books for which ${check} (the last: ${JSON.stringify(last).slice(0, 400)})`, 20);
}

// The companion writes its log within a few milliseconds of the event: waits until `pattern` (a
// RegExp, or a function of the output) holds; resolves to the output.
export async function outputMatching(companion, pattern, timeoutMs = WAIT_MS) {
  const holds = typeof pattern === 'function' ? pattern : (text) => pattern.test(text);
  return until(() => holds(companion.output) && companion.output, timeoutMs,
    () => `the companion's output for which ${pattern} (its end: ${JSON.stringify(companion.output.slice(-400))})`);
}

// Refusals of one kind from one address are counted (front/Refusals.h): the first of a burst has its
// own line, the others of its second one line when the second ends ("refused 3 connections from
// 127.0.0.1 in the last second: REASON"). How many refusals `text` holds whose own line matches `own`
// or whose counted line gives `reason` (both RegExp sources).
export function refusalsLogged(text, own, reason) {
  const ownLine = new RegExp(own);
  const countedLine = new RegExp(`^(?:refused|closed|dropped) ([\\d,]+) connections? from \\S+ in the last second: (?:${reason})`);
  let count = 0;
  for (const line of text.split('\n')) {
    const counted = countedLine.exec(line);
    if (counted) count += Number(counted[1].replace(/,/g, ''));
    else if (ownLine.test(line)) count += 1;
  }
  return count;
}

// Resident memory of the companion's Windows process (the runner execs wine, which may leave a child).
export function residentKilobytes(companion) {
  let pids = [String(companion.child.pid)];
  try {
    pids = pids.concat(execFileSync('pgrep', ['-P', String(companion.child.pid)]).toString().trim().split('\n'));
  } catch {
    // no children
  }
  let total = 0;
  for (const pid of pids) {
    const status = execFileSync('cat', [`/proc/${pid}/status`]).toString();
    total += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
  }
  return total;
}

// The plug-in processes of `companion` running on this machine now, as Linux sees them (Wine keeps
// a process's command line): those started with its --front tag, which its diagnostics line names.
export function pluginProcesses(companion) {
  const tag = /started with --front (\S+)/.exec(companion.output)?.[1];
  assert.ok(tag, 'the companion names its plug-in processes\' tag (--diagnostics)');
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let words;
    try {
      words = readFileSync(`/proc/${entry}/cmdline`, 'latin1').split(/[\0\s]+/);
    } catch {
      continue;  // gone meanwhile
    }
    const at = words.indexOf('--front');
    if (words.includes('--worker') && at >= 0 && words[at + 1] === tag) found.push(Number(entry));
  }
  return found;
}

// The Windows process is the one running vantorhost.exe among the runner's descendants.
export function companionPid(companion) {
  const pending = [String(companion.child.pid)];
  while (pending.length) {
    const pid = pending.shift();
    try {
      if (readFileSync(`/proc/${pid}/cmdline`).toString().includes('vantorhost.exe')) return pid;
      pending.push(...execFileSync('pgrep', ['-P', pid]).toString().trim().split('\n').filter(Boolean));
    } catch {
      // gone, or no children
    }
  }
  throw new Error('no process runs vantorhost.exe');
}

// Private memory of the process: its pages that no other process shares (what Windows counts as
// private bytes, as far as they are in use).
export function privateBytes(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`).toString();
  const kilobytes = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? NaN);
  return (kilobytes('Private_Clean') + kilobytes('Private_Dirty')) * 1024;
}

// CPU seconds used so far by the Wine server of the build's default prefix: under Wine every
// process's system calls pass through that one process, which can bound what processes side by
// side reach together. Null when it cannot be found.
export function wineServerSeconds() {
  const prefix = `WINEPREFIX=${path.resolve(buildDir, 'wineprefix')}`;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readFileSync(`/proc/${entry}/comm`, 'latin1').startsWith('wineserver')) continue;
      if (!readFileSync(`/proc/${entry}/environ`, 'latin1').split('\0').includes(prefix)) continue;
      const fields = readFileSync(`/proc/${entry}/stat`, 'latin1').replace(/^.*\) /, '').split(' ');
      return (Number(fields[11]) + Number(fields[12])) / 100;  // utime and stime, in clock ticks
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return null;
}
