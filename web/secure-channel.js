// The client's side of the companion's trust (docs/bridge-protocol.md, "Pairing, proof and
// sealed frames"), with the browser's WebCrypto: pairing by the code the companion shows and the
// page's user types (a CPace exchange, cpace.js), the proof of both ends on every connection, and
// the sealed frames after it.
// The pairing key never leaves WebCrypto: it is kept as two non-extractable CryptoKeys (HMAC for
// the proofs, HKDF for the frame keys) in the origin's IndexedDB.

import { answer } from './cpace.js';
import { askForCode } from './pairing-prompt.js';

const subtle = () => globalThis.crypto.subtle;
const TEXT = 1;
const BINARY = 2;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

/** Sentences for the codes of the handshake, for the page developer and the operator. */
export const EXPLANATIONS = {
  'unproven-companion': 'no program on the companion\'s ports proved this page\'s pairing; a program that answers there ' +
    'is not the paired companion, and nothing was sent to it beyond the handshake. The page keeps its key. Check which ' +
    'program listens on 127.0.0.1 at the companion\'s ports (47800-47815); if the operator removed this page\'s pairing ' +
    '(vantorhost --unpair), pair again with connect({pair: true}).',
  unpaired: 'this page is not paired with the companion (or its pairing was removed with --unpair): ' +
    'call connect({pair: true}) to pair it, and type the code the companion shows.',
  'unproven-page': 'the page could not prove its pairing key; clear this site\'s stored data and connect again to pair anew.',
  'other-session': 'the companion on this port belongs to another Windows session.',
  'pairing-denied': 'the operator did not allow this page to use the video plug-in; ask the operator and connect again.',
  'pairing-timeout': 'the code the companion showed was not typed in time (60 s): connect again while the operator ' +
    'is at the companion\'s desktop (vantorhost --pairing-code shows the code there too).',
  'wrong-code': 'the code typed is not the one the companion shows: connect again and type the new code it shows.',
  'pairing-locked': 'too many pairing attempts of this page failed: the companion takes none from it for a while ' +
    '(its message says until when).',
  'pairing-cancelled': 'no pairing code was typed, so the page did not pair; connect again to be asked for it.',
  'proof-timeout': 'the handshake with the companion was not finished within 10 s; the machine may be overloaded: connect again.',
  busy: 'two pairing requests of this origin already wait for the operator, the most one origin may have; connect again once one is answered.',
  'pairing-locked': 'this origin had too many wrong codes, or pairing requests denied or left unanswered, in the last 10 minutes: ' +
    'it may ask again once the wait the companion names is over.',
  'too-many-connections': 'the companion serves as many connections of this origin (16), of this program (16) or in all (64) ' +
    'as it may: close another page or tab and connect again.',
  'pairing-failed': 'the companion could not keep the pairing; see its log.',
  'path-refused': 'the companion takes file and folder paths only inside the folders the operator allows ' +
    '(--allow-folder DIR, or HKLM\\Software\\vantorplug\\AllowedFolders; by default the user\'s Videos\\vantorplug), ' +
    'never network (UNC) or device paths, .. segments, device names, or a symbolic link or junction on the way.',
  malformed: 'the companion did not understand the handshake; the client and the companion may be of different releases.',
};

export class HandshakeError extends Error {
  constructor(code, detail) {
    super(`${EXPLANATIONS[code] ?? 'the handshake failed'}${detail ? ` (${detail})` : ''}`);
    this.code = code;
    this.detail = detail;
  }
}

const concat = (...parts) => {
  const arrays = parts.map((part) => (typeof part === 'string' ? encoder.encode(part) : new Uint8Array(part)));
  const out = new Uint8Array(arrays.reduce((sum, array) => sum + array.length, 0));
  let offset = 0;
  for (const array of arrays) {
    out.set(array, offset);
    offset += array.length;
  }
  return out;
};
const NUL = new Uint8Array([0]);
const base64 = (bytes) => btoa(String.fromCharCode(...new Uint8Array(bytes)));
const unbase64 = (text) => Uint8Array.from(atob(String(text)), (c) => c.charCodeAt(0));
const sha256 = async (...parts) => new Uint8Array(await subtle().digest('SHA-256', concat(...parts)));
const random = (count) => globalThis.crypto.getRandomValues(new Uint8Array(count));

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  let difference = 0;
  for (let i = 0; i < a.length; i++) difference |= a[i] ^ b[i];
  return difference === 0;
}

/** Where the pairing is kept: the origin's IndexedDB in browsers, this process's memory elsewhere. */
export function defaultKeyStore() {
  if (typeof indexedDB === 'undefined') {
    let kept = null;
    return { get: async () => kept, set: async (value) => { kept = value; }, delete: async () => { kept = null; } };
  }
  const database = () => new Promise((resolve, reject) => {
    const request = indexedDB.open('vantorplug', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('pairing');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const run = async (mode, action) => {
    const db = await database();
    try {
      return await new Promise((resolve, reject) => {
        const request = action(db.transaction('pairing', mode).objectStore('pairing'));
        request.onsuccess = () => resolve(request.result ?? null);
        request.onerror = () => reject(request.error);
      });
    } finally {
      db.close();
    }
  };
  return {
    get: () => run('readonly', (store) => store.get('companion')),
    set: (value) => run('readwrite', (store) => store.put(value, 'companion')),
    delete: () => run('readwrite', (store) => store.delete('companion')),
  };
}

// The text frames of a socket before the proof, one at a time; a close rejects the wait.
function frameReader(socket, timeout) {
  const queue = [];
  let waiter = null;
  let closed = false;
  socket.onmessage = (event) => {
    queue.push(event.data);
    if (waiter) waiter();
  };
  socket.onclose = () => {
    closed = true;
    if (waiter) waiter();
  };
  return async (limit = timeout) => {
    if (!queue.length && !closed) {
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, limit);
        waiter = () => { clearTimeout(timer); resolve(); };
      });
      waiter = null;
    }
    if (!queue.length) return null;  // closed, or nothing within the limit
    return queue.shift();
  };
}

function parseFrame(data, field) {
  if (data === null || typeof data !== 'string') throw new HandshakeError('unproven-companion', data === null ? 'no answer' : 'an unexpected frame');
  let frame;
  try {
    frame = JSON.parse(data);
  } catch {
    throw new HandshakeError('unproven-companion', 'an answer that is not JSON');
  }
  if (frame?.error?.code) throw new HandshakeError(frame.error.code, frame.error.message);
  if (!frame || !(field in frame)) throw new HandshakeError('unproven-companion', `no "${field}" in its answer`);
  return frame;
}

async function expectFrame(next, field, limit) {
  return parseFrame(await next(limit), field);
}

function bytesOf(text, length) {
  try {
    const bytes = unbase64(text);
    if (bytes.length === length) return bytes;
  } catch { /* not base64 */ }
  throw new HandshakeError('unproven-companion', 'a pairing answer of the wrong form');
}

/**
 * Pairs on an open socket with the code the page's user types (`onPairing({ origin, signal })`,
 * by default a small prompt; a pre-approved origin's code comes with the companion's answer);
 * resolves to the pairing to store once the companion took the code and proved that it knew it.
 */
export async function pair(socket, next, { origin, onPairing, consentTimeout }) {
  socket.send(JSON.stringify({ hello: 1, pair: true }));
  // The companion answers once Windows has named the peer's process, which a loaded machine may take
  // seconds for; the page asked to pair, and waits for it as it waits for the operator.
  const offer = (await expectFrame(next, 'pairing', consentTimeout)).pairing ?? {};
  const sid = bytesOf(offer.sid, 16);
  const companionShare = bytesOf(offer.share, 32);
  // The companion may end the request while the user types (Deny, its consent time): its next
  // frame is read from now on, and after the answer it is the companion's reply.
  const reply = next(consentTimeout);
  let code = typeof offer.code === 'string' ? offer.code : null;
  if (code === null) {
    const asking = new AbortController();
    const typed = Promise.resolve().then(() => (onPairing ?? askForCode)({ origin, signal: asking.signal }));
    const first = await Promise.race([typed.then((value) => ({ value })), reply.then((data) => ({ data }))]);
    if ('data' in first) {
      asking.abort();
      parseFrame(first.data, 'paired');
      throw new HandshakeError('unproven-companion', 'a reply before the code was typed');
    }
    code = first.value;
  }
  code = code === null || code === undefined ? '' : String(code).replace(/\s/g, '');
  if (!code) throw new HandshakeError('pairing-cancelled');
  if (!/^\d{6}$/.test(code)) throw new HandshakeError('wrong-code', 'a pairing code is 6 digits');
  const mine = await answer({ code, origin, sid, companionShare });
  if (!mine) throw new HandshakeError('unproven-companion', 'a share that agrees on nothing');
  socket.send(JSON.stringify({ share: base64(mine.share), confirm: base64(mine.confirm) }));
  const paired = parseFrame(await reply, 'paired');
  let confirmed = false;
  try {
    confirmed = sameBytes(unbase64(paired.confirm), mine.companionConfirm);
  } catch { /* not base64 */ }
  if (!confirmed) {
    mine.pairingKey.fill(0);
    throw new HandshakeError('unproven-companion', 'the companion did not confirm the code');
  }
  const pairing = {
    keyId: String(paired.paired),
    hmac: await subtle().importKey('raw', mine.pairingKey, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']),
    hkdf: await subtle().importKey('raw', mine.pairingKey, 'HKDF', false, ['deriveBits', 'deriveKey']),
  };
  mine.pairingKey.fill(0);
  return pairing;
}

/** Proves both ends on an open socket; resolves to the sealed channel. */
export async function prove(socket, next, { origin, pairing }) {
  const pageNonce = random(32);
  socket.send(JSON.stringify({ hello: 1, key: pairing.keyId, nonce: base64(pageNonce) }));
  const answer = await expectFrame(next, 'proof');
  const hash = await sha256('vantorplug proof 1', NUL, origin, NUL, pairing.keyId, NUL, pageNonce, unbase64(answer.nonce));
  const expected = new Uint8Array(await subtle().sign('HMAC', pairing.hmac, concat('companion', hash)));
  if (!sameBytes(expected, unbase64(answer.proof))) throw new HandshakeError('unproven-companion', 'a wrong proof');
  const frameKey = (info, use) => subtle().deriveKey({ name: 'HKDF', hash: 'SHA-256', salt: hash, info: encoder.encode(info) },
    pairing.hkdf, { name: 'AES-GCM', length: 256 }, false, [use]);
  const channel = new SealedChannel(socket, await frameKey('vantorplug page to companion', 'encrypt'),
    await frameKey('vantorplug companion to page', 'decrypt'));
  socket.send(JSON.stringify({ proof: base64(new Uint8Array(await subtle().sign('HMAC', pairing.hmac, concat('page', hash)))) }));
  const ready = await next();
  if (ready === null || typeof ready === 'string') {
    let refusal = null;
    try { refusal = ready && JSON.parse(ready).error; } catch { /* not JSON */ }
    throw new HandshakeError(refusal?.code ?? 'unproven-page', refusal?.message);
  }
  const opened = await channel.open(ready);
  if (!opened || opened.kind !== TEXT || JSON.parse(decoder.decode(opened.payload)).ready !== true) {
    throw new HandshakeError('unproven-companion', 'no sealed ready frame');
  }
  return channel;
}

const nonceOf = (counter) => {
  const nonce = new Uint8Array(12);
  new DataView(nonce.buffer).setBigUint64(4, BigInt(counter));
  return nonce;
};

/**
 * A proven connection with a WebSocket's interface for the bridge: send(text) seals, and
 * onmessage receives { data } with a text (a reply or events) or an ArrayBuffer (a binary
 * payload, such as a picture frame). A frame that is not authentic ends the connection.
 */
export class SealedChannel {
  #socket;
  #sendKey;
  #receiveKey;
  #sent = 0;
  #received = 0;
  #sending = Promise.resolve();
  #receiving = Promise.resolve();

  constructor(socket, sendKey, receiveKey) {
    this.#socket = socket;
    // Tools that speak the protocol beside the bridge (the diagnostic operations) find it here.
    Object.defineProperty(socket, 'sealedChannel', { value: this, configurable: true });
    this.#sendKey = sendKey;
    this.#receiveKey = receiveKey;
    this.onmessage = null;
    this.onclose = null;
  }

  // From the proof on: the socket's frames come here.
  start() {
    this.#socket.onmessage = (event) => {
      this.#receiving = this.#receiving.then(async () => {
        const opened = typeof event.data === 'string' ? null : await this.open(event.data);
        if (!opened) {
          this.#socket.close(1008, 'a frame that is not authentic');
          return;
        }
        const data = opened.kind === TEXT ? decoder.decode(opened.payload) : opened.payload.slice().buffer;
        this.onmessage?.({ data });
      });
    };
    this.#socket.onclose = (event) => {
      this.#receiving.then(() => this.onclose?.(event));
    };
  }

  async open(frame) {
    const bytes = frame instanceof ArrayBuffer ? new Uint8Array(frame) : new Uint8Array(frame.buffer ?? frame, frame.byteOffset ?? 0, frame.byteLength);
    try {
      const plain = new Uint8Array(await subtle().decrypt({ name: 'AES-GCM', iv: nonceOf(this.#received++) }, this.#receiveKey, bytes));
      if (plain.length === 0 || (plain[0] !== TEXT && plain[0] !== BINARY)) return null;
      return { kind: plain[0], payload: plain.subarray(1) };
    } catch {
      return null;
    }
  }

  send(text) {
    const counter = this.#sent++;
    const plain = concat(new Uint8Array([TEXT]), text);
    this.#sending = this.#sending.then(async () => {
      const sealed = await subtle().encrypt({ name: 'AES-GCM', iv: nonceOf(counter) }, this.#sendKey, plain);
      if (this.#socket.readyState === 1) this.#socket.send(sealed);
    });
  }

  close(code, reason) { this.#socket.close(code, reason); }
}

function openSocket(Socket, url, timeout) {
  return new Promise((resolve) => {
    let socket;
    try {
      socket = new Socket(url);
    } catch {
      resolve(null);
      return;
    }
    const timer = setTimeout(() => { socket.onopen = socket.onerror = socket.onclose = null; socket.close(); resolve(null); }, timeout);
    socket.onopen = () => { clearTimeout(timer); socket.onopen = socket.onerror = null; socket.binaryType = 'arraybuffer'; resolve(socket); };
    socket.onerror = socket.onclose = () => { clearTimeout(timer); socket.onopen = socket.onerror = socket.onclose = null; resolve(null); };
  });
}

// What a port's program may answer that says the page's companion is elsewhere: another session's
// companion, one that does not know the page's key, or no answer of the protocol at all (silence, a
// close, bytes that are not its frames). The page goes on to the next port; it never pairs there
// and never gives up its key for it.
const ELSEWHERE = new Set(['other-session', 'unpaired', 'unproven-companion']);

// A step of the exchange whose error is the program's answer: bytes it could not read (a share or a
// nonce that is not base64, a key of the wrong length) count as an answer that is not the companion's.
const answerOf = (step) => step.catch((error) => {
  throw error instanceof HandshakeError ? error : new HandshakeError('unproven-companion', `an answer it could not read: ${error?.message}`);
});

// Whether a frame of the handshake is a companion's first answer to a pairing.
function beginsPairing(data) {
  if (typeof data !== 'string') return false;
  try {
    return JSON.parse(data)?.pairing !== undefined;
  } catch {
    return false;
  }
}

/**
 * Opens a proven, sealed channel to the companion among `urls`, tried in order. With `pair` (the
 * page asked for a new pairing) it pairs with the first program that answers the pairing as a
 * companion of this session, and keeps the new key once paired. Without it, it proves the kept key
 * and searches every url for the companion that proves it; a page without a key is refused with
 * `unpaired` before anything is sent, and one whose companion proves itself nowhere with
 * `unproven-companion`, its key kept. Resolves to a started SealedChannel; rejects with a
 * HandshakeError, or resolves to null when nothing answered at all.
 */
export async function secureConnect({ urls, Socket, origin, timeout, consentTimeout = 65000, keyStore, onPairing, pair: pairAsked = false }) {
  const kept = pairAsked ? null : await keyStore.get();
  if (!pairAsked && !kept) throw new HandshakeError('unpaired');
  const attempt = async (url, exchange) => {
    const socket = await openSocket(Socket, url, timeout);
    if (!socket) return null;
    // The companion answers within milliseconds; a machine under load may take seconds.
    const next = frameReader(socket, 3 * timeout);
    try {
      const channel = await exchange(socket, next);
      channel.start();
      return channel;
    } catch (error) {
      socket.onmessage = socket.onclose = null;
      socket.close();
      throw error;
    }
  };
  let passedOver = null;  // the first answer of a program that was not the page's companion
  for (const url of urls) {
    // Once a program has answered the pairing as a companion, what it answers next is final (the
    // page's user is not asked again at another port), but for `other-session`: a companion may
    // begin the exchange before Windows has named the peer's session.
    let answered = false;
    try {
      const channel = await attempt(url, async (socket, next) => {
        if (!pairAsked) return answerOf(prove(socket, next, { origin, pairing: kept }));
        const watched = async (limit) => {
          const data = await next(limit);
          answered ||= beginsPairing(data);
          return data;
        };
        const pairing = await answerOf(pair(socket, watched, { origin, onPairing, consentTimeout }));
        await keyStore.set(pairing);
        return answerOf(prove(socket, next, { origin, pairing }));
      });
      if (channel) return channel;
    } catch (error) {
      if (!(error instanceof HandshakeError)) throw error;
      // With a key, every port is searched whatever its program answered.
      if (pairAsked && error.code !== 'other-session' && (answered || !ELSEWHERE.has(error.code))) throw error;
      if (error.code !== 'other-session') passedOver ??= `${url}: ${error.code === 'unproven-companion' ? error.detail ?? 'no proof' : error.code}`;
    }
  }
  if (passedOver) throw new HandshakeError('unproven-companion', passedOver);
  return null;
}
