// The client's side of the companion's trust (docs/bridge-protocol.md, "Pairing, proof and
// sealed frames"), with the browser's WebCrypto: pairing by an X25519 agreement and the
// operator's consent, the proof of both ends on every connection, and the sealed frames after it.
// The pairing key never leaves WebCrypto: it is kept as two non-extractable CryptoKeys (HMAC for
// the proofs, HKDF for the frame keys) in the origin's IndexedDB.

const subtle = () => globalThis.crypto.subtle;
const TEXT = 1;
const BINARY = 2;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

/** Sentences for the codes of the handshake, for the page developer and the operator. */
export const EXPLANATIONS = {
  'unproven-companion': 'the program on this port is not the paired companion: nothing was sent to it. ' +
    'Check which program listens on 127.0.0.1 at the companion\'s ports (47800-47815).',
  unpaired: 'this page is not paired with the companion (or its pairing was removed with --unpair): ' +
    'connect again, and the operator is asked to allow it.',
  'unproven-page': 'the page could not prove its pairing key; clear this site\'s stored data and connect again to pair anew.',
  'other-session': 'the companion on this port belongs to another Windows session.',
  'pairing-denied': 'the operator did not allow this page to use the video plug-in; ask the operator and connect again.',
  'pairing-timeout': 'nobody answered the pairing request on the companion\'s desktop in time (60 s): connect again ' +
    'while the operator is there, or have it answered with vantorhost --approve CODE.',
  'proof-timeout': 'the handshake with the companion was not finished within 10 s; the machine may be overloaded: connect again.',
  busy: 'two pairing requests of this origin already wait for the operator, the most one origin may have; connect again once one is answered.',
  'pairing-locked': 'this origin had too many wrong codes, or pairing requests denied or left unanswered, in the last 10 minutes: ' +
    'it may ask again once the wait the companion names is over.',
  'pairing-failed': 'the companion could not keep the pairing; see its log.',
  'path-refused': 'the companion takes file and folder paths only inside the folders the operator allows ' +
    '(--allow-folder DIR, or HKLM\\Software\\vantorplug\\AllowedFolders; by default the user\'s Videos\\vantorplug), ' +
    'never network (UNC) or device paths, .. segments or device names.',
  malformed: 'the companion did not understand the handshake; the client and the companion may be of different releases.',
};

export class HandshakeError extends Error {
  constructor(code, detail) {
    super(`${EXPLANATIONS[code] ?? 'the handshake failed'}${detail ? ` (${detail})` : ''}`);
    this.code = code;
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

async function hkdfBits(key, salt, info, bits) {
  return new Uint8Array(await subtle().deriveBits({ name: 'HKDF', hash: 'SHA-256', salt, info: encoder.encode(info) }, key, bits));
}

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

async function expectFrame(next, field, limit) {
  const data = await next(limit);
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

/** Pairs on an open socket; resolves to the pairing to store once the operator allowed it. */
export async function pair(socket, next, { origin, onPairing, consentTimeout }) {
  const mine = await subtle().generateKey({ name: 'X25519' }, false, ['deriveBits']);
  const minePublic = new Uint8Array(await subtle().exportKey('raw', mine.publicKey));
  socket.send(JSON.stringify({ hello: 1, pair: base64(await sha256(minePublic)) }));
  const theirs = unbase64((await expectFrame(next, 'pairing')).pairing);
  socket.send(JSON.stringify({ reveal: base64(minePublic) }));
  const theirKey = await subtle().importKey('raw', theirs, { name: 'X25519' }, false, []);
  const shared = await subtle().deriveBits({ name: 'X25519', public: theirKey }, mine.privateKey, 256);
  const secret = await subtle().importKey('raw', shared, 'HKDF', false, ['deriveBits']);
  const salt = await sha256('vantorplug pairing 1', NUL, origin, NUL, minePublic, theirs);
  const codeBytes = await hkdfBits(secret, salt, 'vantorplug pairing code', 32);
  const code = String(new DataView(codeBytes.buffer).getUint32(0) % 1000000).padStart(6, '0');
  onPairing?.({ origin, code });
  const raw = await hkdfBits(secret, salt, 'vantorplug pairing key', 256);
  const { paired } = await expectFrame(next, 'paired', consentTimeout);
  const pairing = {
    keyId: String(paired),
    hmac: await subtle().importKey('raw', raw, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']),
    hkdf: await subtle().importKey('raw', raw, 'HKDF', false, ['deriveBits', 'deriveKey']),
  };
  raw.fill(0);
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

/**
 * Finds the companion that proves this page's pairing key among `urls`, in order, or pairs with
 * the first one that does not belong to another session when the page has no pairing yet (or its
 * companion no longer knows it). Resolves to a started SealedChannel; rejects with a HandshakeError,
 * or with null when nothing answered at all.
 */
export async function secureConnect({ urls, Socket, origin, timeout, consentTimeout = 65000, keyStore, onPairing }) {
  let pairing = await keyStore.get();
  let unpairedAt = null;
  let refusal = null;
  const attempt = async (url, pairFirst) => {
    const socket = await openSocket(Socket, url, timeout);
    if (!socket) return null;
    // The companion answers within milliseconds; a machine under load may take seconds.
    const next = frameReader(socket, 3 * timeout);
    try {
      if (pairFirst) {
        pairing = await pair(socket, next, { origin, onPairing, consentTimeout });
        await keyStore.set(pairing);
      }
      const channel = await prove(socket, next, { origin, pairing });
      channel.start();
      return channel;
    } catch (error) {
      socket.onmessage = socket.onclose = null;
      socket.close();
      throw error;
    }
  };
  for (const url of urls) {
    try {
      const channel = await attempt(url, !pairing);
      if (channel) return channel;
    } catch (error) {
      if (!(error instanceof HandshakeError)) throw error;
      if (error.code === 'other-session') continue;
      // Without a pairing, a port whose program does not answer as a companion is passed over as
      // one that refused: a companion that refuses may close before its answer is read (the bytes
      // it did not read make the close a reset), and the page's own companion may be the next one.
      if (!pairing && error.code === 'unproven-companion') {
        refusal ??= error;
        continue;
      }
      if (!pairing || ['pairing-denied', 'pairing-timeout', 'busy', 'pairing-failed'].includes(error.code)) throw error;
      if (error.code === 'unpaired') unpairedAt ??= url;
      refusal ??= error;
    }
  }
  if (unpairedAt) {
    await keyStore.delete();
    pairing = null;
    const channel = await attempt(unpairedAt, true);
    if (channel) return channel;
  }
  if (refusal) throw new HandshakeError('unproven-companion', refusal.code === 'unproven-companion' ? undefined : refusal.code);
  return null;
}
