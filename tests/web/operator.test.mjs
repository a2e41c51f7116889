// The companion as an operator lives with it: one per port in a Windows session, a taken port
// named with what to do, its log in a file under the local application data, and the windowed
// build (what the installer starts at logon) serving and stopping like the console build.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { buildDir, open, root, startCompanion, stopCompanion, STOP_KILL_MS, TEST_ORIGIN, WAIT_MS, within } from './companion.mjs';

// A port that nothing listens on now, and a server holding it when `hold` is set.
function freePort({ hold = false } = {}) {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      if (hold) resolve({ port, server });
      else server.close(() => resolve({ port }));
    });
  });
}

// The Linux path of a file the companion names as C:\...
function fromPrefix(windowsPath) {
  const [, drive, rest] = /^([A-Za-z]):\\(.*)$/.exec(windowsPath);
  return path.join(buildDir, 'wineprefix', `drive_${drive.toLowerCase()}`, ...rest.split('\\'));
}

test('a second companion for the same port in the session stops at once, saying one runs', async () => {
  const { port } = await freePort();
  const first = await startCompanion(['--port', String(port), '--allow-origin', TEST_ORIGIN]);
  try {
    await assert.rejects(startCompanion(['--port', String(port)]),
      new RegExp(`a companion for port ${port} is running in this Windows session already; this one stops`));
    // The first one serves on.
    const page = await open(first.url);
    assert.equal((await page.request({ op: 'ping' })).ok, true);
    await page.close();
  } finally {
    await stopCompanion(first);
  }
});

test('a port taken by another program is named, with what to do', async () => {
  const { port, server } = await freePort({ hold: true });
  try {
    await assert.rejects(startCompanion(['--port', String(port)]),
      new RegExp(`port ${port} on 127\\.0\\.0\\.1 is taken by another program .*start the companion with --port N`));
  } finally {
    server.close();
  }
});

test('the log goes to a file under the local application data, each line with its time and process', async () => {
  const companion = await startCompanion();
  await stopCompanion(companion);
  const named = /log file: (\S+companion\.log) \(up to 1024 KiB, and 3 older files beside it\)/.exec(companion.output);
  assert.ok(named, `the companion did not name its log file:\n${companion.output}`);
  assert.match(named[1], /\\AppData\\Local\\vantorplug\\companion\.log$/);
  const process = /process (\d+)/.exec(companion.output)[1];
  // Other companions of the test run write to the same file, and Wine reuses process ids: this
  // run's lines are those of its process from its listening line on.
  const stamp = String.raw`^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[${process}\] `;
  const lines = readFileSync(fromPrefix(named[1]), 'utf8').split(/\r?\n/);
  const listening = new RegExp(`${stamp}vantorhost companion listening on ${companion.url}$`);
  const start = lines.findIndex((line) => listening.test(line));
  assert.ok(start >= 0, `no stamped listening line of ${companion.url} in the log file`);
  const own = lines.slice(start).filter((line) => line.includes(` [${process}] `));
  assert.ok(own.some((line) => new RegExp(`${stamp}books: live host allocations 0`).test(line)), own.join('\n'));
});

test('the windowed build serves pages, and asked to close, it destroys its instances and ends', async () => {
  const windowed = await startCompanion(undefined, { program: 'vantorhostw.exe' });
  const page = await open(windowed.url);
  const instance = (await page.request({ op: 'embed', params: {} })).result.instance;
  assert.ok(instance > 0);
  // The status without a shell's notification area is said once, and the companion runs on.
  assert.match(windowed.output, /no notification area in this session: the companion runs without its icon/);
  const process = /process (\d+)/.exec(windowed.output)[1];
  execFileSync(path.join(root, 'cmake', 'wine-run.sh'), ['--build-dir', buildDir, 'taskkill', '/PID', process],
    { stdio: 'pipe' });
  const timer = setTimeout(() => windowed.child.kill('SIGKILL'), STOP_KILL_MS);
  const ended = await within(windowed.exit, STOP_KILL_MS + 15000, 'the windowed companion\'s exit after taskkill');
  clearTimeout(timer);
  assert.deepEqual(ended, { code: 0, signal: null }, windowed.output);
  assert.equal(await within(page.closed, WAIT_MS, 'the page\'s close as the companion stopped'), 1001);
  assert.match(windowed.output, /stopping[^]*books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/);
});

test('when the session ends, the windowed build destroys its instances before Windows ends it', async () => {
  // Ending the session ends every program of the prefix: this one has a prefix of its own.
  const prefix = 'session-end';
  const windowed = await startCompanion(undefined, { program: 'vantorhostw.exe', prefix });
  const page = await open(windowed.url);
  assert.ok((await page.request({ op: 'embed', params: {} })).result.instance > 0);
  const wine = path.join(root, 'cmake', 'wine-run.sh');
  execFileSync(wine, ['--build-dir', buildDir, '--prefix', prefix, 'wineboot', '--end-session'], { stdio: 'pipe' });
  const timer = setTimeout(() => windowed.child.kill('SIGKILL'), 20000);
  await within(windowed.exit, 30000, 'the windowed companion\'s exit at the session\'s end (and SIGKILL at 20 s)');
  clearTimeout(timer);
  execFileSync(wine, ['--build-dir', buildDir, '--prefix', prefix, '--stop-server'], { stdio: 'pipe' });
  assert.match(windowed.output, /stopping[^]*books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/);
});
