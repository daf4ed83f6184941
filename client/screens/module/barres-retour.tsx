import type { DefinitionModule } from "../../modules/types";
import type { Vue } from "./formulaire";

function Chevron() {
  return (
    <img
      src="icones/chevron-gauche.svg"
      alt=""
      aria-hidden="true"
      width={18}
      height={18}
      className="maveko-icone"
    />
  );
}

/** The phone's bar above a form or a sheet: back, what is shown, and cancel or close. */
export function BarreContexte(p: {
  readonly module: DefinitionModule;
  readonly vue: Vue;
  readonly enEdition: boolean;
  readonly surRetour: () => void;
}) {
  return (
    <div className="mv-barre-contexte">
      <button type="button" className="maveko-bouton-texte" onClick={p.surRetour}>
        <Chevron />
        Retour
      </button>
      <span className="mv-barre-titre">
        {p.vue === "formulaire" ? (p.enEdition ? "Modifier · " : "Nouveau · ") : "Fiche · "}
        {p.module.objetCentral}
      </span>
      <button type="button" className="maveko-bouton-texte" onClick={p.surRetour}>
        {p.vue === "formulaire" ? "Annuler" : "Fermer"}
      </button>
    </div>
  );
}

/** The wide screens' way back from a form or a sheet. */
export function RetourLarge({ surRetour }: { readonly surRetour: () => void }) {
  return (
    <div className="mv-entete-ligne">
      <button type="button" className="maveko-bouton" onClick={surRetour}>
        <Chevron />
        Retour à la liste
      </button>
    </div>
  );
}
