// Text of a CSV file from its bytes. Spreadsheets save CSV either as UTF-8 (with or without a byte
// order mark) or, in French Excel's « CSV (séparateur : point-virgule) », as Windows-1252: the
// bytes decide, and no decoding ever leaves a replacement character behind.

export type EncodageCsv = "UTF-8" | "UTF-16LE" | "UTF-16BE" | "Windows-1252";

export interface TexteDecode {
  readonly texte: string;
  readonly encodage: EncodageCsv;
}

// Windows-1252 differs from Latin-1 only in 0x80–0x9F; its five unassigned bytes keep their
// C1 code point, as browsers decode them.
const CP1252_80_9F = [
  0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d,
  0x17d, 0x8f, 0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122, 0x161, 0x203a,
  0x153, 0x9d, 0x17e, 0x178,
];

/** Every byte is a character in Windows-1252: this decoding cannot fail. */
export function decoderWindows1252(octets: Uint8Array): string {
  const morceaux: string[] = [];
  const TAILLE = 8192;
  for (let debut = 0; debut < octets.length; debut += TAILLE) {
    const fin = Math.min(octets.length, debut + TAILLE);
    const codes = new Array<number>(fin - debut);
    for (let i = debut; i < fin; i += 1) {
      const o = octets[i]!;
      codes[i - debut] = o >= 0x80 && o <= 0x9f ? CP1252_80_9F[o - 0x80]! : o;
    }
    morceaux.push(String.fromCharCode(...codes));
  }
  return morceaux.join("");
}

/** The text of `octets` in `label`, or null when they are not valid in it. */
function decoderStrict(octets: Uint8Array, label: string): string | null {
  try {
    return new TextDecoder(label, { fatal: true, ignoreBOM: true }).decode(octets);
  } catch {
    return null;
  }
}

const commencePar = (octets: Uint8Array, ...debut: number[]): boolean =>
  debut.every((o, i) => octets[i] === o);

/**
 * UTF-16 when a UTF-16 byte order mark says so; else UTF-8 when the bytes are valid UTF-8; else
 * Windows-1252. The byte order mark stays at the head of the text, where the reader drops it.
 * A file marked UTF-16 whose content is not is an error (null), not a guess.
 */
export function decoderCsv(octets: Uint8Array): TexteDecode | null {
  if (commencePar(octets, 0xff, 0xfe) || commencePar(octets, 0xfe, 0xff)) {
    const encodage: EncodageCsv = octets[0] === 0xff ? "UTF-16LE" : "UTF-16BE";
    const texte = decoderStrict(octets, encodage.toLowerCase());
    return texte === null ? null : { texte, encodage };
  }
  const utf8 = decoderStrict(octets, "utf-8");
  if (utf8 !== null) return { texte: utf8, encodage: "UTF-8" };
  return { texte: decoderWindows1252(octets), encodage: "Windows-1252" };
}
