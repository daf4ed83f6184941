import type { DefinitionModule } from "../modules/types";

export interface SujetModule {
  readonly id: string;
  readonly nom: string;
  readonly bouton: string;
  readonly icone: string;
  readonly objetCentral: string;
  readonly document: string;
  /** Labels of the required fields, or of the first four fields when none is required. */
  readonly champsCles: string;
}

/** The help topic of a module, built from its definition alone. */
export function sujetModule(m: DefinitionModule): SujetModule {
  const obligatoires = m.champs.filter((c) => c.obligatoire);
  const champs = obligatoires.length > 0 ? obligatoires : m.champs.slice(0, 4);
  return {
    id: m.id,
    nom: m.nom,
    bouton: m.nomCourt || m.nom,
    icone: m.icone,
    objetCentral: m.objetCentral,
    document: m.documents[0]?.nom ?? "Document A4",
    champsCles: champs.map((c) => c.libelle).join(", "),
  };
}
