// Pictures drawn into the page in headless Chromium (playwright-core) and Firefox ESR (puppeteer-core
// over WebDriver BiDi): the test card's channel colour and an advancing frame number on the canvas,
// HTML over the picture, a CSS transform, a drag reaching the video window, and a hidden element.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';
import { booksWhen, open, root, startCompanion, stopCompanion, typesPairingCodes, until, WAIT_MS, within } from './companion.mjs';
import { startPageServer } from './page-server.mjs';

const BROWSERS = {
  chromium: () => chromium.launch({ executablePath: process.env.VANTOR_CHROMIUM ?? '/usr/bin/chromium', timeout: WAIT_MS,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'] }),
  firefox: () => puppeteer.launch({ browser: 'firefox', executablePath: process.env.VANTOR_FIREFOX ?? '/usr/bin/firefox-esr',
    headless: true, timeout: WAIT_MS }),
};
// The test card's colours of channels 0 and 1 (standins/korvessa/TestCard.cpp).
const CHANNEL_COLOURS = [[200, 40, 40], [40, 160, 60]];
const YELLOW = [255, 220, 0];

let pages;
let companion;
let observer;
before(async () => {
  pages = await startPageServer();
  companion = await startCompanion(['--allow-origin', pages.origin, '--device', `Z:${path.join(root, 'examples', 'devices', 'demo.json')}`]);
  observer = await open(companion.url, { origin: pages.origin });
});
after(async () => {
  await observer?.close();
  await pages?.close();
  const output = await stopCompanion(companion);
  assert.match(output, /books: live host allocations 0, object references 0, misuse of host functions 0, page listeners 0, controls alive 0/);
});

// Runs in the page: reads the test card from pixels (r, g, b, a rows of `width`): the colour near the
// top left corner and the frame number from the row of blocks in the bottom sixth.
function readCardSource() {
  return `window.readCard = (data, width, height, box = { x: 0, y: 0, width, height }) => {
    const at = (x, y) => { const i = (Math.round(box.y + y) * width + Math.round(box.x + x)) * 4; return [data[i], data[i + 1], data[i + 2]]; };
    let frame = 0;
    for (let bit = 0; bit < 16; ++bit) {
      const [r, g, b] = at(box.width * (bit + 0.5) / 16, box.height * 11 / 12);
      frame = frame * 2 + ((r + g + b) / 3 > 128 ? 1 : 0);
    }
    return { colour: at(box.width * 0.04, box.height * 0.04), frame };
  };
  window.canvasCard = () => {
    const canvas = window.plugin.canvas;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return window.readCard(data, canvas.width, canvas.height);
  };
  window.screenshotPixels = async (base64) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + base64;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return { data: context.getImageData(0, 0, image.width, image.height).data, width: image.width, height: image.height };
  };`;
}

const isNear = (colour, expected, tolerance = 40) => colour.every((value, i) => Math.abs(value - expected[i]) <= tolerance);

function near(colour, expected, what, tolerance = 40) {
  assert.ok(isNear(colour, expected, tolerance), `${what}: ${colour} is not near ${expected}`);
}

async function screenshotBase64(page) {
  const shot = await within(page.screenshot(), WAIT_MS, 'a screenshot');
  return Buffer.from(shot).toString('base64');
}

for (const [name, launch] of Object.entries(BROWSERS)) {
  test(`${name}: the picture in the page, with HTML over it, transformed, dragged and hidden`, async () => {
    const browser = await within(launch(), WAIT_MS + 5000, `${name}'s start`);
    try {
      const page = await within(browser.newPage(), WAIT_MS, 'a new page');
      await typesPairingCodes(page);
      await page.setViewportSize?.({ width: 800, height: 600 });
      await page.setViewport?.({ width: 800, height: 600, deviceScaleFactor: 1 });
      await within(page.goto(`${pages.origin}/test-page.html`), WAIT_MS, 'the test page\'s load');
      await until(() => page.evaluate(() => window.vantor?.ready === true), WAIT_MS, 'the test page\'s script');
      await page.evaluate(readCardSource());
      const evaluate = (what, script, argument) => within(page.evaluate(script, argument), WAIT_MS, what);
      const instance = await evaluate('an embed in page mode, live video of channel 0', async (url) => {
        window.bridge = await window.vantor.connect({ url, WebSocket: window.vantor.socketClass, pair: true });
        window.plugin = await window.bridge.embed(document.getElementById('video'), { picture: 'page' });
        await window.plugin.LoginDeviceEx('192.0.2.10', 37777, 'admin', 'demo-admin', 0);
        await window.plugin.ConnectRealVideo(0, 1);
        return window.plugin.instance;
      }, companion.url);
      const canvasSize = await evaluate('the canvas\'s size', () => [window.plugin.canvas.width, window.plugin.canvas.height]);
      assert.deepEqual(canvasSize, [320, 180], 'the element\'s content box in device pixels');

      let card;
      await until(async () => {
        card = await page.evaluate(() => window.canvasCard());
        return card.colour[0] > 150 && card.colour[1] < 100;
      }, WAIT_MS, () => `channel 0's colour on the canvas (the last ${JSON.stringify(card)})`, 50);
      near(card.colour, CHANNEL_COLOURS[0], 'channel 0');
      const firstFrame = card.frame;
      await until(async () => (card = await page.evaluate(() => window.canvasCard())).frame > firstFrame + 2,
        WAIT_MS, () => `a frame number past ${firstFrame} (the last ${JSON.stringify(card)})`, 50);

      await evaluate('switching to channel 1', () => window.plugin.ConnectRealVideo(1, 1));
      await until(async () => (card = await page.evaluate(() => window.canvasCard())).colour[1] > 120,
        WAIT_MS, () => `channel 1's colour (the last ${JSON.stringify(card)})`, 50);
      near(card.colour, CHANNEL_COLOURS[1], 'channel 1');

      // HTML over the picture shows in the screenshot, the picture beside it too.
      await evaluate('a yellow box over the picture', () => {
        const box = Object.assign(document.createElement('div'), { id: 'menu' });
        Object.assign(box.style, { position: 'absolute', left: '200px', top: '80px', width: '100px', height: '40px', background: 'rgb(255,220,0)', zIndex: 5 });
        document.body.appendChild(box);
      });
      // Screenshots until the box is painted.
      let shot;
      await until(async () => {
        shot = await evaluate('the screenshot\'s pixels', async (base64) => {
          const { data, width } = await window.screenshotPixels(base64);
          const at = (x, y) => { const i = (y * width + x) * 4; return [data[i], data[i + 1], data[i + 2]]; };
          return { menu: at(250, 100), picture: at(60, 70) };
        }, await screenshotBase64(page));
        return isNear(shot.menu, YELLOW);
      }, WAIT_MS, () => `the HTML box over the picture in a screenshot (the last ${JSON.stringify(shot)})`, 50);
      near(shot.picture, CHANNEL_COLOURS[1], 'the picture beside the box');

      // A drag on the canvas reaches the video window, at the picture's coordinates. The journal is
      // the page's own plug-in process's: asked on the page's own connection.
      let asked = 0;
      const journal = (first) => evaluate('the journal of the page\'s plug-in process', (request) => new Promise((resolve) => {
        // Beside the bridge, on its sealed channel: the reply with the request's id is taken before the bridge sees it.
        const channel = window.vantor.socket.sealedChannel;
        const bridgeReceives = channel.onmessage;
        channel.onmessage = (event) => {
          const message = typeof event.data === 'string' ? JSON.parse(event.data) : null;
          if (message?.id !== request.id) return bridgeReceives(event);
          channel.onmessage = bridgeReceives;
          return resolve(message.result);
        };
        channel.send(JSON.stringify(request));
      }), { id: 1e9 + ++asked, op: 'journal', ...(first === undefined ? {} : { from: first }) });
      const from = (await journal()).count;
      await page.mouse.move(40 + 50, 60 + 40);
      await page.mouse.down();
      await page.mouse.move(40 + 100, 60 + 80, { steps: 4 });
      await page.mouse.up();
      let lines = [];
      await until(async () => {
        lines = (await journal(from)).lines.filter((line) => line.includes('VideoWindow.'));
        return lines.some((line) => line.includes('WM_LBUTTONUP'));
      }, WAIT_MS, () => `the drag's mouse messages in the journal (so far ${JSON.stringify(lines)})`, 50);
      // The pointer's arrival is a move without a button; the drag starts with the press.
      lines = lines.slice(lines.findIndex((line) => line.includes('WM_LBUTTONDOWN')));
      assert.match(lines[0], /WM_LBUTTONDOWN\(50, 40, 1\)/);
      assert.ok(lines.some((line) => /WM_MOUSEMOVE\(\d+, \d+, 1\)/.test(line)), 'moves with the button held');
      assert.match(lines.at(-1), /WM_LBUTTONUP\(100, 80, 0\)/);

      // Scaled to half by CSS: the picture is inside the scaled box.
      await evaluate('scaling the element', () => {
        document.getElementById('menu').remove();
        Object.assign(document.getElementById('video').style, { transform: 'scale(0.5)', transformOrigin: '0 0' });
      });
      // Screenshots until the page beside the scaled box is the page's own.
      await until(async () => {
        shot = await evaluate('the screenshot of the scaled element', async (base64) => {
          const { data, width, height } = await window.screenshotPixels(base64);
          return { card: window.readCard(data, width, height, { x: 40, y: 60, width: 160, height: 90 }),
            outside: (() => { const i = (100 * width + 250) * 4; return [data[i], data[i + 1], data[i + 2]]; })() };
        }, await screenshotBase64(page));
        return shot.outside.every((value) => value > 200);
      }, WAIT_MS, () => `the scaled element in a screenshot (the last ${JSON.stringify(shot)})`, 50);
      near(shot.card.colour, CHANNEL_COLOURS[1], 'the scaled picture');
      assert.ok(shot.outside.every((value) => value > 200), `the page beside the scaled box is the page's own: ${shot.outside}`);

      // Hidden: the companion's counter stands still.
      await evaluate('hiding the element', () => { document.getElementById('video').style.display = 'none'; });
      const hidden = await booksWhen(observer, (books) => books.instances.find((entry) => entry.instance === instance)?.picture?.showing === false);
      const sentWhenHidden = hidden.instances.find((entry) => entry.instance === instance).picture.sent;
      await new Promise((resolve) => setTimeout(resolve, 400));
      const later = (await observer.books()).instances.find((entry) => entry.instance === instance).picture.sent;
      assert.ok(later <= sentWhenHidden + 1, `no frames while hidden (${sentWhenHidden}, then ${later})`);
      await evaluate('the destroy', () => window.plugin.destroy());
    } finally {
      await within(browser.close(), WAIT_MS, `${name}'s end`);
    }
  });
}
