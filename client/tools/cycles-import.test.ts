// No source file reaches itself through its imports (types included): a cycle binds files that
// should stand apart, and across folders it breaks the import zones of eslint.config.js.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const RACINE = resolve(dirname(new URL(import.meta.url).pathname), "..");
const IGNORES = new Set(["node_modules", "dist", "public"]);

function sources(dossier: string, liste: string[] = []): string[] {
  for (const nom of readdirSync(dossier)) {
    if (IGNORES.has(nom)) continue;
    const chemin = join(dossier, nom);
    if (statSync(chemin).isDirectory()) sources(chemin, liste);
    else if (/\.tsx?$/.test(nom)) liste.push(chemin);
  }
  return liste;
}

function cible(de: string, specifieur: string): string | null {
  const base = resolve(dirname(de), specifieur);
  for (const c of [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts")]) {
    if (existsSync(c) && statSync(c).isFile()) return c;
  }
  return null;
}

/** Relative static imports and re-exports of each file. */
function grapheImports(fichiers: readonly string[]): Map<string, string[]> {
  const graphe = new Map<string, string[]>();
  for (const f of fichiers) {
    const texte = readFileSync(f, "utf8");
    const cibles = [...texte.matchAll(/^\s*(?:import|export)\b[^;]*?\bfrom\s+"(\.[^"]+)"/gms)]
      .map((m) => cible(f, m[1] as string))
      .filter((c): c is string => c !== null);
    graphe.set(f, cibles);
  }
  return graphe;
}

function cycles(graphe: ReadonlyMap<string, readonly string[]>): string[][] {
  const etat = new Map<string, "en cours" | "fait">();
  const trouves: string[][] = [];
  const pile: string[] = [];
  const visiter = (f: string) => {
    etat.set(f, "en cours");
    pile.push(f);
    for (const g of graphe.get(f) ?? []) {
      if (etat.get(g) === "en cours") trouves.push([...pile.slice(pile.indexOf(g)), g]);
      else if (!etat.has(g)) visiter(g);
    }
    pile.pop();
    etat.set(f, "fait");
  };
  for (const f of graphe.keys()) if (!etat.has(f)) visiter(f);
  return trouves;
}

describe("imports", () => {
  it("finds a cycle, types included", () => {
    const graphe = new Map([
      ["a", ["b"]],
      ["b", ["c"]],
      ["c", ["a"]],
      ["d", ["a"]],
    ]);
    expect(cycles(graphe)).toEqual([["a", "b", "c", "a"]]);
  });

  it("the client's files form no cycle", () => {
    const trouves = cycles(grapheImports(sources(RACINE))).map((c) =>
      c.map((f) => relative(RACINE, f)).join(" → "),
    );
    expect(trouves).toEqual([]);
  });
});
