// Runs peer-relay.exe (a Windows process whose sockets Windows names) in the companion's prefix:
// connections to its port reach the companion from that process.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { buildDir, root, until } from './companion.mjs';

// `program`: the relay's image (a copy elsewhere is another program to the companion).
export async function startRelay(companion, { program = path.join(buildDir, 'bin', 'peer-relay.exe'), prefix } = {}) {
  const child = spawn(path.join(root, 'cmake', 'wine-run.sh'),
    ['--build-dir', buildDir, ...(prefix ? ['--prefix', prefix] : []), '--attached', program, String(companion.port)],
    { stdio: ['pipe', 'pipe', 'pipe'] });
  const relay = { child, output: '', exited: false };
  child.stdout.on('data', (chunk) => { relay.output += chunk; });
  child.stderr.on('data', (chunk) => { relay.output += chunk; });
  relay.exit = new Promise((resolve) => child.on('exit', () => { relay.exited = true; resolve(); }));
  await until(() => /relaying on (\d+)/.test(relay.output) || relay.exited, 60000, 'the relay listening');
  if (relay.exited) throw new Error(`the relay did not start:\n${relay.output}`);
  relay.port = Number(/relaying on (\d+)/.exec(relay.output)[1]);
  relay.url = `ws://127.0.0.1:${relay.port}`;
  // What a page through it sends: the companion checks that the Host names its own port.
  relay.headers = { Host: `127.0.0.1:${companion.port}` };
  return relay;
}

export async function stopRelay(relay) {
  relay.child.stdin.end();
  const timer = setTimeout(() => relay.child.kill('SIGKILL'), 20000);
  await relay.exit;
  clearTimeout(timer);
}
