import { useMemo } from "react";
import { actionsDocumentsPour, nouvelleVisite } from "../documents/actions";
import { useAlignementTableau } from "../documents/barre-alignement";
import { moduleParId } from "../modules/modules";
import { enregistrerFiche, enregistrerFiches, supprimerFiches } from "../db/fiches";
import { EcranModule } from "../screens/module/ecran-module";
import { enregistrerValeursLot, type Ecritures } from "../screens/module/formulaire";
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
  | "sessionCollaborateur"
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
  const { rafraichirCompteurs, profil, modeFormation, sessionCollaborateur } = shell;
  const envoyerMutation = sessionCollaborateur?.envoyerMutation;
  const envoyerMutations = sessionCollaborateur?.envoyerMutations;
  // One visit per module opening (and training mode): its orientations outlive profile changes.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const visite = useMemo(() => nouvelleVisite(), [module.id, modeFormation]);
  // On a collaborator device a CSV import goes to the principal device like any other save.
  const enregistrer = useMemo(() => {
    if (!envoyerMutation || modeFormation) return undefined;
    const ecritures: Ecritures = {
      enregistrerLocal: enregistrerFiche,
      enregistrerLocalLot: enregistrerFiches,
      supprimerLocal: supprimerFiches,
      envoyerMutation,
      envoyerMutations,
    };
    return (table: string, liste: readonly Record<string, unknown>[]) =>
      enregistrerValeursLot(ecritures, { utilisateur: identifiant, formation: false }, table, liste);
  }, [envoyerMutation, envoyerMutations, modeFormation, identifiant]);
  const contexte = useMemo(
    () => ({
      module,
      profil,
      identifiant,
      peutEcrire: permissions.peutEcrire,
      formation: modeFormation,
      formaterMontant,
      visite,
      enregistrer,
    }),
    [module, profil, identifiant, permissions.peutEcrire, modeFormation, visite, enregistrer],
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
      collaborateur={sessionCollaborateur}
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
