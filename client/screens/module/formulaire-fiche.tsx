import { useLayoutEffect, useMemo, useRef, useState } from "react";
import type { DefinitionChamp, DefinitionModule, Valeurs } from "../../modules/types";
import { ChampDate } from "../../ui/champ-date";
import { decouperRangee, largeurMinimaleEm } from "./largeurs-champs";
import { colonnesTelephone, disposerFormulaire, presenterChamp, type PlacementChamp } from "./libelles";
import { afficherNombre, positionCorrespondante, valeurSaisieNombre, type FormatMontant } from "./montants";

export interface ProprietesFormulaire {
  readonly module: DefinitionModule;
  readonly valeurs: Valeurs;
  readonly erreurs: Readonly<Record<string, string>>;
  readonly edition: boolean;
  readonly devise: string;
  readonly telephone: boolean;
  readonly formation: boolean;
  readonly formaterMontant: FormatMontant;
  readonly surChangement: (cle: string, valeur: unknown) => void;
  readonly surSoumettre: () => void;
  readonly surAnnuler: () => void;
  readonly surEntrainement?: () => void;
}

/** Gap between two fields of a line, in em (12 px at the form's 16 px). */
const ECART_EM = 0.75;
/** Under this window width every field takes a line of its own. */
const LARGEUR_RANGEES_PX = 768;

/** Inner width of the form in em, followed as the window or the side bar changes. */
function useLargeurEm(ref: React.RefObject<HTMLElement>): number {
  const [largeur, setLargeur] = useState(Number.POSITIVE_INFINITY);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const mesurer = () => {
      const cs = getComputedStyle(el);
      const px = parseFloat(cs.fontSize) || 16;
      const interieur = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
      setLargeur(window.innerWidth < LARGEUR_RANGEES_PX ? 0 : interieur / px);
    };
    mesurer();
    if (typeof ResizeObserver === "undefined") return;
    const obs = new ResizeObserver(mesurer);
    obs.observe(el);
    return () => obs.disconnect();
  }, [ref]);
  return largeur;
}

const texte = (v: unknown): string => (v === undefined || v === null ? "" : String(v));

/**
 * Amount or whole-number box. Focused, it shows the text as typed (the raw number on entry);
 * otherwise the grouped number. Replacing the box's text collapses the browser's selection, so
 * the switch on focus is made at once in the focus handler with the selection carried over: Tab
 * (which selects all) then typing replaces the amount instead of appending to it, and whatever
 * selects the text after the focus (a click, Ctrl+A, a script) finds the raw text already there.
 */
function ChampNombre(props: {
  id: string;
  valeur: unknown;
  placeholder: string;
  invalide: boolean;
  surChangement: (v: unknown) => void;
}) {
  // The text being typed while the box has the focus; null otherwise.
  const [saisie, setSaisie] = useState<string | null>(null);
  // A value changed from outside while focused (a draft, a reset) wins over the text typed.
  const suit = saisie !== null && String(valeurSaisieNombre(saisie)) === String(props.valeur ?? "");
  const affiche = suit ? saisie : afficherNombre(props.valeur, saisie !== null);

  return (
    <input
      id={props.id}
      className="mv-entree"
      type="text"
      inputMode="numeric"
      autoComplete="off"
      placeholder={props.placeholder}
      aria-invalid={props.invalide}
      value={affiche}
      onFocus={(e) => {
        const el = e.currentTarget;
        const montre = el.value;
        const brut = afficherNombre(props.valeur, true);
        if (montre !== brut) {
          const debut = positionCorrespondante(montre, brut, el.selectionStart ?? montre.length);
          const fin = positionCorrespondante(montre, brut, el.selectionEnd ?? montre.length);
          const sens = el.selectionDirection ?? "none";
          // React then renders the same text and leaves the box, and its selection, alone.
          el.value = brut;
          el.setSelectionRange(debut, fin, sens);
        }
        setSaisie(brut);
      }}
      onBlur={() => setSaisie(null)}
      onChange={(e) => {
        setSaisie(e.target.value);
        props.surChangement(valeurSaisieNombre(e.target.value));
      }}
    />
  );
}

export function FormulaireFiche(p: ProprietesFormulaire) {
  const { module } = p;
  const placements = useMemo(() => disposerFormulaire(module.champs), [module]);
  const demi = useMemo(() => colonnesTelephone(module.champs, p.devise), [module, p.devise]);
  const minimums = useMemo(() => new Map(module.champs.map((c) => [c.cle, largeurMinimaleEm(c)])), [module]);
  const refFormulaire = useRef<HTMLFormElement>(null);
  const largeurEm = useLargeurEm(refFormulaire);
  const presentations = useMemo(
    () => new Map(module.champs.map((c) => [c.cle, presenterChamp(c, p.devise)])),
    [module, p.devise],
  );

  const rendreChamp = (champ: DefinitionChamp, placement: PlacementChamp | undefined) => {
    const pres = presentations.get(champ.cle);
    if (!pres) return null;
    const id = `champ-${champ.cle}`;
    const erreur = p.erreurs[champ.cle];
    const classes = [
      "mv-champ",
      placement?.profil === "compact" ? "mv-compact" : "",
      p.telephone ? (demi[champ.cle] === "half" ? "mv-demi" : "mv-plein") : "",
    ].join(" ");
    const valeur = p.valeurs[champ.cle];
    const changer = (v: unknown) => p.surChangement(champ.cle, v);
    if (champ.type === "date") {
      return (
        <ChampDate
          key={champ.cle}
          cle={champ.cle}
          libelle={pres.libelle}
          infobulle={pres.infobulle}
          valeur={texte(valeur)}
          obligatoire={champ.obligatoire}
          erreurFormulaire={erreur}
          className={classes}
          surChangement={changer}
        />
      );
    }
    let controle: React.ReactNode;
    switch (champ.type) {
      case "select":
      case "statut":
        controle = (
          <select
            id={id}
            className="mv-entree"
            aria-invalid={!!erreur}
            value={texte(valeur)}
            onChange={(e) => changer(e.target.value)}
          >
            <option value="">Sélectionner...</option>
            {(champ.options ?? []).map((o) => (
              <option key={o} value={o}>
                {o}
              </option>
            ))}
          </select>
        );
        break;
      case "textarea":
        controle = (
          <textarea
            id={id}
            className="mv-entree mv-zone"
            placeholder={pres.placeholder}
            aria-invalid={!!erreur}
            value={texte(valeur)}
            onChange={(e) => changer(e.target.value)}
          />
        );
        break;
      case "calcule": {
        const n = typeof valeur === "number" ? valeur : Number(valeur);
        controle = (
          <output id={id} className="mv-entree mv-calcule" aria-live="polite">
            {Number.isFinite(n) && texte(valeur) !== "" ? p.formaterMontant(n, p.devise) : texte(valeur)}
          </output>
        );
        break;
      }
      case "montant":
      case "entier":
        controle = (
          <ChampNombre
            id={id}
            valeur={valeur}
            placeholder={pres.placeholder}
            invalide={!!erreur}
            surChangement={changer}
          />
        );
        break;
      case "texte":
        controle = (
          <input
            id={id}
            className="mv-entree"
            type={/telephone|tel|whatsapp/.test(champ.cle) ? "tel" : "text"}
            inputMode={/telephone|tel|whatsapp/.test(champ.cle) ? "tel" : undefined}
            placeholder={pres.placeholder}
            aria-invalid={!!erreur}
            value={texte(valeur)}
            onChange={(e) => changer(e.target.value)}
          />
        );
        break;
    }
    return (
      <div key={champ.cle} className={classes}>
        <label htmlFor={id} className="mv-libelle" title={pres.infobulle}>
          {pres.libelle}
          {champ.obligatoire ? " *" : ""}
          <span className="mv-aide-marque" title={pres.aide} aria-hidden="true">
            ?
          </span>
        </label>
        {controle}
        <div className="mv-sous-champ">
          {!p.telephone && <p className="mv-aide">{pres.aide}</p>}
          {erreur && <p className="mv-erreur">{erreur}</p>}
        </div>
      </div>
    );
  };

  const parCle = new Map(module.champs.map((c) => [c.cle, c]));
  const placementParCle = new Map(placements.flat().map((pl) => [pl.cle, pl]));
  return (
    <form
      ref={refFormulaire}
      className="mv-formulaire"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        p.surSoumettre();
      }}
    >
      <div className="mv-titre-ligne">
        <h2 className="mv-titre">
          {p.edition ? "Modifier — " : "Enregistrer — "}
          {module.objetCentral}
        </h2>
        {!p.edition && !p.formation && p.surEntrainement && (
          <button type="button" className="maveko-bouton" onClick={p.surEntrainement}>
            <img
              src="icones/formation.svg"
              alt=""
              aria-hidden="true"
              width={18}
              height={18}
              className="maveko-icone"
            />
            S&apos;entraîner sur ce formulaire
          </button>
        )}
      </div>
      {p.telephone ? (
        <div className="mv-grille-telephone">
          {module.champs.map((c) => rendreChamp(c, placementParCle.get(c.cle)))}
        </div>
      ) : (
        placements.flatMap((rangee, i) =>
          decouperRangee(rangee, (cle) => minimums.get(cle) ?? 0, largeurEm, ECART_EM).map((ligne, j) => (
            <div
              className="mv-rangee"
              key={`${i}-${j}`}
              style={{
                gridTemplateColumns: ligne
                  .map((c) => `minmax(min(${c.minEm}em, 100%), ${c.part}fr)`)
                  .join(" "),
              }}
            >
              {ligne.map((c) => {
                const champ = parCle.get(c.cle);
                return champ ? rendreChamp(champ, placementParCle.get(c.cle)) : null;
              })}
            </div>
          )),
        )
      )}
      <div className="mv-actions-formulaire">
        <button type="button" className="maveko-bouton" onClick={p.surAnnuler}>
          Annuler
        </button>
        <button type="submit" className="maveko-bouton maveko-bouton-principal">
          {p.edition ? "Mettre à jour" : "Enregistrer"}
        </button>
      </div>
    </form>
  );
}
