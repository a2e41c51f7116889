// Starts the host program's companion mode under Wine for a test, and talks to it.
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..');
export const buildDir = process.env.VANTOR_BUILD_DIR ?? path.join(root, 'build');

export const TEST_ORIGIN = 'http://127.0.0.1:1';  // no page is served from it; only the header counts

// Runs `vantorhost.exe --serve --port 0 --diagnostics` with `args` (a later --port wins); resolves once
// it listens. `program` may name the windowed build, vantorhostw.exe; `prefix` a Wine prefix of its own;
// `diagnostics: false` runs it as operators do (no books, no journal of the stand-in's calls).
export async function startCompanion(args = ['--allow-origin', TEST_ORIGIN], { program = 'vantorhost.exe', prefix, diagnostics = true } = {}) {
  // Attached: its output comes as it goes, and Ctrl+C (SIGINT) reaches it.
  const child = spawn(path.join(root, 'cmake', 'wine-run.sh'),
    ['--build-dir', buildDir, ...(prefix ? ['--prefix', prefix] : []), '--attached', path.join(buildDir, 'bin', program),
      '--serve', '--port', '0',
      ...(diagnostics ? ['--diagnostics'] : []), ...args],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  const companion = { child, output: '', exited: null };
  child.stdout.on('data', (chunk) => { companion.output += chunk.toString().replace(/\r\n/g, '\n'); });
  child.stderr.on('data', (chunk) => { companion.output += chunk.toString().replace(/\r\n/g, '\n'); });
  companion.exit = new Promise((resolve) => child.on('exit', (code, signal) => {
    companion.exited = { code, signal };
    resolve(companion.exited);
  }));
  const deadline = Date.now() + 60000;  // a first run makes the Wine prefix
  for (;;) {
    const match = /listening on ws:\/\/127\.0\.0\.1:(\d+)/.exec(companion.output);
    // The last line it writes at start: the allowlist and the rest are out by then.
    if (match && /stop with Ctrl\+C/.test(companion.output)) {
      companion.port = Number(match[1]);
      companion.url = `ws://127.0.0.1:${companion.port}`;
      return companion;
    }
    if (companion.exited || Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`the companion did not start:\n${companion.output}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Ctrl+C, as an operator stops it; resolves to its output once it ended.
export async function stopCompanion(companion) {
  if (!companion.exited) {
    companion.child.kill('SIGINT');
    const timer = setTimeout(() => companion.child.kill('SIGKILL'), 20000);
    await companion.exit;
    clearTimeout(timer);
  }
  return companion.output;
}

// A raw client: requests by id, events collected in order.
export function open(url, { origin = TEST_ORIGIN, headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(url, origin === null ? { headers } : { origin, headers });
    const client = new RawClient(socket);
    socket.once('open', () => resolve(client));
    socket.once('unexpected-response', (request, response) => {
      const error = new Error(`handshake refused with ${response.statusCode}`);
      error.status = response.statusCode;
      reject(error);
    });
    socket.once('error', reject);
  });
}

export class RawClient {
  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.waiting = new Map();
    this.replies = [];   // every reply, in order
    this.events = [];
    this.closed = new Promise((resolve) => socket.once('close', (code) => resolve(code)));
    socket.on('message', (data, binary) => {
      const message = JSON.parse(data.toString());
      if (message.event) {
        this.events.push(message);
        return;
      }
      if (Array.isArray(message.events)) {
        this.events.push(...message.events);
        this.batches = (this.batches ?? 0) + 1;
        return;
      }
      this.replies.push(message);
      const resolve = this.waiting.get(message.id);
      if (resolve) {
        this.waiting.delete(message.id);
        resolve(message);
      }
    });
  }

  request(message) {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.waiting.set(id, resolve);
      this.socket.send(JSON.stringify({ id, ...message }));
    });
  }

  // The next reply, for frames that carry no readable id.
  sendRaw(data, options = {}) {
    const count = this.replies.length;
    this.socket.send(data, options);
    return new Promise((resolve, reject) => {
      const started = Date.now();
      const poll = () => {
        if (this.replies.length > count) resolve(this.replies[count]);
        else if (Date.now() - started > 10000) reject(new Error('no reply'));
        else setTimeout(poll, 5);
      };
      poll();
    });
  }

  async books() {
    const reply = await this.request({ op: 'books' });
    return reply.result;
  }

  close() {
    this.socket.close();
    return this.closed;
  }
}

// Waits until `check` of the books holds (the companion handles a closed connection after the
// frames before it).
export async function booksWhen(client, check, timeoutMs = 10000) {
  const started = Date.now();
  for (;;) {
    const books = await client.books();
    if (check(books) || Date.now() - started > timeoutMs) return books;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// The companion writes its log within a few milliseconds of the event: waits until `pattern` (a
// RegExp, or a function of the output) holds.
export async function outputMatching(companion, pattern, timeoutMs = 5000) {
  const holds = typeof pattern === 'function' ? pattern : (text) => pattern.test(text);
  const started = Date.now();
  while (!holds(companion.output) && Date.now() - started < timeoutMs) {
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  return companion.output;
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
