import { BarreContexte, RetourLarge } from "./barres-retour";
import { DialogueQuitter, DialogueSuppression } from "./dialogues-module";
import { EnteteListe } from "./entete-liste";
import { FicheDetail } from "./fiche-detail";
import { FormulaireFiche } from "./formulaire-fiche";
import { MenuLigne } from "./menu-ligne";
import type { ProprietesEcranModule } from "./proprietes";
import { useEcranModule } from "./use-ecran-module";
import { VueListe } from "./vue-liste";
import "./module.css";

export type { ProprietesEcranModule } from "./proprietes";

/** The one screen that lists, edits and shows the records of any module. */
export function EcranModule(props: ProprietesEcranModule) {
  const { module, formation, telephone, devise } = props;
  const ecran = useEcranModule(props);
  const { vue, ficheOuverte, message, confirmation, apercu, formater, retourListe } = ecran;
  const { peutEcrire, peutSupprimer } = ecran.permissions;

  let corps: React.ReactNode;
  if (vue === "formulaire") {
    corps = (
      <FormulaireFiche
        module={module}
        valeurs={ecran.valeurs}
        erreurs={ecran.erreurs}
        edition={ecran.enEdition}
        devise={devise}
        telephone={telephone}
        formation={formation}
        formaterMontant={formater}
        surChangement={ecran.changer}
        surSoumettre={() => void ecran.enregistrer()}
        surAnnuler={retourListe}
        surEntrainement={props.surEntrainement ? () => props.surEntrainement?.(module.id) : undefined}
      />
    );
  } else if (vue === "fiche" && ficheOuverte) {
    corps = (
      <FicheDetail
        module={module}
        fiche={ficheOuverte}
        devise={devise}
        telephone={telephone}
        peutEcrire={peutEcrire}
        peutSupprimer={peutSupprimer}
        formaterMontant={formater}
        documents={ecran.documentsFiche}
        surModifier={() => ecran.modifier(ficheOuverte)}
        surSupprimer={() =>
          ecran.setConfirmation({ ids: [ficheOuverte.id], nom: `cette fiche (${module.objetCentral})` })
        }
        surAction={ecran.lancer}
      />
    );
  } else {
    corps = <VueListe ecran={ecran} module={module} devise={devise} telephone={telephone} />;
  }

  return (
    <section className={telephone ? "mv-ecran mv-telephone" : "mv-ecran"} data-module={module.id}>
      {telephone && vue !== "liste" && (
        <BarreContexte module={module} vue={vue} enEdition={ecran.enEdition} surRetour={retourListe} />
      )}
      {vue === "liste" && <EnteteListe ecran={ecran} module={module} telephone={telephone} />}
      {!telephone && vue !== "liste" && <RetourLarge surRetour={retourListe} />}
      {message !== "" && (
        <div className="mv-bandeau" role="status">
          <span>{message}</span>
          <button type="button" className="maveko-bouton mv-petit" onClick={() => ecran.setMessage("")}>
            Fermer
          </button>
        </div>
      )}
      {corps}

      {ecran.menuLigne && <MenuLigne ecran={ecran} module={module} fiche={ecran.menuLigne} />}

      {apercu &&
        (ecran.documents?.rendreApercu?.(apercu, {
          message,
          onMessage: ecran.setMessage,
          onFermer: ecran.fermerApercu,
        }) as React.ReactNode)}

      {ecran.importCsv &&
        (ecran.documents?.rendreImportCsv?.(ecran.importCsv, {
          existantes: ecran.fiches,
          onTermine: (m, modifie) => void ecran.finirImportCsv(m, modifie),
        }) as React.ReactNode)}

      {confirmation && (
        <DialogueSuppression
          nom={confirmation.nom}
          surAnnuler={() => ecran.setConfirmation(null)}
          surConfirmer={() => void ecran.supprimer()}
        />
      )}

      {ecran.dialogueQuitter && (
        <DialogueQuitter
          surContinuer={() => ecran.setDialogueQuitter(false)}
          surAbandonner={ecran.allerALaListe}
          surEnregistrer={() => void ecran.enregistrer()}
        />
      )}
    </section>
  );
}
