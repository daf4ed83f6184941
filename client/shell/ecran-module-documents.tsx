import { useMemo, useState } from "react";
import { actionsDocumentsPour, operationsDocuments, type RequeteApercu } from "../documents/actions";
import { ApercuModule } from "../documents/apercu-a4";
import { useAlignementTableau } from "../documents/barre-alignement";
import { moduleParId } from "../modules/modules";
import { enregistrerFiche, supprimerFiches } from "../db/fiches";
import { EcranModule } from "../screens/module/ecran-module";
import { enregistrerValeurs, type Ecritures } from "../screens/module/formulaire";
import { formaterMontant } from "../settings/montants";
import { permissionsDe } from "./roles";
import type { Shell } from "./use-shell";

/** The module screen with its document actions and the A4 preview. */
export function EcranModuleDocuments({ shell, telephone }: { shell: Shell; telephone: boolean }) {
  const module = moduleParId(shell.nav.moduleId);
  const permissions = permissionsDe(shell.compte?.role);
  const identifiant = shell.compte?.identifiant ?? "";
  const [apercu, setApercu] = useState<RequeteApercu | null>(null);
  const { setMessage, rafraichirCompteurs, profil, modeFormation, sessionCollaborateur } = shell;
  const envoyerMutation = sessionCollaborateur?.envoyerMutation;
  // On a collaborator device a CSV import goes to the principal device like any other save.
  const enregistrer = useMemo(() => {
    if (!envoyerMutation || modeFormation) return undefined;
    const ecritures: Ecritures = {
      enregistrerLocal: enregistrerFiche,
      supprimerLocal: supprimerFiches,
      envoyerMutation,
    };
    return (table: string, valeurs: Record<string, unknown>) =>
      enregistrerValeurs(ecritures, { utilisateur: identifiant, formation: false }, table, valeurs, null);
  }, [envoyerMutation, modeFormation, identifiant]);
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
      enregistrer,
    }),
    [
      module,
      profil,
      identifiant,
      permissions.peutEcrire,
      modeFormation,
      setMessage,
      rafraichirCompteurs,
      enregistrer,
    ],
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
        collaborateur={sessionCollaborateur}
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
