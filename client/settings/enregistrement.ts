import { ajouterAuJournal } from "../db/journal";
import { base } from "../db/schema";
import { lireStructure, type Structure } from "./profil";

export const MESSAGE_ENREGISTREMENT_DEFAUT = "Identité et préférences documentaires enregistrées.";

/** The stored profile over the defaults; the defaults when nothing is stored yet. */
export async function chargerStructure(): Promise<Structure> {
  return lireStructure((await base().parametres.get("structure"))?.valeur);
}

/** Stores the whole profile and journals "MAJ_PARAMETRES", together or not at all. */
export async function enregistrerStructure(structure: Structure, utilisateur: string): Promise<void> {
  const db = base();
  await db.transaction("rw", [db.parametres, db.journal], async () => {
    await db.parametres.put({ cle: "structure", valeur: structure });
    await ajouterAuJournal(
      db.journal,
      utilisateur || "proprietaire",
      "MAJ_PARAMETRES",
      "structure",
      structure.nomOrganisme,
    );
  });
}
