/// <reference types="node" />
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import {
  FORMAT_L_MASQUE_0,
  choisirVersion,
  codewordsDonnees,
  correctionErreurs,
  encoderQr,
  genererQrCodeSvg,
  multiplierGf,
  polynomeGenerateur,
  svgQr,
  type MatriceQr,
} from "./qr";

const dossier = mkdtempSync(join(tmpdir(), "maveko-qr-"));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

/** Renders the data URL through librsvg and reads it back with zbar, as raw bytes. */
function decoder(texte: string, nom: string): Buffer {
  const url = genererQrCodeSvg(texte, 400);
  const prefixe = "data:image/svg+xml;charset=utf-8,";
  expect(url.startsWith(prefixe)).toBe(true);
  const svg = join(dossier, `${nom}.svg`);
  const png = join(dossier, `${nom}.png`);
  writeFileSync(svg, decodeURIComponent(url.slice(prefixe.length)));
  execFileSync("rsvg-convert", ["-w", "400", "-h", "400", "-o", png, svg], { stdio: "ignore" });
  // Binary output: the symbol's bytes exactly, with no charset guess and no final line feed.
  return execFileSync("zbarimg", ["--quiet", "--raw", "-Sbinary", png], {
    stdio: ["ignore", "pipe", "ignore"],
  });
}

const octets = (n: number) => "x".repeat(n);
const lienInvitation = "http://192.168.1.10:47820/rejoindre-equipe?invite=004217";

describe("version choice", () => {
  it.each([
    ["empty", "", 1, 21],
    ["17 bytes", octets(17), 1, 21],
    ["18 bytes", octets(18), 2, 25],
    ["78 bytes", octets(78), 4, 33],
    ["79 bytes", octets(79), 5, 37],
    ["134 bytes", octets(134), 6, 41],
    ["154 bytes", octets(154), 7, 45],
    ["155 bytes", octets(155), 8, 49],
    ["200 bytes", octets(200), 8, 49],
    ["nine é (18 bytes)", "é".repeat(9), 2, 25],
    ["join link", lienInvitation, 4, 33],
  ])("%s gives version %i, %i modules", (_cas, texte, version, taille) => {
    const m = encoderQr(texte);
    expect([m.version, m.taille, m.modules.length, m.modules[0]?.length]).toEqual([
      version,
      taille,
      taille,
      taille,
    ]);
  });

  it("keeps the first 192 bytes of a longer text and counts é as two bytes", () => {
    expect(encoderQr(octets(200)).octetsEncodes).toBe(192);
    expect(encoderQr("é").octetsEncodes).toBe(2);
    expect(choisirVersion(192).version).toBe(8);
    expect(new TextEncoder().encode(lienInvitation).length).toBe(56);
  });
});

describe("data codewords", () => {
  it("fills an empty text with count 0 then 236, 17, 236, …", () => {
    const mots = codewordsDonnees(new Uint8Array(), choisirVersion(0));
    expect(mots).toEqual([0x40, 0x00, ...Array.from({ length: 17 }, (_, i) => (i % 2 ? 17 : 236))]);
  });

  it("writes mode, count and bytes, then the terminator cut at capacity", () => {
    // "AB" in version 1: 0100 00000010 01000001 01000010 0000, then pads.
    expect(codewordsDonnees(new TextEncoder().encode("AB"), choisirVersion(2)).slice(0, 5)).toEqual([
      0x40, 0x24, 0x14, 0x20, 0xec,
    ]);
    // 17 bytes fill version 1 to 148 of 152 bits: four terminator bits and no pad.
    const plein = codewordsDonnees(new TextEncoder().encode(octets(17)), choisirVersion(17));
    expect(plein).toHaveLength(19);
    expect(plein.at(-1)).toBe(0x80);
  });
});

describe("error correction", () => {
  it("multiplies in GF(256) with 285 as the reduction", () => {
    expect([multiplierGf(0, 7), multiplierGf(2, 128), multiplierGf(3, 7), multiplierGf(255, 255)]).toEqual([
      0, 29, 9, 226,
    ]);
  });

  it("builds the standard's degree 7 generator", () => {
    // α exponents 0, 87, 229, 146, 149, 238, 102, 21 as values.
    expect(polynomeGenerateur(7)).toEqual([1, 127, 122, 154, 164, 11, 68, 117]);
  });

  it("gives the published EC codewords of the 1-M example block", () => {
    const donnees = [32, 91, 11, 120, 209, 114, 220, 77, 67, 64, 236, 17, 236, 17, 236, 17];
    expect(correctionErreurs(donnees, 10)).toEqual([196, 35, 39, 119, 235, 215, 231, 226, 93, 23]);
  });
});

/** Format bits read back from the first copy around the top-left finder. */
function formatLu(m: MatriceQr): number {
  const cases: [number, number][] = [
    [0, 8],
    [1, 8],
    [2, 8],
    [3, 8],
    [4, 8],
    [5, 8],
    [7, 8],
    [8, 8],
    [8, 7],
    [8, 5],
    [8, 4],
    [8, 3],
    [8, 2],
    [8, 1],
    [8, 0],
  ];
  return cases.reduce((v, [r, c], i) => v | ((m.modules[r]?.[c] ? 1 : 0) << i), 0);
}

describe("matrix", () => {
  it("reads back the format word of level L, mask 000 in both copies", () => {
    const m = encoderQr("Bonjour");
    expect(formatLu(m)).toBe(FORMAT_L_MASQUE_0);
    const n = m.taille;
    let second = 0;
    for (let i = 0; i <= 7; i++) second |= (m.modules[8]?.[n - 1 - i] ? 1 : 0) << i;
    for (let i = 8; i <= 14; i++) second |= (m.modules[n - 15 + i]?.[8] ? 1 : 0) << i;
    expect(second).toBe(FORMAT_L_MASQUE_0);
    // 0x77C4 XOR the standard mask 0x5412 leaves 01 (L) and 000 in the top five bits.
    expect((FORMAT_L_MASQUE_0 ^ 0x5412) >> 10).toBe(0b01000);
    expect(m.modules[n - 8]?.[8]).toBe(true);
  });

  it.each([
    [octets(100), false],
    [octets(130), false],
    [octets(150), true],
    [octets(180), true],
  ])("version information blocks only from version 7 (%#)", (texte, attendu) => {
    const m = encoderQr(texte);
    const n = m.taille;
    let bloc = 0;
    for (let i = 0; i < 18; i++) bloc |= (m.modules[Math.floor(i / 3)]?.[n - 11 + (i % 3)] ? 1 : 0) << i;
    expect(bloc === (m.version === 7 ? 0x07c94 : 0x085bc)).toBe(attendu);
  });
});

describe("SVG", () => {
  it("draws a 41-unit view box for a join link and one path of unit squares", () => {
    const svg = svgQr(encoderQr(lienInvitation), 200);
    expect(svg).toMatch(
      /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" width="200" height="200" viewBox="0 0 41 41"><rect width="100%" height="100%" fill="#FFFFFF"\/><path fill="#111318" d="M4,4h1v1h-1zM5,4h1v1h-1z/,
    );
  });

  it("defaults to 220 px and percent-encodes the SVG", () => {
    const url = genererQrCodeSvg("a");
    expect(url).toContain("width%3D%22220%22");
    expect(url).not.toMatch(/[<>" #]/);
  });
});

describe("decoding real renders with zbar", () => {
  it.each([
    ["vide", ""],
    ["v1", "MAVEKO"],
    ["v1-plein", "ABCDEFGHIJKLMNOPQ"],
    ["v2", "ABCDEFGHIJKLMNOPQR"],
    ["lien", lienInvitation],
    ["accents", "Invitation équipe « Ovelune » — 15 min"],
    ["v5", "https://exemple.local/".padEnd(100, "z")],
    ["v6", "0123456789".repeat(13)],
    ["v7", "abcdefghijklmnopqrstuvwxyz".repeat(6)],
    ["v8", "Ligne\n".repeat(32)],
  ])("%s reads back exactly", (nom, texte) => {
    expect(decoder(texte, nom).toString("utf8")).toBe(texte);
  });

  it("reads back the first 192 bytes of a 200-byte text", () => {
    const texte = Array.from({ length: 200 }, (_, i) => String.fromCharCode(65 + (i % 26))).join("");
    expect(decoder(texte, "coupe").toString("latin1")).toBe(texte.slice(0, 192));
  });
});
