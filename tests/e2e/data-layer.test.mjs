// The data layer in Chromium: records and journal entries written through the real code into
// the browser's IndexedDB, read back after a reload, with the chain verified.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startClientPage } from "./lib/browser.mjs";

const CPN = "consultations_prenatales_ovl";

test(
  "stores records and a chained journal in IndexedDB and reads them back after a reload",
  { timeout: 180_000 },
  async (t) => {
    const session = await startClientPage();
    t.after(() => session.close());
    const { page } = session;

    const ecrit = await page.evaluate(async (CPN) => {
      // Records the durability that each read-write transaction asks for.
      const durabilites = new Set();
      const transaction = IDBDatabase.prototype.transaction;
      IDBDatabase.prototype.transaction = function (stores, mode, options) {
        if (mode === "readwrite") durabilites.add(options?.durability ?? "default");
        return transaction.call(this, stores, mode, options);
      };
      const fiches = await import("/db/fiches.ts");
      const exemples = await import("/db/exemples.ts");
      const journal = await import("/db/journal.ts");
      const generes = await exemples.genererExemples("proprietaire");
      const v1 = await fiches.enregistrerFiche(
        CPN,
        { id: "r1", etablissement: "CSI Makelekele", montant_attendu: 5000 },
        "ana",
      );
      await fiches.enregistrerFiche(CPN, { id: "r1", etablissement: "Maternité Blanche" }, "ana");
      await fiches.supprimerFiches(CPN, ["ex-module1-2"], "ana");
      // Appends started together, as a settings save and a LAN event would be.
      await Promise.all([
        journal.journaliser("proprietaire", "MAJ_PARAMETRES", "structure", "Maternité"),
        journal.journaliser("proprietaire", "DEMARRAGE_WIFI_LOCAL", "http://127.0.0.1:47820", "actif"),
        journal.journaliser("proprietaire", "ARRET_WIFI_LOCAL", "serveur_lan", "arrete"),
      ]);
      // A write whose journal add fails after the record put must leave nothing behind.
      const [premiere] = await journal.lireJournal();
      const original = crypto.randomUUID.bind(crypto);
      crypto.randomUUID = () => premiere.id;
      let refus = "";
      try {
        await fiches.enregistrerFiche(CPN, { id: "perdu", op_uuid: "op-perdu" }, "ana");
      } catch (e) {
        refus = e.name;
      } finally {
        crypto.randomUUID = original;
      }
      return { generes, v1: v1.version_enregistrement, refus, durabilites: [...durabilites] };
    }, CPN);
    assert.deepEqual(ecrit, { generes: 15, v1: 1, refus: "ConstraintError", durabilites: ["strict"] });

    await page.reload();

    const lu = await page.evaluate(async (CPN) => {
      const stores = await import("/db/stores.ts");
      const fiches = await import("/db/fiches.ts");
      const journal = await import("/db/journal.ts");
      const sha = await import("/lib/sha256.ts");
      const consultations = await stores.lireStore(CPN);
      const entrees = await journal.lireJournal();
      return {
        ids: consultations.map((f) => f.id).sort(),
        r1: await stores.lireObjet(CPN, "r1"),
        tombstones: (await fiches.lireTombstones()).map((t) => `${t.table}|${t.id}|${t.deleted_by}`),
        actions: entrees.map((e) => e.action),
        liens: entrees.every(
          (e, i) => e.hash_precedent === (i === 0 ? "0".repeat(64) : entrees[i - 1].hash_courant),
        ),
        verification: await journal.verifierJournal(),
        memeDigest: (await sha.sha256Hex("é|Œ")) === sha.sha256HexSync("é|Œ"),
      };
    }, CPN);

    assert.deepEqual(lu.ids, ["ex-module1-1", "ex-module1-3", "r1"]);
    assert.equal(lu.r1.version_enregistrement, 2);
    assert.equal(lu.r1.etablissement, "Maternité Blanche");
    assert.equal(lu.r1.montant_attendu, 5000);
    assert.deepEqual(lu.tombstones, [`${CPN}|ex-module1-2|ana`]);
    assert.deepEqual(lu.actions.slice(0, 4), [
      "GENERATION_EXEMPLES",
      "CREATION",
      "MODIFICATION",
      "SUPPRESSION_GROUPEE",
    ]);
    assert.deepEqual(lu.actions.slice(4).sort(), [
      "ARRET_WIFI_LOCAL",
      "DEMARRAGE_WIFI_LOCAL",
      "MAJ_PARAMETRES",
    ]);
    assert.equal(lu.liens, true);
    assert.deepEqual(lu.verification, { intact: true, total: 7 });
    assert.equal(lu.memeDigest, true);
    assert.deepEqual(session.errors, []);
  },
);
