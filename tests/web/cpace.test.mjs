// The page's key exchange (web/cpace.js) against the published CPace-X25519-SHA512 vectors, and a
// program acting as a page that tries to choose the code from what the companion sends first.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { answer, COMPANION_DATA, concat, generator, importScalar, lengthValues, multiply, newScalar, PAGE_DATA, sessionKey } from '../../web/cpace.js';

const hex = (bytes) => Buffer.from(bytes).toString('hex');
const bytes = (text) => new Uint8Array(Buffer.from(text, 'hex'));

test('the generator, both shares, the agreed point and the session key are the published ones', async () => {
  const sid = bytes('7e4b4791d6a8ef019b936c79fb7f2c57');
  const channel = '\x0bA_initiator\x0bB_responder';
  const g = await generator('Password', channel, sid);
  assert.equal(hex(g), 'd04bf6d41f6a289632a2e929fa29bebd51092512a7829fdde7d314b62f05a73f');
  const ya = await importScalar(bytes('21b4f4bd9e64ed355c3eb676a28ebedaf6d8f17bdc365995b319097153044080'));
  const yb = await importScalar(bytes('848b0779ff415f0af4ea14df9dd1d3c29ac41d836c7808896c4eba19c51ac40a'));
  const pageShare = await multiply(ya, g);
  const companionShare = await multiply(yb, g);
  assert.equal(hex(pageShare), '1d13c89278cdadd826f6d8d7f887701430f8380ddc17611cdd6dc989ce0c9f32');
  assert.equal(hex(companionShare), '248cccf6d5cdc3646f0ad593f9e6cef4e69d4945f8372e623512ecea32185623');
  const point = await multiply(ya, companionShare);
  assert.equal(hex(point), '5b067effbdc0b2a0e1d907b21ebb25cfedb96a852179a847c37e43ee71322c6b');
  assert.equal(hex(await multiply(yb, pageShare)), hex(point));
  assert.equal(hex(await sessionKey(sid, point, pageShare, 'ADa', companionShare, 'ADb')),
    '6e19b875f7a561d6b3ca3dbb9ef42ac55de3e717881018204b8922b4d5e53bb2' +
    'aa82c300bea7b65d2b671da71922ddf6472301b79bc270adfa8bf413285f2263');
  assert.equal(hex(lengthValues('1234', '5', '', '678')), '043132333401350003363738');
  assert.equal(hex(lengthValues(new Uint8Array(200)).subarray(0, 4)), 'c8010000', 'a length of two bytes');
});

test('a companion share of low order agrees on nothing', async () => {
  const scalar = await importScalar(bytes('af46e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449aff'));
  for (const point of ['0000000000000000000000000000000000000000000000000000000000000000',
    '0100000000000000000000000000000000000000000000000000000000000000',
    'ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f',
    'e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800',
    '5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157',
    'edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f',
    'eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f']) {
    assert.equal(await multiply(scalar, bytes(point)), null, point);
    assert.equal(await answer({ code: '123456', origin: 'https://a.example', sid: new Uint8Array(16), companionShare: bytes(point) }), null);
  }
  assert.equal(hex(await multiply(scalar, bytes('daffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff'))),
    'd8e2c776bbacd510d09fd9278b7edcd25fc5ae9adfba3b6e040e8d3b71b21806');
});

// The companion's side as it makes its first message: a code from the random generator, then
// the share of that code's generator (what front/SecureChannel does).
async function companionOffer(origin) {
  const draw = new Uint32Array(1);
  do globalThis.crypto.getRandomValues(draw); while (draw[0] >= 4294000000);
  const code = String(draw[0] % 1000000).padStart(6, '0');
  const sid = globalThis.crypto.getRandomValues(new Uint8Array(16));
  const scalar = await newScalar();
  return { code, sid, scalar, share: await multiply(scalar, await generator(code, origin, sid)) };
}

// Whether the companion would take the page's answer: K from its scalar and the page's share, the
// session key, and the page's confirmation for the companion's own code.
async function companionTakes(offer, page) {
  const point = await multiply(offer.scalar, page.share);
  if (!point) return false;
  const isk = await sessionKey(offer.sid, point, page.share, PAGE_DATA, offer.share, COMPANION_DATA);
  const key = await crypto.subtle.importKey('raw', isk, 'HKDF', false, ['deriveBits']);
  const confirmKey = await crypto.subtle.deriveBits({ name: 'HKDF', hash: 'SHA-256', salt: offer.sid,
    info: new TextEncoder().encode('vantorplug confirm page') }, key, 256);
  const hmacKey = await crypto.subtle.importKey('raw', confirmKey, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']);
  const expected = new Uint8Array(await crypto.subtle.sign('HMAC', hmacKey, concat(page.share, offer.share)));
  return hex(expected) === hex(page.confirm);
}

test('a program acting as a page cannot choose the code from the companion\'s share: 10,000 attempts', async () => {
  const origin = 'https://nvr.example.com';
  const attempts = 10000;
  let kept = 0;     // attempts whose share says, by the grinder's rule, that the code is one it likes
  let shown = 0;    // of those, how many the companion's code then was one it likes
  let paired = 0;   // guesses the companion took
  for (let i = 0; i < attempts; i++) {
    const offer = await companionOffer(origin);
    // The grinder's rule: keep the attempt when the share's first byte is below 26 (about 1 in 10),
    // and guess a code of the liked set (the first digit 7) named by the share's bytes.
    if (offer.share[0] >= 26) continue;
    kept++;
    shown += offer.code[0] === '7';
    const guess = `7${String(((offer.share[1] << 16) | (offer.share[2] << 8) | offer.share[3]) % 100000).padStart(5, '0')}`;
    const page = await answer({ code: guess, origin, sid: offer.sid, companionShare: offer.share });
    if (await companionTakes(offer, page)) paired++;
  }
  console.log(`# ${kept} of ${attempts} attempts kept by the grinder; the liked first digit came ${shown} times; ${paired} guesses paired`);
  // Kept ~1,000: the liked digit comes 1 in 10 as without the rule (~100, 8 standard deviations
  // either side), and a guess pairs 1 in 10^6 (two in ~1,000 would be a chance of 5 in 10^7).
  assert.ok(kept > 700 && kept < 1350, `kept ${kept}`);
  assert.ok(Math.abs(shown - kept / 10) < 8 * 9.5, `the liked digit ${shown} times in ${kept}`);
  assert.ok(paired <= 1, `${paired} guesses paired`);
  // The right code, by contrast, always pairs.
  const offer = await companionOffer(origin);
  assert.ok(await companionTakes(offer, await answer({ code: offer.code, origin, sid: offer.sid, companionShare: offer.share })));
});
