import { useMemo, useState } from "react";
import { actionsDocumentsPour, operationsDocuments, type RequeteApercu } from "../documents/actions";
import { ApercuModule } from "../documents/apercu-a4";
import { useAlignementTableau } from "../documents/barre-alignement";
import { moduleParId } from "../modules/modules";
import { EcranModule } from "../screens/module/ecran-module";
import { formaterMontant } from "../settings/montants";
import { permissionsDe } from "./roles";
import type { Shell } from "./use-shell";

/** The module screen with its document actions and the A4 preview. */
export function EcranModuleDocuments({ shell, telephone }: { shell: Shell; telephone: boolean }) {
  const module = moduleParId(shell.nav.moduleId);
  const permissions = permissionsDe(shell.compte?.role);
  const identifiant = shell.compte?.identifiant ?? "";
  const [apercu, setApercu] = useState<RequeteApercu | null>(null);
  const { setMessage, rafraichirCompteurs, profil, modeFormation } = shell;
  const contexte = useMemo(
    () => ({
      module,
      profil,
      identifiant,
      peutEcrire: permissions.peutEcrire,
      formation: modeFormation,
      formaterMontant,
      ouvrirApercu: setApercu,
      onProgression: setMessage,
      onDonneesModifiees: () => void rafraichirCompteurs(),
    }),
    [module, profil, identifiant, permissions.peutEcrire, modeFormation, setMessage, rafraichirCompteurs],
  );
  const alignement = useAlignementTableau(module);
  const base = useMemo(() => actionsDocumentsPour(contexte), [contexte]);
  const actions = useMemo(() => ({ ...base, alignement }), [base, alignement]);
  const operations = useMemo(() => operationsDocuments(contexte), [contexte]);
  return (
    <>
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
      {apercu && (
        <ApercuModule
          requete={apercu}
          operations={operations}
          moduleId={module.id}
          onMessage={setMessage}
          onFermer={() => setApercu(null)}
        />
      )}
    </>
  );
}
