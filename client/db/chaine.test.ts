import { describe, expect, it } from "vitest";
import { sha256Hex, sha256HexSync } from "../lib/sha256";
import { HASH_ORIGINE, construireEntree, ordonnerGroupe, ordonnerJournal, verifierChaine } from "./chaine";
import { MAX_TOMBSTONES, fusionnerTombstones, lireListeTombstones } from "./tombstones";
import type { EntreeJournal, Tombstone } from "./types";

describe("SHA-256", () => {
  it.each([
    ["", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"],
    ["abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"],
    ["é|Œ|€", ""],
  ])("the synchronous digest of %j equals Web Crypto's", async (texte, connu) => {
    const sync = sha256HexSync(texte);
    expect(sync).toBe(await sha256Hex(texte));
    expect(sync).toMatch(/^[0-9a-f]{64}$/);
    if (connu) expect(sync).toBe(connu);
  });
});

/** A chain of `n` entries sharing one instant, built in append order. */
function chaine(n: number, horodatage = "2026-01-01T00:00:00.000Z", ids?: string[]): EntreeJournal[] {
  const entrees: EntreeJournal[] = [];
  let precedent = HASH_ORIGINE;
  for (let i = 0; i < n; i++) {
    const e = construireEntree(precedent, ids?.[i] ?? `id-${i}`, horodatage, "u", "A", "c", `n=${i}`);
    entrees.push(e);
    precedent = e.hash_courant;
  }
  return entrees;
}

describe("order of entries sharing one instant", () => {
  it.each([
    ["ids in append order", ["a", "b", "c", "d"]],
    ["ids in reverse order", ["d", "c", "b", "a"]],
    ["ids shuffled", ["c", "a", "d", "b"]],
  ])("follows the chain whatever the ids: %s", (_cas, ids) => {
    const entrees = chaine(4, undefined, ids);
    const melangees = [entrees[2], entrees[0], entrees[3], entrees[1]] as EntreeJournal[];
    expect(ordonnerGroupe(melangees).map((e) => e.id)).toEqual(ids);
    expect(verifierChaine(ordonnerJournal(melangees))).toEqual({ intact: true, total: 4 });
  });

  it("continues a group from the entry of the previous instant", () => {
    const [premiere] = chaine(1, "2026-01-01T00:00:00.000Z");
    const suite: EntreeJournal[] = [];
    let precedent = premiere?.hash_courant ?? "";
    for (const id of ["z", "y", "x"]) {
      const e = construireEntree(precedent, id, "2026-01-01T00:00:00.001Z", "u", "A", "c", id);
      suite.push(e);
      precedent = e.hash_courant;
    }
    const tout = [...suite].reverse().concat(premiere as EntreeJournal);
    expect(ordonnerJournal(tout).map((e) => e.id)).toEqual(["id-0", "z", "y", "x"]);
    expect(verifierChaine(ordonnerJournal(tout)).intact).toBe(true);
  });

  it("gives unlinked entries a fixed order", () => {
    const entrees = chaine(3, undefined, ["b", "c", "a"]);
    const cassee = entrees.map((e, i) => (i === 1 ? { ...e, hash_precedent: "f".repeat(64) } : e));
    const ordre = ordonnerGroupe(cassee).map((e) => e.id);
    expect(ordonnerGroupe([...cassee].reverse()).map((e) => e.id)).toEqual(ordre);
    expect(verifierChaine(ordonnerJournal(cassee)).intact).toBe(false);
  });
});

const tombe = (id: string, deleted_at = "t0"): Tombstone => ({ table: "t", id, deleted_at, deleted_by: "u" });

describe("tombstone list", () => {
  it.each([
    ["missing", undefined, []],
    ["not an array", { a: 1 }, []],
    ["malformed items skipped", [null, 3, { table: "t" }, tombe("1")], [tombe("1")]],
  ])("reads %s", (_cas, valeur, attendu) => {
    expect(lireListeTombstones(valeur)).toEqual(attendu);
  });

  it("refreshes a known key in place and appends a new one", () => {
    const liste = fusionnerTombstones(
      [tombe("1"), tombe("2"), tombe("3")],
      [tombe("2", "t1"), tombe("4", "t1")],
    );
    expect(liste.map((t) => [t.id, t.deleted_at])).toEqual([
      ["1", "t0"],
      ["2", "t1"],
      ["3", "t0"],
      ["4", "t1"],
    ]);
  });

  it("keeps the newest entries past the cap", () => {
    const pleine = Array.from({ length: MAX_TOMBSTONES }, (_, i) => tombe(String(i)));
    const liste = fusionnerTombstones(pleine, [tombe("neuf")]);
    expect(liste).toHaveLength(MAX_TOMBSTONES);
    expect(liste[0]?.id).toBe("1");
    expect(liste.at(-1)?.id).toBe("neuf");
  });
});
