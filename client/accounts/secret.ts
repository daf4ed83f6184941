import { ITERATIONS_HASH, OCTETS_HASH, OCTETS_SEL } from "./compte";

const enHex = (octets: Uint8Array): string =>
  Array.from(octets, (o) => o.toString(16).padStart(2, "0")).join("");

function depuisHex(hex: string): Uint8Array {
  if (hex.length % 2 !== 0 || !/^[0-9a-fA-F]*$/.test(hex)) throw new Error("Sel de compte illisible.");
  const octets = new Uint8Array(hex.length / 2);
  for (let i = 0; i < octets.length; i++) octets[i] = parseInt(hex.slice(i * 2, i * 2 + 2), 16);
  return octets;
}

/** `octets` random bytes from the platform's cryptographic generator, as lowercase hex. */
export function genererSelHex(octets = OCTETS_SEL): string {
  return enHex(crypto.getRandomValues(new Uint8Array(octets)));
}

/** PBKDF2-HMAC-SHA-256 of the UTF-8 bytes of `secret`, as lowercase hex. */
export async function pbkdf2Hex(
  secret: string,
  sel: Uint8Array,
  iterations: number,
  octets: number,
): Promise<string> {
  const cle = await crypto.subtle.importKey("raw", new TextEncoder().encode(secret), "PBKDF2", false, [
    "deriveBits",
  ]);
  const bits = await crypto.subtle.deriveBits(
    { name: "PBKDF2", hash: "SHA-256", salt: sel as Uint8Array<ArrayBuffer>, iterations },
    cle,
    octets * 8,
  );
  return enHex(new Uint8Array(bits));
}

/**
 * The credential hash of a PIN or password: taken exactly as typed (no trimming, case folding or
 * normalisation), salted with the account's `sel_hex`, 600 000 iterations, 64 hex digits.
 */
export async function hacherSecret(secret: string, selHex: string): Promise<string> {
  return pbkdf2Hex(secret, depuisHex(selHex), ITERATIONS_HASH, OCTETS_HASH);
}
