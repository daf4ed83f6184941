// Test page of the module screen alone (browser tests and benchmark); not part of the built client.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { depotLocal } from "../../db/depot-local";
import { genererExemples } from "../../db/exemples";
import { lireEntreesRecentes } from "../../db/journal";
import { ecrireObjets, lireStore } from "../../db/stores";
import { ContexteDepot } from "../../depot/contexte";
import { moduleParId } from "../../modules/modules";
import { PileRetour } from "../../ui/pile-retour";
import { FournisseurRetour } from "../../ui/retour";
import { EcranModule } from "./ecran-module";
import type { Vue } from "./formulaire";

const parametres = new URLSearchParams(location.search);
const role = parametres.get("role") ?? "proprietaire";
document.documentElement.dataset.theme = parametres.get("theme") === "sombre" ? "sombre" : "clair";

const evenements: { type: string; valeur: unknown }[] = [];
const depot = depotLocal();
// Back as the shell would pass it on: the page-wide signal asks the screen's steps.
const pileRetour = new PileRetour();
window.addEventListener("maveko-back", () => pileRetour.traiterTout());
let remonter: () => void = () => undefined;

function Demo() {
  const [cle, setCle] = useState(0);
  const [moduleId, setModuleId] = useState(parametres.get("module") ?? "module1");
  remonter = () => setCle((c) => c + 1);
  Object.assign(window, { __changerModule: setModuleId });
  const telephone = parametres.get("tel") === "1";
  return (
    <ContexteDepot.Provider value={depot}>
      <EcranModule
        key={cle}
        module={moduleParId(moduleId)}
        identifiant="awa"
        role={role}
        permissions={{
          peutEcrire: role !== "lecteur",
          peutSupprimer: role === "proprietaire" || role === "gestionnaire",
        }}
        devise="FCFA"
        formation={parametres.get("formation") === "1"}
        telephone={telephone}
        surFormulaireModifie={(v) => evenements.push({ type: "modifie", valeur: v })}
        surVueChangee={(vue: Vue, titre) => evenements.push({ type: "vue", valeur: `${vue}|${titre}` })}
        surDonneesModifiees={() => evenements.push({ type: "donnees", valeur: true })}
        surEntrainement={(id) => evenements.push({ type: "entrainement", valeur: id })}
      />
    </ContexteDepot.Provider>
  );
}

Object.assign(window, {
  __demo: {
    evenements,
    genererExemples,
    lireEntreesRecentes,
    lireStore,
    ecrireObjets,
    remonter: () => remonter(),
  },
});

const racine = document.getElementById("root");
if (racine) {
  createRoot(racine).render(
    <FournisseurRetour pile={pileRetour}>
      <Demo />
    </FournisseurRetour>,
  );
}
