// The page's side of the pairing's key exchange, CPace over X25519 with SHA-512
// (docs/bridge-protocol.md, "Pairing"): WebCrypto does the scalar multiplications, SHA-512, HKDF
// and HMAC; the Elligator 2 map that makes the generator from the code is BigInt arithmetic here.

const subtle = () => globalThis.crypto.subtle;
const encoder = new TextEncoder();

export const PAGE_DATA = 'vantorplug page';
export const COMPANION_DATA = 'vantorplug companion';
const GENERATOR_DOMAIN = 'CPace255';
const SESSION_KEY_DOMAIN = 'CPace255_ISK';
const HASH_BLOCK_BYTES = 128;  // SHA-512's input block
const PKCS8_X25519_PREFIX = [0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x6e, 0x04, 0x22, 0x04, 0x20];

const bytesOf = (part) => (typeof part === 'string' ? encoder.encode(part) : new Uint8Array(part));

export function concat(...parts) {
  const arrays = parts.map(bytesOf);
  const out = new Uint8Array(arrays.reduce((sum, array) => sum + array.length, 0));
  let offset = 0;
  for (const array of arrays) {
    out.set(array, offset);
    offset += array.length;
  }
  return out;
}

function lengthPrefix(length) {
  const out = [];
  do {
    let low = length & 0x7f;
    length = Math.floor(length / 128);
    if (length) low |= 0x80;
    out.push(low);
  } while (length);
  return new Uint8Array(out);
}

/** lv_cat: each part with its length in front (LEB128). */
export function lengthValues(...parts) {
  return concat(...parts.flatMap((part) => [lengthPrefix(bytesOf(part).length), bytesOf(part)]));
}

const sha512 = async (data) => new Uint8Array(await subtle().digest('SHA-512', data));

// GF(2^255 - 19).
const P = 2n ** 255n - 19n;
const A = 486662n;
const mod = (a) => ((a % P) + P) % P;
function power(base, exponent) {
  let result = 1n;
  base = mod(base);
  while (exponent > 0n) {
    if (exponent & 1n) result = (result * base) % P;
    base = (base * base) % P;
    exponent >>= 1n;
  }
  return result;
}
const inverse = (a) => power(a, P - 2n);
const fromLittleEndian = (bytes) => bytes.reduceRight((sum, byte) => (sum << 8n) | BigInt(byte), 0n);
function toLittleEndian(number) {
  const out = new Uint8Array(32);
  for (let i = 0; i < 32; i++) {
    out[i] = Number(number & 0xffn);
    number >>= 8n;
  }
  return out;
}

// Elligator 2 onto Curve25519 (non-square Z = 2): v = -A / (1 + Z r^2), e = legendre(v^3 + A v^2 + v),
// u = e v - (1 - e) A / 2.
function elligator2(r) {
  const v = mod(-A * inverse(1n + 2n * r * r));
  const e = power(v * v * v + A * v * v + v, (P - 1n) / 2n);
  return mod(e * v - (1n - e) * A * inverse(2n));
}

/** The session's generator from the code (PRS), the origin (CI) and the companion's sid. */
export async function generator(code, origin, sid) {
  const used = 1 + lengthValues(code).length + lengthValues(GENERATOR_DOMAIN).length;
  const padding = new Uint8Array(Math.max(0, HASH_BLOCK_BYTES - used));
  const hashed = (await sha512(lengthValues(GENERATOR_DOMAIN, code, padding, origin, sid))).slice(0, 32);
  hashed[31] &= 0x7f;  // a field element of 255 bits
  const point = toLittleEndian(elligator2(mod(fromLittleEndian(hashed))));
  hashed.fill(0);
  return point;
}

/** A fresh X25519 private key (not extractable). */
export async function newScalar() {
  return (await subtle().generateKey({ name: 'X25519' }, false, ['deriveBits'])).privateKey;
}

/** A private key of the given scalar bytes (for known answers). */
export function importScalar(bytes) {
  return subtle().importKey('pkcs8', concat(PKCS8_X25519_PREFIX, bytes), { name: 'X25519' }, false, ['deriveBits']);
}

/**
 * X25519(scalar, point). Null when the result is all zeros (a point of low order: every party
 * could compute that without the code); WebCrypto refuses to give it.
 */
export async function multiply(privateKey, point) {
  const publicKey = await subtle().importKey('raw', bytesOf(point), { name: 'X25519' }, false, []);
  try {
    const bits = new Uint8Array(await subtle().deriveBits({ name: 'X25519', public: publicKey }, privateKey, 256));
    return bits.some((byte) => byte !== 0) ? bits : null;
  } catch (error) {
    if (error?.name === 'OperationError') return null;
    throw error;
  }
}

/** ISK = SHA-512(lv_cat("CPace255_ISK", sid, K) || lv_cat(Ya, ADa) || lv_cat(Yb, ADb)). */
export function sessionKey(sid, secretPoint, pageShare, pageData, companionShare, companionData) {
  return sha512(concat(lengthValues(SESSION_KEY_DOMAIN, sid, secretPoint), lengthValues(pageShare, pageData),
    lengthValues(companionShare, companionData)));
}

const hkdf = async (key, salt, info) =>
  new Uint8Array(await subtle().deriveBits({ name: 'HKDF', hash: 'SHA-256', salt, info: encoder.encode(info) }, key, 256));
async function hmac(keyBytes, data) {
  const key = await subtle().importKey('raw', keyBytes, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']);
  return new Uint8Array(await subtle().sign('HMAC', key, data));
}

/**
 * The page's answer to the companion's {sid, share} for the code its user typed: its share, its
 * confirmation, the confirmation the companion must send back, and the pairing key's bytes (to be
 * imported and wiped). Null when the companion's share agrees on nothing.
 */
export async function answer({ code, origin, sid, companionShare, scalar }) {
  const privateKey = scalar ?? await newScalar();
  const share = await multiply(privateKey, await generator(code, origin, sid));
  const point = share && await multiply(privateKey, companionShare);
  if (!point) return null;
  const isk = await sessionKey(sid, point, share, PAGE_DATA, companionShare, COMPANION_DATA);
  point.fill(0);
  const key = await subtle().importKey('raw', isk, 'HKDF', false, ['deriveBits']);
  isk.fill(0);
  const confirmPage = await hkdf(key, sid, 'vantorplug confirm page');
  const confirmCompanion = await hkdf(key, sid, 'vantorplug confirm companion');
  const result = {
    share,
    confirm: await hmac(confirmPage, concat(share, companionShare)),
    companionConfirm: await hmac(confirmCompanion, concat(companionShare, share)),
    pairingKey: await hkdf(key, sid, 'vantorplug pairing key'),
  };
  confirmPage.fill(0);
  confirmCompanion.fill(0);
  return result;
}

/** Compares without an early exit. */
export function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  let difference = 0;
  for (let i = 0; i < a.length; i++) difference |= a[i] ^ b[i];
  return difference === 0;
}
