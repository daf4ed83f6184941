// QR Code Model 2 encoder on narrow, fixed choices: versions 1 to 8, level L, byte mode, mask 000.
// Pure: no DOM, no I/O, so the same module serves the screen, the tests and any other caller.

export interface VersionQr {
  readonly version: number;
  readonly taille: number;
  readonly donnees: number;
  readonly ecParBloc: number;
  readonly blocs: number;
  readonly alignements: readonly number[];
}

/** Level L only. */
export const VERSIONS: readonly VersionQr[] = [
  { version: 1, taille: 21, donnees: 19, ecParBloc: 7, blocs: 1, alignements: [] },
  { version: 2, taille: 25, donnees: 34, ecParBloc: 10, blocs: 1, alignements: [6, 18] },
  { version: 3, taille: 29, donnees: 55, ecParBloc: 15, blocs: 1, alignements: [6, 22] },
  { version: 4, taille: 33, donnees: 80, ecParBloc: 20, blocs: 1, alignements: [6, 26] },
  { version: 5, taille: 37, donnees: 108, ecParBloc: 26, blocs: 1, alignements: [6, 30] },
  { version: 6, taille: 41, donnees: 136, ecParBloc: 18, blocs: 2, alignements: [6, 34] },
  { version: 7, taille: 45, donnees: 156, ecParBloc: 20, blocs: 2, alignements: [6, 22, 38] },
  { version: 8, taille: 49, donnees: 194, ecParBloc: 24, blocs: 2, alignements: [6, 24, 42] },
];

const VERSION_MAX = VERSIONS[VERSIONS.length - 1] as VersionQr;

/** Level L, mask 000, BCH bits and the format XOR mask included. */
export const FORMAT_L_MASQUE_0 = 0x77c4;
/** Version information words (18 bits), versions 7 and 8 only. */
export const INFOS_VERSION: Readonly<Record<number, number>> = { 7: 0x07c94, 8: 0x085bc };
const PAD = [0xec, 0x11] as const;

// GF(256) on x^8 + x^4 + x^3 + x^2 + 1, generator 2; built once at load.
const EXP = new Uint8Array(512);
const LOG = new Uint8Array(256);
{
  let x = 1;
  for (let i = 0; i < 255; i++) {
    EXP[i] = x;
    LOG[x] = i;
    x <<= 1;
    if (x >= 256) x ^= 0x11d;
  }
  for (let i = 255; i < 512; i++) EXP[i] = EXP[i - 255] as number;
}

export function multiplierGf(a: number, b: number): number {
  if (a === 0 || b === 0) return 0;
  return EXP[(LOG[a] as number) + (LOG[b] as number)] as number;
}

/** Coefficients of the product of (x − 2^i), i from 0 to n − 1, highest degree first. */
export function polynomeGenerateur(n: number): number[] {
  let p = [1];
  for (let i = 0; i < n; i++) {
    const suivant = new Array<number>(p.length + 1).fill(0);
    const racine = EXP[i] as number;
    for (let j = 0; j < p.length; j++) {
      suivant[j] = (suivant[j] as number) ^ (p[j] as number);
      suivant[j + 1] = (suivant[j + 1] as number) ^ multiplierGf(p[j] as number, racine);
    }
    p = suivant;
  }
  return p;
}

/** The `n` error-correction codewords of one data block. */
export function correctionErreurs(bloc: readonly number[], n: number): number[] {
  const gen = polynomeGenerateur(n);
  const reste = [...bloc, ...new Array<number>(n).fill(0)];
  for (let i = 0; i < bloc.length; i++) {
    const facteur = reste[i] as number;
    if (facteur === 0) continue;
    for (let j = 0; j < gen.length; j++) {
      reste[i + j] = (reste[i + j] as number) ^ multiplierGf(gen[j] as number, facteur);
    }
  }
  return reste.slice(bloc.length);
}

/** The smallest version whose data codewords hold the bytes plus the 2-byte header; else 8. */
export function choisirVersion(nombreOctets: number): VersionQr {
  return VERSIONS.find((v) => v.donnees >= nombreOctets + 2) ?? VERSION_MAX;
}

/** Byte-mode data codewords: mode, count, bytes, terminator, bit padding, pad codewords. */
export function codewordsDonnees(octets: Uint8Array, version: VersionQr): number[] {
  const capaciteBits = version.donnees * 8;
  const bits: number[] = [];
  const ajouter = (valeur: number, longueur: number) => {
    for (let i = longueur - 1; i >= 0; i--) bits.push((valeur >>> i) & 1);
  };
  ajouter(0b0100, 4);
  ajouter(octets.length, 8);
  for (const o of octets) ajouter(o, 8);
  for (let i = 0; i < 4 && bits.length < capaciteBits; i++) bits.push(0);
  while (bits.length % 8 !== 0) bits.push(0);
  const mots: number[] = [];
  for (let i = 0; i < bits.length; i += 8) {
    let mot = 0;
    for (let j = 0; j < 8; j++) mot = (mot << 1) | (bits[i + j] as number);
    mots.push(mot);
  }
  for (let i = 0; mots.length < version.donnees; i++) mots.push(PAD[i % 2] as number);
  return mots;
}

/** Data then EC codewords, each taken column-wise across the blocks. */
export function entrelacer(donnees: readonly number[], version: VersionQr): number[] {
  const longueur = version.donnees / version.blocs;
  const blocs: number[][] = [];
  for (let b = 0; b < version.blocs; b++) blocs.push(donnees.slice(b * longueur, (b + 1) * longueur));
  const corrections = blocs.map((bloc) => correctionErreurs(bloc, version.ecParBloc));
  const sortie: number[] = [];
  for (let i = 0; i < longueur; i++) for (const bloc of blocs) sortie.push(bloc[i] as number);
  for (let i = 0; i < version.ecParBloc; i++) for (const ec of corrections) sortie.push(ec[i] as number);
  return sortie;
}

export interface MatriceQr {
  readonly version: number;
  readonly taille: number;
  /** Row-major, true for dark. */
  readonly modules: readonly (readonly boolean[])[];
  /** How many text bytes the code carries (the text's first 192 bytes at most). */
  readonly octetsEncodes: number;
}

/** The module matrix of `texte` (its UTF-8 bytes, cut to what version 8 holds). */
export function encoderQr(texte: string): MatriceQr {
  const tous = new TextEncoder().encode(texte);
  const version = choisirVersion(tous.length);
  const octets = tous.slice(0, version.donnees - 2);
  const flux = entrelacer(codewordsDonnees(octets, version), version);
  const n = version.taille;
  const sombre: boolean[][] = Array.from({ length: n }, () => new Array<boolean>(n).fill(false));
  const fonction: boolean[][] = Array.from({ length: n }, () => new Array<boolean>(n).fill(false));
  const poser = (r: number, c: number, valeur: boolean) => {
    (sombre[r] as boolean[])[c] = valeur;
    (fonction[r] as boolean[])[c] = true;
  };

  // Finders with their separators, clipped to the matrix.
  for (const [r0, c0] of [
    [0, 0],
    [0, n - 7],
    [n - 7, 0],
  ] as const) {
    for (let i = -1; i <= 7; i++) {
      for (let j = -1; j <= 7; j++) {
        const r = r0 + i;
        const c = c0 + j;
        if (r < 0 || r >= n || c < 0 || c >= n) continue;
        const dedans = i >= 0 && i <= 6 && j >= 0 && j <= 6;
        const anneau = i === 0 || i === 6 || j === 0 || j === 6;
        const centre = i >= 2 && i <= 4 && j >= 2 && j <= 4;
        poser(r, c, dedans && (anneau || centre));
      }
    }
  }
  // Timing.
  for (let i = 8; i <= n - 9; i++) {
    poser(6, i, i % 2 === 0);
    poser(i, 6, i % 2 === 0);
  }
  // Alignment, except where a finder lies.
  for (const r of version.alignements) {
    for (const c of version.alignements) {
      if ((r === 6 && c === 6) || (r === 6 && c === n - 7) || (r === n - 7 && c === 6)) continue;
      for (let i = -2; i <= 2; i++) {
        for (let j = -2; j <= 2; j++) poser(r + i, c + j, Math.max(Math.abs(i), Math.abs(j)) !== 1);
      }
    }
  }
  poser(n - 8, 8, true);
  // Format areas, reserved now and written after the data.
  for (let i = 0; i <= 8; i++) {
    if (i !== 6) {
      poser(8, i, false);
      poser(i, 8, false);
    }
  }
  for (let i = n - 8; i < n; i++) {
    poser(8, i, false);
    poser(i, 8, false);
  }
  poser(n - 8, 8, true);
  const infoVersion = INFOS_VERSION[version.version];
  if (infoVersion !== undefined) {
    for (let i = 0; i < 18; i++) {
      const bit = ((infoVersion >>> i) & 1) === 1;
      const a = Math.floor(i / 3);
      const b = n - 11 + (i % 3);
      poser(a, b, bit);
      poser(b, a, bit);
    }
  }

  // Zigzag placement with mask 000.
  let indiceBit = 0;
  const totalBits = flux.length * 8;
  let montee = true;
  for (let droite = n - 1; droite >= 1; droite -= 2) {
    if (droite === 6) droite = 5;
    for (let k = 0; k < n; k++) {
      const r = montee ? n - 1 - k : k;
      for (const c of [droite, droite - 1]) {
        if ((fonction[r] as boolean[])[c]) continue;
        let bit = false;
        if (indiceBit < totalBits) {
          bit = (((flux[indiceBit >>> 3] as number) >>> (7 - (indiceBit & 7))) & 1) === 1;
        }
        indiceBit++;
        (sombre[r] as boolean[])[c] = (r + c) % 2 === 0 ? !bit : bit;
      }
    }
    montee = !montee;
  }

  // Format information, not masked.
  const f = (i: number) => ((FORMAT_L_MASQUE_0 >>> i) & 1) === 1;
  for (let i = 0; i <= 5; i++) poser(i, 8, f(i));
  poser(7, 8, f(6));
  poser(8, 8, f(7));
  poser(8, 7, f(8));
  for (let i = 9; i <= 14; i++) poser(8, 14 - i, f(i));
  for (let i = 0; i <= 7; i++) poser(8, n - 1 - i, f(i));
  for (let i = 8; i <= 14; i++) poser(n - 15 + i, 8, f(i));
  poser(n - 8, 8, true);

  return { version: version.version, taille: n, modules: sombre, octetsEncodes: octets.length };
}

/** Quiet zone on each side, in modules. */
export const ZONE_CALME = 4;

/** The SVG text of a matrix at `taillePx` pixels: a white square and one path of dark modules. */
export function svgQr(matrice: MatriceQr, taillePx: number): string {
  const cote = matrice.taille + 2 * ZONE_CALME;
  let chemin = "";
  matrice.modules.forEach((ligne, r) =>
    ligne.forEach((sombre, c) => {
      if (sombre) chemin += `M${c + ZONE_CALME},${r + ZONE_CALME}h1v1h-1z`;
    }),
  );
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${taillePx}" height="${taillePx}" viewBox="0 0 ${cote} ${cote}">` +
    `<rect width="100%" height="100%" fill="#FFFFFF"/><path fill="#111318" d="${chemin}"/></svg>`
  );
}

/** A data URL of the SVG image of the QR code of `texte`. Any text gives an image. */
export function genererQrCodeSvg(texte: string, taillePx = 220): string {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svgQr(encoderQr(texte), taillePx))}`;
}
