import { useMemo } from "react";
import { actionsDocumentsPour, nouvelleVisite } from "../documents/actions";
import { useAlignementTableau } from "../documents/barre-alignement";
import { useDepot } from "../depot/contexte";
import { moduleParId } from "../modules/modules";
import type { Valeurs } from "../modules/types";
import { EcranModule } from "../screens/module/ecran-module";
import { formaterMontant } from "../settings/montants";
import { permissionsDe } from "./roles";
import type { Shell } from "./use-shell";

/** What the module screen reads from the shell. */
export type ShellModule = Pick<
  Shell,
  | "nav"
  | "compte"
  | "profil"
  | "modeFormation"
  | "rafraichirCompteurs"
  | "setFormulaireModifie"
  | "setVueModule"
  | "entrainerSur"
  | "ficheDemandee"
  | "ficheDemandeeTraitee"
>;

/** The module screen with its document actions; the screen itself keeps the A4 preview. */
export function EcranModuleDocuments({ shell, telephone }: { shell: ShellModule; telephone: boolean }) {
  const module = moduleParId(shell.nav.moduleId);
  const permissions = permissionsDe(shell.compte?.role);
  const identifiant = shell.compte?.identifiant ?? "";
  const { rafraichirCompteurs, profil, modeFormation } = shell;
  const depot = useDepot();
  // One visit per module opening (and training mode): its orientations outlive profile changes.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const visite = useMemo(() => nouvelleVisite(), [module.id, modeFormation]);
  // A CSV import goes where any other save goes.
  const enregistrer = useMemo(
    () => (table: string, liste: readonly Valeurs[]) =>
      depot.creer({ utilisateur: identifiant, formation: modeFormation }, table, liste),
    [depot, modeFormation, identifiant],
  );
  const contexte = useMemo(
    () => ({
      module,
      profil,
      identifiant,
      peutEcrire: permissions.peutEcrire,
      formaterMontant,
      visite,
      enregistrer,
      enregistrementParRequete: depot.ecritureParRequete(modeFormation),
    }),
    [module, profil, identifiant, permissions.peutEcrire, depot, modeFormation, visite, enregistrer],
  );
  const alignement = useAlignementTableau(module);
  const base = useMemo(() => actionsDocumentsPour(contexte), [contexte]);
  const actions = useMemo(() => ({ ...base, alignement }), [base, alignement]);
  return (
    <EcranModule
      key={`${module.id}-${modeFormation ? "formation" : "reel"}`}
      module={module}
      identifiant={identifiant}
      role={shell.compte?.role}
      permissions={permissions}
      devise={profil.devise}
      profil={profil}
      formation={modeFormation}
      telephone={telephone}
      formaterMontant={formaterMontant}
      actionsDocuments={actions}
      surFormulaireModifie={shell.setFormulaireModifie}
      surVueChangee={(vue) => shell.setVueModule(vue)}
      surEntrainement={shell.entrainerSur}
      surDonneesModifiees={() => void rafraichirCompteurs()}
      ficheDemandee={shell.ficheDemandee?.moduleId === module.id ? shell.ficheDemandee.id : undefined}
      surFicheDemandeeTraitee={shell.ficheDemandeeTraitee}
    />
  );
}
