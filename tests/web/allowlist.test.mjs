// Where the allowlist comes from when no --allow-origin is given: the registry value
// HKLM\Software\vantorplug\AllowedOrigins (REG_MULTI_SZ), and nothing at all.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { buildDir, open, root, startCompanion, stopCompanion } from './companion.mjs';

const KEY = 'HKLM\\Software\\vantorplug';

// `wine reg` in the build tree's prefix, through the runner (its environment, its server).
function reg(...args) {
  return execFileSync(path.join(root, 'cmake', 'wine-run.sh'), ['--build-dir', buildDir, 'reg', ...args],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// Only its own value: other tests beside it keep theirs under the same key (the browsers the machine knows).
function removeKey() {
  try {
    reg('delete', KEY, '/v', 'AllowedOrigins', '/f');
  } catch {
    // not there
  }
}

after(removeKey);

test('with no --allow-origin and no registry value, the companion says it refuses everyone, and does', async () => {
  removeKey();
  const companion = await startCompanion([]);
  try {
    assert.match(companion.output, /allowed origins: none, so every connection is refused/);
    await assert.rejects(open(companion.url, { origin: 'http://127.0.0.1:1' }), (error) => error.status === 403);
  } finally {
    await stopCompanion(companion);
  }
});

test('the registry value is the allowlist when no --allow-origin is given, and only then', async () => {
  // Two strings, the second holding two origins as the installer's property writes them.
  reg('add', KEY, '/v', 'AllowedOrigins', '/t', 'REG_MULTI_SZ', '/d', 'https://nvr.example.com\\0http://127.0.0.1:5, https://b.example', '/f');
  const fromRegistry = await startCompanion(['--approved-origin', 'http://127.0.0.1:5']);
  try {
    assert.match(fromRegistry.output, /allowed origins: https:\/\/nvr\.example\.com http:\/\/127\.0\.0\.1:5 https:\/\/b\.example \(from the registry\)/);
    const page = await open(fromRegistry.url, { origin: 'http://127.0.0.1:5' });
    assert.equal((await page.request({ op: 'ping' })).ok, true);
    await page.close();
    await assert.rejects(open(fromRegistry.url, { origin: 'http://127.0.0.1:6' }), (error) => error.status === 403);
  } finally {
    await stopCompanion(fromRegistry);
  }
  const fromCommandLine = await startCompanion(['--allow-origin', 'http://127.0.0.1:6']);
  try {
    await assert.rejects(open(fromCommandLine.url, { origin: 'http://127.0.0.1:5' }), (error) => error.status === 403);
  } finally {
    await stopCompanion(fromCommandLine);
  }
});

test('an entry is kept as a browser sends its origin: the default port and the case do not keep a page out', async () => {
  const companion = await startCompanion(['--allow-origin', 'HTTP://LocalHost:80']);
  try {
    assert.match(companion.output, /allowed origins: http:\/\/localhost\n/);
    // What a browser sends for a page from http://localhost:80/.
    const page = await open(companion.url, { origin: 'http://localhost' });
    assert.equal((await page.request({ op: 'ping' })).ok, true);
    await page.close();
    await assert.rejects(open(companion.url, { origin: 'http://localhost:8080' }), (error) => error.status === 403);
  } finally {
    await stopCompanion(companion);
  }
});

test('an allowed origin of another form stops the companion at start, saying what is wrong', async () => {
  await assert.rejects(startCompanion(['--allow-origin', 'https://nvr.example.com/path']),
    /allowed origin https:\/\/nvr\.example\.com\/path refused: an allowed origin ends with its host or port: no path/);
  await assert.rejects(startCompanion(['--allow-origin', 'https://nvr.example.com/']),
    /allowed origin https:\/\/nvr\.example\.com\/ refused: .*no trailing slash/);
});
