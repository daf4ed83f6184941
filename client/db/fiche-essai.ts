import type { Fiche, Valeurs } from "../modules/types";

/** A stored record for tests: its values and flags over neutral bookkeeping members. */
export const ficheEssai = (id: string, valeurs: Valeurs, drapeaux: Partial<Fiche> = {}): Fiche =>
  ({
    id,
    op_uuid: "x",
    version_enregistrement: 1,
    cree_le: "",
    modifie_le: "",
    est_formation: false,
    ...valeurs,
    ...drapeaux,
  }) as Fiche;
