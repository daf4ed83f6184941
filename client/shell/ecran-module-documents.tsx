import { useMemo } from "react";
import { actionsDocumentsPour, nouvelleVisite } from "../documents/actions";
import { useAlignementTableau } from "../documents/barre-alignement";
import { moduleParId } from "../modules/modules";
import { EcranModule } from "../screens/module/ecran-module";
import { formaterMontant } from "../settings/montants";
import { permissionsDe } from "./roles";
import type { Shell } from "./use-shell";

/** The module screen with its document actions; the screen itself keeps the A4 preview. */
export function EcranModuleDocuments({ shell, telephone }: { shell: Shell; telephone: boolean }) {
  const module = moduleParId(shell.nav.moduleId);
  const permissions = permissionsDe(shell.compte?.role);
  const identifiant = shell.compte?.identifiant ?? "";
  const { rafraichirCompteurs, profil, modeFormation } = shell;
  // One visit per module opening (and training mode): its orientations outlive profile changes.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const visite = useMemo(() => nouvelleVisite(), [module.id, modeFormation]);
  const contexte = useMemo(
    () => ({
      module,
      profil,
      identifiant,
      peutEcrire: permissions.peutEcrire,
      formation: modeFormation,
      formaterMontant,
      visite,
      onDonneesModifiees: () => void rafraichirCompteurs(),
    }),
    [module, profil, identifiant, permissions.peutEcrire, modeFormation, visite, rafraichirCompteurs],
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
    />
  );
}
