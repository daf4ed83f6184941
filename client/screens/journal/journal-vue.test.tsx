import "fake-indexeddb/auto";
import { renderToStaticMarkup } from "react-dom/server";
import { beforeEach, describe, expect, it } from "vitest";
import { journaliser } from "../../db/journal";
import { base, supprimerBase } from "../../db/schema";
import type { EntreeJournal } from "../../db/types";
import { TableJournal } from "./ecran-journal";
import { chargerJournal, horodatageAffiche, lancerVerification, messageVerification } from "./journal-vue";

beforeEach(async () => {
  await supprimerBase();
});

describe("journal view", () => {
  it.each([
    ["2026-12-13T15:20:44.123Z", "2026-12-13 15:20:44"],
    ["2026-01-02T03:04:05.000Z", "2026-01-02 03:04:05"],
  ])("shows %s as %s", (iso, affiche) => {
    expect(horodatageAffiche(iso)).toBe(affiche);
  });

  it.each([
    [{ intact: true as const, total: 12 }, "Chaîne SHA-256 intacte (12 entrées)."],
    [{ intact: false as const, total: 12, anomalieIndex: 3 }, "Anomalie détectée à l'index 3."],
  ])("reports %j", (resultat, texte) => {
    expect(messageVerification(resultat)).toBe(texte);
  });

  it("renders the five columns without the details, the fingerprint in a code font", () => {
    const entree: EntreeJournal = {
      id: "e1",
      horodatage: "2026-12-13T15:20:44.123Z",
      utilisateur: "ana",
      action: "CREATION",
      cible: "consultations_prenatales_ovl:r1",
      details: "version=1",
      hash_precedent: "0".repeat(64),
      hash_courant: "abcdef0123456789".repeat(4),
    };
    const html = renderToStaticMarkup(<TableJournal entrees={[entree]} />);
    expect(html).toContain(
      "<th>Horodatage UTC</th><th>Utilisateur</th><th>Action</th><th>Cible</th><th>Empreinte</th>",
    );
    expect(html).toContain(
      "<td>2026-12-13 15:20:44</td><td>ana</td><td>CREATION</td><td>consultations_prenatales_ovl:r1</td><td><code>abcdef012345</code></td>",
    );
    expect(html).not.toContain("version=1");
  });

  it("loads the 80 newest entries, newest first, and verifies the chain", async () => {
    for (let i = 0; i < 85; i++) await journaliser("proprietaire", "MAJ_PARAMETRES", "structure", `n=${i}`);
    const r = await chargerJournal();
    if (!r.ok) throw new Error(r.message);
    expect(r.entrees).toHaveLength(80);
    expect(r.entrees[0]?.details).toBe("n=84");
    expect(r.entrees.at(-1)?.details).toBe("n=5");
    expect(await lancerVerification()).toBe("Chaîne SHA-256 intacte (85 entrées).");
    const dixieme = r.entrees[75] as EntreeJournal;
    await base().journal.put({ ...dixieme, details: "falsifié" });
    expect(await lancerVerification()).toBe("Anomalie détectée à l'index 9.");
  });
});
