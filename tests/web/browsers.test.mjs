// A pre-approved origin is paired without the operator only when the peer's process is a browser
// the machine knows: an image the administrator lists (HKLM\Software\vantorplug\Browsers), or a
// browser's image in its install folder with a signature that holds. Any other program, and one
// Windows does not name (Node here), gets the operator like any origin.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { buildDir, openWire, outputMatching, rejection, REPLY_MS, root, startCompanion, stopCompanion, TEST_ORIGIN, within } from './companion.mjs';
import { pair } from './sealed-socket.mjs';
import { startRelay, stopRelay } from './peer-relay.mjs';

const relayImage = path.join(buildDir, 'bin', 'peer-relay.exe');
// A copy of the relay the administrator lists, and one in Firefox's install folder, unsigned.
const listedFolder = path.join(buildDir, 'tmp', `listed-browser-${process.pid}`);
const listedImage = path.join(listedFolder, 'peer-relay.exe');
const installedFolder = path.join(buildDir, 'wineprefix', 'drive_c', 'Program Files', 'Mozilla Firefox');
const installedImage = path.join(installedFolder, 'firefox.exe');
const windowsPath = (linux) => `Z:${linux.replace(/\//g, '\\')}`;

const reg = (...args) => execFileSync(path.join(root, 'cmake', 'wine-run.sh'), ['--build-dir', buildDir, 'reg', ...args], { stdio: 'pipe' });

let companion;
const relays = {};
before(async () => {
  mkdirSync(listedFolder, { recursive: true });
  copyFileSync(relayImage, listedImage);
  mkdirSync(installedFolder, { recursive: true });
  copyFileSync(relayImage, installedImage);
  reg('add', 'HKLM\\Software\\vantorplug', '/v', 'Browsers', '/t', 'REG_MULTI_SZ', '/d', windowsPath(listedImage), '/f');
  // The test origin pre-approved; nobody types a code: a request that reaches the operator gets no code with its answer.
  companion = await startCompanion(['--allow-origin', TEST_ORIGIN, '--consent-timeout', '1'], { approve: true });
  relays.listed = await startRelay(companion, { program: listedImage });
  relays.unlisted = await startRelay(companion, { program: relayImage });
  relays.installed = await startRelay(companion, { program: installedImage });
});
after(async () => {
  for (const relay of Object.values(relays)) await stopRelay(relay);
  if (companion) await stopCompanion(companion);
  reg('delete', 'HKLM\\Software\\vantorplug', '/v', 'Browsers', '/f');
  rmSync(listedFolder, { recursive: true, force: true });
  rmSync(installedFolder, { recursive: true, force: true });
});

test('the companion names the browsers it knows at its start', () => {
  assert.match(companion.output, /known browsers: .* listed in HKLM\\Software\\vantorplug\\Browsers: "Z:\\.*\\listed-browser-\d+\\peer-relay\.exe"/);
});

const cases = [
  { name: 'a program the administrator lists as a browser: paired without the operator', via: 'listed', preApproved: true },
  { name: 'another Windows program: the operator is asked', via: 'unlisted', preApproved: false,
    why: 'not a browser this machine knows' },
  { name: 'an unsigned image in a browser\'s install folder: the operator is asked', via: 'installed', preApproved: false,
    why: 'in a browser\'s install folder, but its signature does not hold' },
  { name: 'a process Windows does not name (Node): the operator is asked', via: 'none', preApproved: false,
    why: 'a process Windows does not name' },
];
for (const { name, via, preApproved, why } of cases) {
  test(name, async () => {
    const start = companion.output.length;
    const relay = relays[via];
    const { socket, reader } = await openWire(relay?.url ?? companion.url, { headers: relay?.headers ?? {} });
    const pairing = pair(socket, reader, TEST_ORIGIN);
    const since = () => companion.output.slice(start);
    if (preApproved) {
      const key = await within(pairing, REPLY_MS, 'the pairing');
      assert.ok(key.keyId, 'no key');
      await outputMatching(companion, () => /without a dialog: the origin is pre-approved and its peer is a known browser/.test(since()));
      assert.doesNotMatch(since(), /the operator is (asked|shown its code)/);
    } else {
      // The companion's answer carries no code: the page would have to ask its user for it.
      const refused = await rejection(pairing, 'the pairing');
      assert.match(refused.message, /needs a code and none was typed/);
      socket.terminate();
      await outputMatching(companion, () => /asks to pair .*: the operator is shown its code/.test(since()));
      assert.match(since(), new RegExp(`a pre-approved origin's peer is ${why.replace(/[()]/g, '\\$&')} \\(process \\d+\\): the operator is asked`));
      assert.doesNotMatch(since(), /without a dialog/);
    }
    socket.terminate();
  });
}
