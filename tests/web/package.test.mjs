// The npm package of the page client: what it holds, its version, and that it imports.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { root } from './companion.mjs';

test('tools/pack-client.sh packs the client, its declarations and README under the module\'s version', async () => {
  const folder = mkdtempSync(path.join(os.tmpdir(), 'vantorplug-pack-'));
  try {
    execFileSync('bash', [path.join(root, 'tools', 'pack-client.sh'), folder], { stdio: 'pipe' });
    const packed = readdirSync(folder);
    assert.equal(packed.length, 1);
    const [, version] = /^vantorplug-client-(.+)\.tgz$/.exec(packed[0]);
    const resource = readFileSync(path.join(root, 'res', 'vantorplug.rc'), 'utf8');
    const fields = /FILEVERSION (\d+),\s*(\d+),\s*(\d+),\s*(\d+)/.exec(resource)?.slice(1).map(Number);
    if (fields) assert.equal(version, `${fields[0]}.${fields[1]}.${fields[2] * 1000 + fields[3]}`);

    execFileSync('tar', ['-xzf', packed[0]], { cwd: folder });
    const files = readdirSync(path.join(folder, 'package')).sort();
    assert.deepEqual(files, ['README.md', 'cpace.js', 'package.json', 'pairing-prompt.js', 'picture.js', 'plugin-object.js', 'reconnect.js', 'secure-channel.js', 'vantorplug-client.d.ts', 'vantorplug-client.js']);
    const manifest = JSON.parse(readFileSync(path.join(folder, 'package', 'package.json'), 'utf8'));
    assert.equal(manifest.version, version);
    assert.equal(manifest.exports['.'].types, './vantorplug-client.d.ts');
    const client = await import(pathToFileURL(path.join(folder, 'package', 'vantorplug-client.js')).href);
    assert.equal(typeof client.connect, 'function');
    assert.equal(typeof client.BridgeError, 'function');
    // The declarations name what the module exports.
    const declarations = readFileSync(path.join(folder, 'package', 'vantorplug-client.d.ts'), 'utf8');
    for (const name of Object.keys(client)) assert.match(declarations, new RegExp(`export (function|class) ${name}\\b`));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
