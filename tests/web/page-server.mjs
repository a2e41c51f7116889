// Serves the page client and the test page from 127.0.0.1, as an operator's site would.
import http from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { root, WAIT_MS, within } from './companion.mjs';

const FILES = {
  '/vantorplug-client.js': [path.join(root, 'web', 'vantorplug-client.js'), 'text/javascript'],
  '/secure-channel.js': [path.join(root, 'web', 'secure-channel.js'), 'text/javascript'],
  '/cpace.js': [path.join(root, 'web', 'cpace.js'), 'text/javascript'],
  '/pairing-prompt.js': [path.join(root, 'web', 'pairing-prompt.js'), 'text/javascript'],
  '/picture.js': [path.join(root, 'web', 'picture.js'), 'text/javascript'],
  '/plugin-object.js': [path.join(root, 'web', 'plugin-object.js'), 'text/javascript'],
  '/reconnect.js': [path.join(root, 'web', 'reconnect.js'), 'text/javascript'],
  '/test-page.html': [path.join(root, 'tests', 'web', 'test-page.html'), 'text/html'],
};

export async function startPageServer() {
  const server = http.createServer(async (request, response) => {
    const file = FILES[new URL(request.url, 'http://127.0.0.1').pathname];
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': file[1], 'Cache-Control': 'no-store' });
    response.end(await readFile(file[0]));
  });
  await within(new Promise((resolve) => server.listen(0, '127.0.0.1', resolve)), WAIT_MS, 'the page server\'s listening');
  const origin = `http://127.0.0.1:${server.address().port}`;
  const close = () => {
    server.closeAllConnections();
    return within(new Promise((resolve) => server.close(resolve)), WAIT_MS, 'the page server\'s end');
  };
  return { server, origin, close };
}
