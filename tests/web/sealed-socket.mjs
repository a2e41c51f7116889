// The companion's handshake and sealed frames from Node (node:crypto), written from
// docs/bridge-protocol.md apart from the page client's own code, so that the two check each other;
// the pairing's key exchange is the page's own web/cpace.js, which its vectors test keeps honest.
import crypto from 'node:crypto';
import { EventEmitter } from 'node:events';
import { answer } from '../../web/cpace.js';

const NUL = Buffer.from([0]);
export const TEXT = 1;
export const BINARY = 2;

export const sha256 = (...parts) => crypto.createHash('sha256').update(Buffer.concat(parts.map(Buffer.from))).digest();
export const hmac = (key, ...parts) => crypto.createHmac('sha256', key).update(Buffer.concat(parts.map(Buffer.from))).digest();
export const hkdf = (secret, salt, info, length) => Buffer.from(crypto.hkdfSync('sha256', secret, salt, info, length));

// The proofs of both ends and the two frame keys of one connection.
export function proofSecrets(key, origin, keyId, pageNonce, companionNonce) {
  const hash = sha256('vantorplug proof 1', NUL, origin, NUL, keyId, NUL, pageNonce, companionNonce);
  return {
    companionProof: hmac(key, 'companion', hash),
    pageProof: hmac(key, 'page', hash),
    sendKey: hkdf(key, hash, 'vantorplug page to companion', 32),
    receiveKey: hkdf(key, hash, 'vantorplug companion to page', 32),
  };
}

const nonceOf = (counter) => {
  const nonce = Buffer.alloc(12);
  nonce.writeBigUInt64BE(BigInt(counter), 4);
  return nonce;
};

export function seal(key, counter, kind, payload) {
  const cipher = crypto.createCipheriv('aes-256-gcm', key, nonceOf(counter));
  const body = Buffer.concat([cipher.update(Buffer.concat([Buffer.from([kind]), Buffer.from(payload)])), cipher.final()]);
  return Buffer.concat([body, cipher.getAuthTag()]);
}

// { kind, payload } or null when the frame is not authentic.
export function unseal(key, counter, frame) {
  if (frame.length < 17) return null;
  try {
    const decipher = crypto.createDecipheriv('aes-256-gcm', key, nonceOf(counter));
    decipher.setAuthTag(frame.subarray(frame.length - 16));
    const plain = Buffer.concat([decipher.update(frame.subarray(0, frame.length - 16)), decipher.final()]);
    return { kind: plain[0], payload: plain.subarray(1) };
  } catch {
    return null;
  }
}

// The next text frames of a socket before the proof, in order: `next()` resolves to the parsed object.
export function handshakeReader(socket) {
  const frames = [];
  const waiters = [];
  let ended = null;
  const onMessage = (data, binary) => {
    const item = binary ? { binary: Buffer.from(data) } : JSON.parse(data.toString());
    if (waiters.length) waiters.shift().resolve(item); else frames.push(item);
  };
  const onClose = (code) => {
    ended = code;
    for (const waiter of waiters.splice(0)) waiter.reject(Object.assign(new Error(`closed with ${code} in the handshake`), { closeCode: code }));
  };
  socket.on('message', onMessage);
  socket.once('close', onClose);
  return {
    next() {
      if (frames.length) return Promise.resolve(frames.shift());
      if (ended !== null) return Promise.reject(Object.assign(new Error(`closed with ${ended} in the handshake`), { closeCode: ended }));
      return new Promise((resolve, reject) => waiters.push({ resolve, reject }));
    },
    stop() {
      socket.off('message', onMessage);
      socket.off('close', onClose);
      return frames;
    },
  };
}

export class HandshakeError extends Error {
  constructor(error) {
    super(`${error.code}: ${error.message}`);
    this.code = error.code;
  }
}

async function expect(reader, field) {
  const frame = await reader.next();
  if (frame.error) throw new HandshakeError(frame.error);
  if (!(field in frame)) throw new Error(`the handshake expected "${field}" and got ${JSON.stringify(frame).slice(0, 200)}`);
  return frame;
}

// Pairs on an open socket with the code `typeCode({ origin })` resolves to (the operator's, read
// from the companion; a pre-approved origin's comes with the companion's answer): resolves to
// { keyId, key, code } once the companion took it and proved that it knew it.
export async function pair(socket, reader, origin, { typeCode, answerWith } = {}) {
  socket.send(JSON.stringify({ hello: 1, pair: true }));
  const { pairing } = await expect(reader, 'pairing');
  const sid = Buffer.from(pairing.sid, 'base64');
  const companionShare = Buffer.from(pairing.share, 'base64');
  const code = pairing.code ?? await typeCode?.({ origin, sid: pairing.sid });
  if (!code) throw new Error(`the pairing with ${origin} needs a code and none was typed`);
  const mine = await answer({ code, origin, sid, companionShare });
  if (!mine) throw Object.assign(new Error('the companion\'s share agrees on nothing'), { code: 'unproven-companion' });
  socket.send(answerWith?.(mine) ?? JSON.stringify({ share: Buffer.from(mine.share).toString('base64'),
    confirm: Buffer.from(mine.confirm).toString('base64') }));
  const paired = await expect(reader, 'paired');
  const confirm = Buffer.from(String(paired.confirm ?? ''), 'base64');
  if (confirm.length !== 32 || !crypto.timingSafeEqual(confirm, Buffer.from(mine.companionConfirm))) {
    throw Object.assign(new Error('the companion did not confirm the code'), { code: 'unproven-companion' });
  }
  return { keyId: paired.paired, key: Buffer.from(mine.pairingKey), code };
}

// Proves both ends on an open socket; resolves to the frame keys once the companion sent its first sealed frame.
export async function prove(socket, reader, origin, { keyId, key }) {
  const pageNonce = crypto.randomBytes(32);
  socket.send(JSON.stringify({ hello: 1, key: keyId, nonce: pageNonce.toString('base64') }));
  const answer = await expect(reader, 'proof');
  const secrets = proofSecrets(key, origin, keyId, pageNonce, Buffer.from(answer.nonce, 'base64'));
  if (!crypto.timingSafeEqual(secrets.companionProof, Buffer.from(answer.proof, 'base64'))) {
    throw Object.assign(new Error('the companion did not prove the pairing key'), { code: 'unproven-companion' });
  }
  socket.send(JSON.stringify({ proof: secrets.pageProof.toString('base64') }));
  const ready = await reader.next();
  if (ready.error) throw new HandshakeError(ready.error);
  const opened = ready.binary && unseal(secrets.receiveKey, 0, ready.binary);
  if (!opened || JSON.parse(opened.payload.toString()).ready !== true) throw new Error('no sealed ready frame came');
  return { sendKey: secrets.sendKey, receiveKey: secrets.receiveKey, received: 1, sent: 0 };
}

// A proven connection with the interface of a ws socket that the tests use: send(data, { binary })
// seals, 'message' gives opened frames, and a frame that is not authentic ends the connection.
export class SealedSocket extends EventEmitter {
  constructor(socket, keys, pending = []) {
    super();
    this.ws = socket;
    this.keys = keys;
    socket.on('message', (data) => this.#received(Buffer.from(data)));
    socket.on('close', (code, reason) => this.emit('close', code, reason));
    socket.on('error', (error) => this.emit('error', error));
    for (const item of pending) if (item.binary) queueMicrotask(() => this.#received(item.binary));
  }

  get readyState() { return this.ws.readyState; }
  get _socket() { return this.ws._socket; }

  // The sealed bytes of the next frame, counted as sent (for tests that replay or alter them).
  sealNext(data, { binary = false } = {}) {
    return seal(this.keys.sendKey, this.keys.sent++, binary ? BINARY : TEXT, typeof data === 'string' ? Buffer.from(data) : data);
  }

  send(data, options = {}) {
    this.ws.send(this.sealNext(data, options), { binary: true });
  }

  close(...args) { this.ws.close(...args); }
  terminate() { this.ws.terminate(); }

  #received(frame) {
    const opened = unseal(this.keys.receiveKey, this.keys.received++, frame);
    if (!opened) {
      this.emit('forged', frame);
      this.ws.terminate();
      return;
    }
    this.emit('message', opened.kind === TEXT ? opened.payload.toString() : opened.payload, opened.kind === BINARY);
  }
}
