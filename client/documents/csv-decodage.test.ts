import { describe, expect, it } from "vitest";
import { decoderCsv, decoderWindows1252 } from "./csv-decodage";

const octets = (...liste: (number | string)[]): Uint8Array =>
  new Uint8Array(liste.flatMap((o) => (typeof o === "string" ? [...Buffer.from(o, "latin1")] : [o])));
const utf8 = (texte: string): Uint8Array => new Uint8Array(Buffer.from(texte, "utf8"));
const utf16le = (texte: string): Uint8Array => new Uint8Array([0xff, 0xfe, ...Buffer.from(texte, "utf16le")]);

describe("CSV file decoding", () => {
  it.each([
    [
      "UTF-8 with its mark",
      new Uint8Array([0xef, 0xbb, 0xbf, ...utf8("N° CPN;Mois 9 — Terme")]),
      "\uFEFFN° CPN;Mois 9 — Terme",
      "UTF-8",
    ],
    ["UTF-8 without mark", utf8("Maternité;Échographie"), "Maternité;Échographie", "UTF-8"],
    ["plain ASCII", utf8("a;b\r\nc;d"), "a;b\r\nc;d", "UTF-8"],
    // French Excel's « CSV (séparateur : point-virgule) »: é = E9, ° = B0, — = 97, – = 96, € = 80, œ = 9C.
    [
      "Windows-1252",
      octets("N", 0xb0, " CPN;Mois 9 ", 0x97, " Terme;Maternit", 0xe9),
      "N° CPN;Mois 9 — Terme;Maternité",
      "Windows-1252",
    ],
    [
      "Windows-1252 punctuation",
      octets(0x96, " ", 0x80, " ", 0x9c, "uf ", 0x92, 0x85),
      "– € œuf ’…",
      "Windows-1252",
    ],
    // An isolated continuation byte, a truncated sequence: not UTF-8, so every byte is a character.
    ["a lone high byte at the end", octets("caf", 0xe9), "café", "Windows-1252"],
    ["UTF-8 cut short", octets("x", 0xc3), "xÃ", "Windows-1252"],
    ["UTF-16LE with its mark", utf16le("N° CPN;Été"), "\uFEFFN° CPN;Été", "UTF-16LE"],
  ])("%s", (_cas, entree, texte, encodage) => {
    expect(decoderCsv(entree)).toEqual({ texte, encodage });
  });

  it("never leaves a replacement character from decoding; one written in the file stays", () => {
    for (let o = 0; o < 256; o += 1) {
      const r = decoderCsv(octets("a", o, "b"));
      expect(r?.texte).not.toContain("\uFFFD");
    }
    expect(decoderCsv(utf8("a\uFFFDb"))).toEqual({ texte: "a\uFFFDb", encodage: "UTF-8" });
  });

  it("maps each Windows-1252 byte as browsers do, the five unassigned ones to their C1 code", () => {
    const tous = decoderWindows1252(new Uint8Array(Array.from({ length: 256 }, (_, i) => i)));
    expect(tous).toHaveLength(256);
    expect([...tous.slice(0x80, 0xa0)].map((c) => c.codePointAt(0)!.toString(16))).toEqual(
      "20ac 81 201a 192 201e 2026 2020 2021 2c6 2030 160 2039 152 8d 17d 8f 90 2018 2019 201c 201d 2022 2013 2014 2dc 2122 161 203a 153 9d 17e 178".split(
        " ",
      ),
    );
    expect(tous.slice(0xa0)).toBe(
      Buffer.from(Array.from({ length: 96 }, (_, i) => 0xa0 + i)).toString("latin1"),
    );
  });

  it("refuses a file whose UTF-16 mark its content belies", () => {
    expect(decoderCsv(new Uint8Array([0xff, 0xfe, 0x00, 0xd8, 0x41, 0x00]))).toBeNull();
  });

  it("decodes a large file in pieces", () => {
    const gros = new Uint8Array(200_000).fill(0xe9);
    expect(decoderCsv(gros)?.texte).toBe("é".repeat(200_000));
  });
});
