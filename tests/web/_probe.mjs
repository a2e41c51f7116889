import { open, startCompanion, stopCompanion, outputMatching } from './companion.mjs';
import { execFileSync } from 'node:child_process';
function rss(child) {
  let pids = [String(child.pid)];
  try { pids = pids.concat(execFileSync('pgrep', ['-P', String(child.pid)]).toString().trim().split('\n')); } catch {}
  let total = 0;
  for (const pid of pids) total += Number(/VmRSS:\s+(\d+)/.exec(execFileSync('cat', [`/proc/${pid}/status`]).toString())?.[1] ?? 0);
  return total;
}
const companion = await startCompanion();
const good = await open(companion.url);
console.log('rss start', rss(companion.child));
const t0 = Date.now();
const bad = await open(companion.url);
bad.socket._socket.pause();
let sent = 0;
let closed = false;
bad.closed.then(() => { closed = true; });
while (!closed && Date.now() - t0 < 20000) {
  for (let i = 0; i < 2000; i++) bad.socket.send('{"id":1,"op":"ping"}');
  sent += 2000;
  await new Promise((r) => setImmediate(r));
  if (sent % 50000 === 0) { const s = Date.now(); await good.request({ op: 'ping' }); console.log(sent, 'rss', rss(companion.child), 'ping ms', Date.now() - s, 'buffered', bad.socket.bufferedAmount); }
}
console.log('closed', closed, 'after', sent, 'pings', Date.now() - t0, 'ms');
console.log((await outputMatching(companion, /dropped/)).split('\n').filter((l) => /dropped|refused/.test(l)).join('\n'));
console.log('rss end', rss(companion.child));
await good.close();
await stopCompanion(companion);
