import type { ReactNode } from "react";
import { moduleParId } from "../modules/modules";
import { EcranJournal } from "../screens/journal/ecran-journal";
import type { Ecran } from "./ecrans";
import { REGISTRE_ECRANS } from "./ecrans";
import { TableauDeBord } from "./tableau-de-bord";
import type { Shell } from "./use-shell";

export interface ContexteEcran {
  readonly shell: Shell;
  readonly telephone: boolean;
}

/** One entry per screen: what the frame shows for it. Features plug their screens in here. */
const BRANCHES: Partial<Record<Ecran, (c: ContexteEcran) => ReactNode>> = {
  accueil: ({ shell, telephone }) => <TableauDeBord shell={shell} telephone={telephone} />,
  journal: () => <EcranJournal />,
};

function EnPreparation({ titre }: { titre: string }) {
  return (
    <section className="maveko-ecran-vide">
      <h2>{titre}</h2>
      <p>Cet écran sera disponible dans une prochaine version.</p>
    </section>
  );
}

export function EcranCourant(contexte: ContexteEcran) {
  const { nav } = contexte.shell;
  const branche = BRANCHES[nav.ecran];
  if (branche) return <>{branche(contexte)}</>;
  const titre =
    nav.ecran === "module" ? moduleParId(nav.moduleId).nom : REGISTRE_ECRANS[nav.ecran].titreDefaut;
  return <EnPreparation titre={titre} />;
}
