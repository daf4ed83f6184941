import { IDENTITE } from "../lib/identite";

const TRANCHE = 32768;

/** Standard padded Base64 of bytes, converted in slices to stay within the argument limits of fromCharCode. */
export function base64DepuisOctets(octets: Uint8Array): string {
  let binaire = "";
  for (let debut = 0; debut < octets.length; debut += TRANCHE) {
    binaire += String.fromCharCode(...octets.subarray(debut, debut + TRANCHE));
  }
  return btoa(binaire);
}

export function base64DepuisTexte(texte: string): string {
  return base64DepuisOctets(new TextEncoder().encode(texte));
}

export function octetsDepuisBase64(base64: string): Uint8Array {
  const binaire = atob(base64.replace(/\s+/g, ""));
  const octets = new Uint8Array(binaire.length);
  for (let i = 0; i < binaire.length; i += 1) octets[i] = binaire.charCodeAt(i);
  return octets;
}

/** Folder name under Documents: the display name without accents or characters a path could misread. */
export function nomDossierApp(nom: string = IDENTITE.nom): string {
  const propre = nom
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^A-Za-z0-9 _-]/g, "")
    .trim();
  return propre || "MAVEKO";
}

export const DOSSIER_APP = nomDossierApp();
