import { sha256 } from "@noble/hashes/sha2.js";
import { bytesToHex, utf8ToBytes } from "@noble/hashes/utils.js";

/** Lower-case hexadecimal SHA-256 of the UTF-8 bytes of a text, through Web Crypto. */
export async function sha256Hex(texte: string): Promise<string> {
  const octets = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(texte));
  return bytesToHex(new Uint8Array(octets));
}

/**
 * The same digest computed synchronously. Inside a database transaction, awaiting Web Crypto
 * lets the transaction commit early, so the journal chain is hashed with this one there.
 */
export function sha256HexSync(texte: string): string {
  return bytesToHex(sha256(utf8ToBytes(texte)));
}
