// Thin wrappers over Web Crypto: PBKDF2-HMAC-SHA-256 key derivation and AES-256-GCM.
import {
  ITERATIONS_SAUVEGARDE,
  MESSAGE_PHRASE_COURTE_CHIFFREMENT,
  OCTETS_IV,
  OCTETS_SEL,
  construireEnveloppe,
  lireEnveloppe,
  phraseAcceptable,
  type ContenuSauvegarde,
  type EnveloppeSauvegarde,
} from "./sauvegarde";

/** The pass phrase exactly as typed: no trimming, no Unicode normalisation. */
async function deriverCle(
  phrase: string,
  sel: Uint8Array<ArrayBuffer>,
  iterations: number,
  usage: KeyUsage,
): Promise<CryptoKey> {
  const materiau = await crypto.subtle.importKey("raw", new TextEncoder().encode(phrase), "PBKDF2", false, [
    "deriveKey",
  ]);
  return crypto.subtle.deriveKey(
    { name: "PBKDF2", hash: "SHA-256", salt: sel, iterations },
    materiau,
    { name: "AES-GCM", length: 256 },
    false,
    [usage],
  );
}

/** Encrypts the compact JSON of the content under a fresh salt and IV. */
export async function chiffrerSauvegarde(
  contenu: ContenuSauvegarde,
  phrase: string,
  iterations: number = ITERATIONS_SAUVEGARDE,
): Promise<EnveloppeSauvegarde> {
  if (!phraseAcceptable(phrase)) throw new Error(MESSAGE_PHRASE_COURTE_CHIFFREMENT);
  const sel = crypto.getRandomValues(new Uint8Array(OCTETS_SEL));
  const iv = crypto.getRandomValues(new Uint8Array(OCTETS_IV));
  const cle = await deriverCle(phrase, sel, iterations, "encrypt");
  const clair = new TextEncoder().encode(JSON.stringify(contenu));
  const chiffre = await crypto.subtle.encrypt({ name: "AES-GCM", iv, tagLength: 128 }, cle, clair);
  return construireEnveloppe(sel, iv, new Uint8Array(chiffre), iterations);
}

/** Decrypts and parses; rejects a wrong phrase or any altered byte (tag mismatch) and non-JSON text. */
export async function dechiffrerSauvegarde(enveloppe: unknown, phrase: string): Promise<unknown> {
  const e = lireEnveloppe(enveloppe);
  const cle = await deriverCle(phrase, e.sel, e.iterations, "decrypt");
  const clair = await crypto.subtle.decrypt({ name: "AES-GCM", iv: e.iv, tagLength: 128 }, cle, e.donnees);
  return JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(clair)) as unknown;
}
