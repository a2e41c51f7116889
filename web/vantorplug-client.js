// vantorplug client: the plug-in's script object for pages in current browsers.
// The vantorhost companion (vantorhost.exe --serve) holds the plug-in instances
// and serves them over a WebSocket on 127.0.0.1; this module speaks its protocol
// (docs/bridge-protocol.md) and nothing else. No dependencies, no build step.
// The pairing, the proof and the sealed frames are secure-channel.js's.
import { defaultKeyStore, EXPLANATIONS, secureConnect } from './secure-channel.js';
import { askForCode } from './pairing-prompt.js';
import { initialPixelSize, PictureView, readFrameHeader } from './picture.js';
import { assignmentError, contentBox, ListenerNumbers, localAnswer, WRITABLE_PROPERTIES, writeOnlyRead } from './plugin-object.js';
import { processEvent, Reconnector } from './reconnect.js';

// The companion of this Windows session listens on the first free port of this range.
const DEFAULT_PORTS = [47800, 47815];
const CONNECT_TIMEOUT_MS = 5000;
const TRACK_INTERVAL_MS = 200;

/** An Error from the companion: `code` is its error code ("false-answer", ...). */
export class BridgeError extends Error {
  constructor(message, code) {
    super(message);
    this.name = 'BridgeError';
    this.code = code;
  }
}

function connectFailure(url) {
  const origin = typeof location !== 'undefined' ? location.origin : 'this page\'s origin';
  return new BridgeError(
    `Could not connect to the vantorplug companion at ${url}. Check that it is running ` +
      `(vantorhost.exe --serve), that ${origin} is among its allowed origins (--allow-origin or ` +
      'HKLM\\Software\\vantorplug\\AllowedOrigins), and that the browser granted this site ' +
      'local network access.',
    'connect-failed');
}

// Page values as the companion maps them: integral numbers within 32 bits become
// Int32, other numbers Double, texts UTF-8; functions become listeners.
const SPECIAL_NUMBERS = { NaN: NaN, Infinity: Infinity, '-Infinity': -Infinity, '-0': -0 };

function encodeNumber(value) {
  if (Number.isNaN(value)) return { number: 'NaN' };
  if (value === Infinity) return { number: 'Infinity' };
  if (value === -Infinity) return { number: '-Infinity' };
  if (Object.is(value, -0)) return { number: '-0' };
  return value;
}

function decodeValue(value) {
  if (value && typeof value === 'object' && typeof value.number === 'string' && value.number in SPECIAL_NUMBERS) {
    return SPECIAL_NUMBERS[value.number];
  }
  return value;
}

// Where the element is on the screen, in device pixels, and whether it shows.
function screenRect(element) {
  const box = contentBox(element);
  const left = Math.max(box.left, 0);
  const top = Math.max(box.top, 0);
  const right = Math.min(box.right, window.innerWidth);
  const bottom = Math.min(box.bottom, window.innerHeight);
  const ratio = window.devicePixelRatio || 1;
  // The viewport's place in the browser window: side borders, tool bars above.
  const border = Math.max(0, (window.outerWidth - window.innerWidth) / 2);
  const bars = Math.max(0, window.outerHeight - window.innerHeight - border);
  const originX = window.screenX + border;
  const originY = window.screenY + bars;
  const visible = document.visibilityState === 'visible' && right > left && bottom > top;
  return {
    rect: {
      x: Math.round((originX + left) * ratio),
      y: Math.round((originY + top) * ratio),
      width: visible ? Math.round((right - left) * ratio) : 0,
      height: visible ? Math.round((bottom - top) * ratio) : 0,
    },
    visible,
  };
}

// Keeps the companion's window over the element: on resize, scroll, window moves
// (polled: browsers fire no event for them), and when the page is hidden or shown.
class Tracker {
  constructor(element, send) {
    this.element = element;
    this.send = send;
    this.last = '';
    this.update = () => this.report();
    this.observer = typeof ResizeObserver === 'function' ? new ResizeObserver(this.update) : null;
    this.observer?.observe(element);
    window.addEventListener('scroll', this.update, { capture: true, passive: true });
    window.addEventListener('resize', this.update);
    document.addEventListener('visibilitychange', this.update);
    this.timer = setInterval(this.update, TRACK_INTERVAL_MS);
    this.report();
  }

  report() {
    const placement = screenRect(this.element);
    const key = JSON.stringify(placement);
    if (key === this.last) return;
    this.last = key;
    this.send(placement);
  }

  stop() {
    this.observer?.disconnect();
    window.removeEventListener('scroll', this.update, { capture: true });
    window.removeEventListener('resize', this.update);
    document.removeEventListener('visibilitychange', this.update);
    clearInterval(this.timer);
  }
}

// Names the plug-in object answers itself rather than sending them as calls.
const OWN_NAMES = new Set(['set', 'destroy', 'instance', 'bridge', 'canvas']);
const BEGIN = Symbol('begin');

class Bridge extends EventTarget {
  #socket;
  #nextId = 1;
  #pending = new Map();        // request id -> { resolve, reject, what }
  #listeners = new ListenerNumbers();
  #trackers = new Map();       // instance -> Tracker
  #pictures = new Map();       // instance -> PictureView
  #closed = false;
  #state = 'connecting';
  #reconnector = null;         // with connect({reconnect: true})
  #sessions = 1;
  #ended = null;               // why the companion is ending the connection, when it said so

  // A bridge starts "connecting"; connect() hands it its first channel once the companion is proven.
  [BEGIN](socket, reopen) {
    if (this.#state === 'closed') {
      socket.close(1000, 'page closed the bridge');
      throw new BridgeError('the page closed the bridge before it was connected', 'closed');
    }
    this.#attach(socket);
    this.#state = 'open';
    if (reopen) {
      this.#reconnector = new Reconnector({ open: reopen, opened: (next) => this.#reopened(next) });
    }
    return this;
  }

  #attach(socket) {
    this.#socket = socket;
    socket.binaryType = 'arraybuffer';
    socket.onmessage = (event) => this.#received(event.data);
    socket.onclose = (event) => this.#lost(event.code, event.reason);
  }

  get closed() { return this.#closed; }

  /** How many listener functions the plug-in holds for this page (the client keeps only those). */
  get listenerCount() { return this.#listeners.size; }
  /** "open", "connecting" (coming back after the companion went away) or "closed". */
  get state() { return this.#state; }

  /** Round trip to the companion without touching the plug-in. */
  ping() { return this.#request({ op: 'ping' }, 'ping'); }

  /**
   * Embeds a plug-in instance. `target` is the HTML element the video covers, or
   * `{ width, height }` for an instance without a picture. Rejects with code
   * "no-slot" when this page holds its share of the instance slots or all are taken.
   */
  async embed(target, { params = {}, picture = 'window', fps } = {}) {
    const isElement = typeof Element !== 'undefined' && target instanceof Element;
    const inPage = isElement && picture === 'page';
    const size = inPage ? initialPixelSize(target) : isElement ? contentBox(target) : target ?? {};
    const width = Math.max(1, Math.round(size.width || 400));
    const height = Math.max(1, Math.round(size.height || 300));
    const texts = {};
    for (const [name, value] of Object.entries(params)) texts[name] = String(value);
    const request = { op: 'embed', params: texts, width, height, ...(picture !== 'window' ? { picture } : {}),
      ...(fps !== undefined ? { fps } : {}) };
    const { instance } = await this.#request(request, 'embed');
    if (inPage) {
      this.#pictures.set(instance, new PictureView(target, {
        send: (message) => this.#request({ ...message, instance }, message.op),
      }));
    } else if (isElement) {
      this.#trackers.set(instance, new Tracker(target, ({ rect, visible }) => {
        this.#request({ op: 'place', instance, rect, visible }, 'place').catch(() => {});
      }));
    }
    return this.#plugin(instance);
  }

  /** Closes the connection; the companion destroys this page's instances. */
  close() {
    this.#reconnector?.stop();
    this.#reconnector = null;
    if (this.#state === 'connecting') this.#state = 'closed';
    if (!this.#closed && this.#socket) this.#socket.close(1000, 'page closed the bridge');
  }

  #plugin(instance) {
    const bridge = this;
    const own = {
      instance,
      bridge,
      canvas: bridge.#pictures.get(instance)?.canvas ?? null,
      set: (name, value) => {
        const encoded = bridge.#encode(value);
        return bridge.#request({ op: 'set', instance, name: String(name), value: encoded }, name, [encoded]);
      },
      destroy: async () => {
        bridge.#trackers.get(instance)?.stop();
        bridge.#trackers.delete(instance);
        bridge.#pictures.get(instance)?.stop();
        bridge.#pictures.delete(instance);
        await bridge.#request({ op: 'destroy', instance }, 'destroy');
      },
    };
    const methods = new Map();
    const proxy = new Proxy(own, {
      get(target, name) {
        if (typeof name !== 'string' || name === 'then') return undefined;  // not a promise
        if (OWN_NAMES.has(name)) return target[name];
        const local = localAnswer(name, instance, proxy);
        if (local) return local;
        if (WRITABLE_PROPERTIES.has(name)) return writeOnlyRead(name);
        if (!methods.has(name)) {
          methods.set(name, (...args) => {
            let encoded;
            try {
              encoded = args.map((arg) => bridge.#encode(arg));
            } catch (error) {
              return Promise.reject(error);
            }
            return bridge.#request({ op: 'call', instance, method: name, args: encoded }, name, encoded);
          });
        }
        return methods.get(name);
      },
      set(target, name) { throw assignmentError(name); },  // assignments go through set(name, value)
    });
    return proxy;
  }

  #encode(value) {
    switch (typeof value) {
      case 'number': return encodeNumber(value);
      case 'string':
      case 'boolean': return value;
      case 'undefined': return null;
      case 'function': return { listener: this.#listeners.add(value) };
      default:
        if (value === null) return null;
        throw new TypeError('a plug-in argument is a number, a text, a boolean, null or a function');
    }
  }

  #request(message, what, sent = []) {
    if (this.#closed) return Promise.reject(new BridgeError('the connection to the vantorplug companion is closed', 'closed'));
    const id = this.#nextId++;
    const listeners = sent.filter((value) => value?.listener).map((value) => value.listener);
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject, what, listeners });
      this.#socket.send(JSON.stringify({ id, ...message }));
    });
  }

  #received(data) {
    if (typeof data !== 'string') {
      this.#receivedBinary(data);
      return;
    }
    let message;
    try {
      message = JSON.parse(data);
    } catch {
      return;
    }
    if (Array.isArray(message.events)) {
      for (const event of message.events) this.#deliver(event);
      return;
    }
    if (message.event === 'listener' || message.event === 'released') {
      this.#deliver(message);
      return;
    }
    // The companion's last sealed frame before it closes the connection (an unpaired origin).
    if (message.event === 'ended') {
      const code = String(message.code ?? 'closed');
      this.#ended = new BridgeError(`vantorplug companion: ${String(message.message ?? EXPLANATIONS[code] ?? 'the connection was ended')}`, code);
      return;
    }
    const processEnded = processEvent(message);
    if (processEnded) {
      for (const instance of processEnded.instances ?? []) {
        this.#trackers.get(instance)?.stop();
        this.#pictures.get(instance)?.stop();
      }
      this.dispatchEvent(processEnded);
      return;
    }
    const waiting = this.#pending.get(message.id);
    if (!waiting) return;
    this.#pending.delete(message.id);
    if (message.ok) {
      waiting.resolve(decodeValue(message.result));
    } else {
      const code = message.error?.code ?? 'error';
      // Refused before the plug-in saw it: no listener was made, and none will be released.
      if (code !== 'false-answer') for (const number of waiting.listeners) this.#listeners.release(number);
      // A false answer's text is the companion's: the name, and why the plug-in refused where known.
      const text = code === 'false-answer' ? message.error?.message ?? `${waiting.what} answered false`
        : `${waiting.what}: ${message.error?.message ?? 'refused by the companion'}${code === 'path-refused' ? `; ${EXPLANATIONS[code]}` : ''}`;
      waiting.reject(new BridgeError(text, code));
    }
  }

  // Every binary frame arrives here: the pictures drawn into the page.
  #receivedBinary(data) {
    const header = readFrameHeader(data);
    if (header) this.#pictures.get(header.instance)?.receive(header, data);
  }

  #deliver(event) {
    if (event.event === 'released') {
      this.#listeners.release(event.listener);
      return;
    }
    const listener = this.#listeners.get(event.listener);
    if (!listener) return;
    try {
      listener(...(event.args ?? []).map(decodeValue));
    } catch (error) {
      // A failing listener is the page's own error; the next event still comes.
      if (typeof reportError === 'function') reportError(error); else setTimeout(() => { throw error; });
    }
  }

  #lost(code, reason) {
    if (this.#closed) return;
    this.#closed = true;
    const ended = this.#ended;
    this.#ended = null;
    // An unpaired origin has nothing to come back to until the page pairs again.
    if (ended?.code === 'unpaired') {
      this.#reconnector?.stop();
      this.#reconnector = null;
    }
    this.#state = this.#reconnector ? 'connecting' : 'closed';
    for (const tracker of this.#trackers.values()) tracker.stop();
    this.#trackers.clear();
    for (const picture of this.#pictures.values()) picture.stop();
    this.#pictures.clear();
    this.#listeners.clear();
    const error = ended ?? new BridgeError('the connection to the vantorplug companion closed', 'closed');
    for (const waiting of this.#pending.values()) waiting.reject(error);
    this.#pending.clear();
    const event = new Event('close');
    event.code = code;
    event.reason = reason;
    event.error = error;
    this.dispatchEvent(event);
    this.#reconnector?.start();
  }

  // A new session: the companion knows nothing of the old one's instances, so the page embeds
  // again (its elements, parameters and logins are its own to know).
  #reopened(socket) {
    this.#attach(socket);
    this.#closed = false;
    this.#state = 'open';
    const event = new Event('reconnect');
    event.session = ++this.#sessions;
    this.dispatchEvent(event);
  }
}

/**
 * Opens a proven, sealed connection to the companion. Options: `url` (one companion; by default
 * ws://127.0.0.1:47800 to 47815 in order, the first that proves this page's pairing key), `timeout`
 * in milliseconds for each step, `WebSocket` (another implementation, e.g. for Node), `origin`
 * (default location.origin), `keyStore` (default the origin's IndexedDB), `onPairing({origin,
 * signal})`, called when the page pairs: it returns (a promise of) the 6-digit code the companion
 * shows, as the page's user typed it, or null to cancel ("pairing-cancelled"); `signal` aborts when
 * the companion ended the request meanwhile. Without it a small prompt of the page asks (in a
 * browser; elsewhere the connect fails). The bridge emits `pairing` with the `origin` first.
 * `pair`: when true, a new pairing with the first companion of this session that answers (only
 * then is one made: without a kept key and without `pair` the connect rejects with "unpaired"
 * before anything is sent), and `reconnect`: when true, a connection that is lost is opened again
 * with the kept key, never by pairing (backoff from 250 ms up to 10 s), and the bridge emits
 * `reconnect` once it is back. The promise's `bridge` is the bridge it resolves to, so that a page
 * can listen for `pairing` before its user is asked for the code.
 * Rejects with a BridgeError whose `code` says what happened ("unpaired", "unproven-companion",
 * "wrong-code", "pairing-denied", ...); no answer of a port makes the page give up its key.
 */
export function connect({ url, ports = DEFAULT_PORTS, timeout = CONNECT_TIMEOUT_MS, WebSocket: Socket = globalThis.WebSocket,
  origin = typeof location !== 'undefined' ? location.origin : undefined, keyStore = defaultKeyStore(), onPairing,
  pair = false, reconnect = false } = {}) {
  const urls = url ? [url] : Array.from({ length: ports[1] - ports[0] + 1 }, (_, i) => `ws://127.0.0.1:${ports[0] + i}`);
  const bridge = new Bridge();
  const open = async (pairNow) => {
    let channel;
    try {
      channel = await secureConnect({ urls, Socket, origin, timeout, keyStore, pair: pairNow,
        onPairing: (info) => {
          bridge.dispatchEvent(pairingEvent(info));
          return (onPairing ?? askForCode)(info);
        } });
    } catch (error) {
      if (error?.code && EXPLANATIONS[error.code]) throw new BridgeError(`vantorplug companion: ${error.message}`, error.code);
      throw error;
    }
    if (!channel) throw connectFailure(url ?? urls[0]);
    return channel;
  };
  const opened = open(pair).then((channel) => bridge[BEGIN](channel, reconnect ? () => open(false) : null));
  opened.bridge = bridge;
  return opened;
}

// The page pairs: its user is asked for the code the companion shows for `origin`.
function pairingEvent({ origin }) {
  const event = new Event('pairing');
  event.origin = origin;
  return event;
}
