// A picture's frames and a pointer's moves while the same page makes calls back to back: one page,
// one instance in page mode at 640 x 360 and 25 fps, drawing each frame as it arrives (and saying
// so at once, as the client does after drawing) and moving the pointer 20 times a second, first
// with no call, then with 8 calls of the plug-in always waiting (each sent as one is answered), then
// with 4 requests of 20 ms always waiting (the diagnostic `slow`, a call that takes its time).
// Targets under every load: frames drawn a second at least 0.95 of those asked, a median of at most
// one frame interval from capture to draw, and a pointer move answered within a median of 50 ms
// (and 90% within 60 ms). Exits non-zero when one is missed.
//   VANTOR_BENCH_LANE_SECONDS (default 5)  seconds measured for each load
import path from 'node:path';
import { open, root, startCompanion, stopCompanion, until, WAIT_MS } from './companion.mjs';

const SECONDS = Number(process.env.VANTOR_BENCH_LANE_SECONDS ?? 5);
const FPS = 25;
const MOVE_EVERY_MS = 50;
const TARGETS = { drawnRatio: 0.95, captureToDrawIntervals: 1, moveMedianMs: 50, moveP90Ms: 60 };
const LOADS = [
  { name: 'no call', ahead: 0 },
  { name: '8 calls waiting (GetLoginID)', ahead: 8, request: (instance) => ({ op: 'call', instance, method: 'GetLoginID', args: [] }) },
  { name: '4 requests of 20 ms waiting', ahead: 4, request: () => ({ op: 'fault', fault: 'slow' }) },
];

const clock = () => performance.timeOrigin + performance.now();
const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))] ?? Infinity;

const companion = await startCompanion(['--allow-origin', (await import('./companion.mjs')).TEST_ORIGIN,
  '--device', `Z:${path.join(root, 'examples', 'devices', 'demo.json')}`]);
const failures = [];
try {
  const client = await open(companion.url);
  const embedded = await client.request({ op: 'embed', picture: 'page', fps: FPS, width: 640, height: 360 });
  const instance = embedded.result.instance;
  const call = (method, args) => client.request({ op: 'call', instance, method, args });
  await call('LoginDeviceEx', ['192.0.2.10', 37777, 'admin', 'demo-admin', 0]);
  await call('ConnectRealVideo', [0, 1]);
  await client.request({ op: 'place', instance, rect: { x: 0, y: 0, width: 640, height: 360 }, visible: true });

  // Drawn as it arrives: the capture-to-draw time of each, and the acknowledgement at once.
  let drawn = [];
  const seen = client.frames.length;
  client.socket.on('message', (data, binary) => {
    if (!binary) return;
    const frame = client.frames.at(-1);
    drawn.push({ at: clock(), captureTime: frame.captureTime });
    client.request({ op: 'drawn', instance, sequence: frame.sequence }).catch(() => {});
  });
  await until(() => client.frames.length > seen + FPS, WAIT_MS, 'a second of frames');

  for (const load of LOADS) {
    let going = true;
    const loops = Array.from({ length: load.ahead }, async () => {
      while (going) await client.request(load.request(instance));
    });
    await new Promise((resolve) => setTimeout(resolve, 1000));  // the load settles
    drawn = [];
    const moves = [];
    const start = clock();
    const mover = setInterval(() => {
      const sent = clock();
      client.request({ op: 'input', instance, kind: 'move', x: 100 + (moves.length % 50), y: 100, buttons: 0 })
        .then(() => moves.push(clock() - sent));
    }, MOVE_EVERY_MS);
    await new Promise((resolve) => setTimeout(resolve, SECONDS * 1000));
    clearInterval(mover);
    const end = clock();
    const frames = drawn.filter((frame) => frame.at >= start && frame.at < end);
    going = false;
    await Promise.all(loops);

    const ratio = frames.length / ((end - start) / 1000) / FPS;
    const captureToDraw = quantile(frames.map((frame) => (frame.at - frame.captureTime) / (1000 / FPS)), 0.5);
    const [moveMedian, moveP90] = [quantile(moves, 0.5), quantile(moves, 0.9)];
    const verdict = (name, ok) => {
      if (!ok) failures.push(`${load.name}: ${name}`);
      return ok ? 'ok' : 'MISSED';
    };
    console.log(`a picture at 640 x 360, ${FPS} fps, and pointer moves, with ${load.name}:`);
    console.log(`  frames drawn a second ${(ratio * FPS).toFixed(1)} = ${ratio.toFixed(3)} of those asked (target >= ${TARGETS.drawnRatio}) ${verdict('frames', ratio >= TARGETS.drawnRatio)}`);
    console.log(`  median capture to draw ${captureToDraw.toFixed(2)} frame intervals (target <= ${TARGETS.captureToDrawIntervals}) ${verdict('capture to draw', captureToDraw <= TARGETS.captureToDrawIntervals)}`);
    console.log(`  a pointer move answered: median ${moveMedian.toFixed(1)} ms (target <= ${TARGETS.moveMedianMs}) ${verdict('move median', moveMedian <= TARGETS.moveMedianMs)}, ` +
      `90% within ${moveP90.toFixed(1)} ms (target <= ${TARGETS.moveP90Ms}) ${verdict('move 90%', moveP90 <= TARGETS.moveP90Ms)}, ${moves.length} moves`);
  }
  await client.close();
} finally {
  await stopCompanion(companion);
}
if (failures.length) {
  console.log(`missed: ${failures.join(', ')}`);
  process.exit(1);
}
