import net from 'node:net';
import { open, startCompanion, stopCompanion, TEST_ORIGIN } from './companion.mjs';
const companion = await startCompanion();
function raw(port, headers, after) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    let response = ''; let written = 0; let done = false;
    const chunk = Buffer.alloc(64 * 1024, 0x61);
    socket.on('connect', () => {
      socket.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nOrigin: ${TEST_ORIGIN}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n${headers}\r\n`);
      if (after) { socket.write(after); const pump = () => { while (!done && written < 64 << 20) { written += chunk.length; if (!socket.write(chunk)) { socket.once('drain', pump); return; } } }; pump(); }
    });
    socket.on('data', (d) => { response += d.toString('latin1'); });
    socket.on('error', (e) => { response += `\n[error ${e.code}]`; });
    socket.on('close', () => { done = true; resolve({ response, written }); });
    setTimeout(() => { done = true; socket.destroy(); resolve({ response: response + '[timeout]', written }); }, 5000);
  });
}
const hixie = 'Sec-WebSocket-Key1: 4 @1  46546xW%0l 1 5\r\nSec-WebSocket-Key2: 12998 5 Y3 1  .P00\r\n';
console.log(await raw(companion.port, hixie, Buffer.concat([Buffer.from('^n:ds[4U'), Buffer.from([0x00])])));
console.log(await raw(companion.port, 'Sec-WebSocket-Version: 8\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n'));
console.log(await raw(companion.port, 'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n'));
console.log(await raw(companion.port, 'Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n'));
console.log(companion.output.split('\n').filter((l) => /refused|opened/.test(l)).join('\n'));
await stopCompanion(companion);
