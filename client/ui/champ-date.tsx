import { useEffect, useRef, useState } from "react";
import { useEtapeRetour } from "./retour";
import {
  anneesCalendrier,
  aujourdhui,
  decaleAnnee,
  formerDate,
  grilleMois,
  isoVersFrancais,
  JOURS_SEMAINE,
  MESSAGE_DATE_OBLIGATOIRE,
  moisAffiche,
  masquerDate,
  NOMS_MOIS,
  segmentSousCurseur,
  verifierDate,
  verifierDateProgressive,
} from "../lib/dates";

export interface ProprietesChampDate {
  readonly cle: string;
  readonly libelle: string;
  readonly infobulle?: string;
  readonly valeur: string;
  readonly obligatoire?: boolean;
  readonly erreurFormulaire?: string;
  readonly className?: string;
  readonly style?: React.CSSProperties;
  readonly surChangement: (texte: string) => void;
}

const DOUBLE_TAPE_MS = 320;

export function ChampDate(p: ProprietesChampDate) {
  const [erreur, setErreur] = useState("");
  const [ouvert, setOuvert] = useState(false);
  const [vue, setVue] = useState(() => moisAffiche(p.valeur));
  const dernierTape = useRef(0);
  const racine = useRef<HTMLDivElement>(null);
  const saisie = useRef<HTMLInputElement>(null);
  const systeme = useRef<HTMLInputElement>(null);
  const idChamp = `champ-${p.cle}`;
  const libelle = `${p.libelle}${p.obligatoire ? " *" : ""}`;

  useEffect(() => {
    if (!ouvert) return;
    const dehors = (e: PointerEvent) => {
      if (racine.current && !racine.current.contains(e.target as Node)) setOuvert(false);
    };
    const touche = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.stopPropagation();
        setOuvert(false);
      }
    };
    document.addEventListener("pointerdown", dehors);
    window.addEventListener("keydown", touche, true);
    return () => {
      document.removeEventListener("pointerdown", dehors);
      window.removeEventListener("keydown", touche, true);
    };
  }, [ouvert]);
  // An open calendar takes Back before anything else on the page.
  useEtapeRetour(
    ouvert
      ? () => {
          setOuvert(false);
          return true;
        }
      : null,
    "champ",
  );

  const isoCourant = verifierDate(p.valeur).iso ?? "";

  const rapporter = (texte: string, strict: boolean) => {
    p.surChangement(texte);
    const r = strict ? verifierDate(texte) : verifierDateProgressive(texte, p.obligatoire);
    setErreur(r.valide ? "" : (r.erreur ?? ""));
  };

  const choisirJour = (jour: number) => {
    rapporter(formerDate(jour, vue.mois, vue.annee), true);
    setOuvert(false);
  };

  const basculer = () => {
    if (!ouvert) setVue(moisAffiche(p.valeur));
    setOuvert(!ouvert);
  };

  const selectionnerSegment = () => {
    const el = saisie.current;
    if (!el) return;
    const { debut, fin } = segmentSousCurseur(el.selectionStart ?? 0);
    el.setSelectionRange(debut, fin);
  };

  const ouvrirSysteme = () => {
    const el = systeme.current;
    if (!el) return;
    try {
      if (typeof el.showPicker === "function") el.showPicker();
      else el.click();
    } catch {
      try {
        el.click();
      } catch {
        // No platform picker: the calendar stays the way to choose.
      }
    }
  };

  const jourMarque = isoCourant
    ? (() => {
        const [a, m, j] = isoCourant.split("-").map(Number);
        return a === vue.annee && m === vue.mois ? j : undefined;
      })()
    : undefined;
  const messageErreur = erreur || p.erreurFormulaire || "";

  return (
    <div className={`mv-champ mv-champ-date ${p.className ?? ""}`} style={p.style} ref={racine}>
      <label htmlFor={idChamp} title={p.infobulle} className="mv-libelle">
        {libelle}
      </label>
      <div className="mv-date-ligne">
        <input
          id={idChamp}
          ref={saisie}
          className="mv-entree"
          type="text"
          inputMode="numeric"
          maxLength={10}
          autoComplete="off"
          placeholder="JJ/MM/AAAA"
          aria-invalid={messageErreur !== ""}
          value={p.valeur}
          onChange={(e) => rapporter(masquerDate(e.target.value), false)}
          onBlur={(e) => {
            const t = e.target.value.trim();
            if (t === "") setErreur(p.obligatoire ? MESSAGE_DATE_OBLIGATOIRE : "");
            else {
              const r = verifierDate(t);
              setErreur(r.valide ? "" : (r.erreur ?? ""));
            }
          }}
          onDoubleClick={selectionnerSegment}
          onTouchEnd={() => {
            const t = Date.now();
            if (t - dernierTape.current < DOUBLE_TAPE_MS) {
              // Let the caret settle before reading it.
              setTimeout(selectionnerSegment, 0);
            }
            dernierTape.current = t;
          }}
        />
        <button
          type="button"
          className="mv-bouton-calendrier"
          title="Choisir dans le calendrier (sélection directe année / décennie)"
          aria-label={`Ouvrir le calendrier pour ${p.libelle}`}
          aria-expanded={ouvert}
          onClick={basculer}
        >
          <img
            src="icones/calendrier.svg"
            alt=""
            aria-hidden="true"
            width={18}
            height={18}
            className="maveko-icone"
          />
        </button>
        <input
          ref={systeme}
          className="mv-date-systeme"
          type="date"
          tabIndex={-1}
          aria-hidden="true"
          value={isoCourant}
          onChange={(e) => {
            if (!e.target.value) return;
            rapporter(isoVersFrancais(e.target.value), true);
            setOuvert(false);
          }}
        />
      </div>
      {ouvert && (
        <div
          className="maveko-cal-popover mv-calendrier"
          role="dialog"
          aria-label={`Calendrier ${p.libelle}`}
        >
          <div className="mv-cal-nav">
            <select
              className="mv-entree mv-cal-mois"
              aria-label="Mois"
              value={vue.mois}
              onChange={(e) => setVue({ ...vue, mois: Number(e.target.value) })}
            >
              {NOMS_MOIS.map((nom, i) => (
                <option key={nom} value={i + 1}>
                  {nom}
                </option>
              ))}
            </select>
            <button
              type="button"
              className="maveko-bouton"
              title="Reculer de 10 ans"
              onClick={() => setVue({ ...vue, annee: decaleAnnee(vue.annee, -10) })}
            >
              -10a
            </button>
            <select
              className="mv-entree"
              aria-label="Année"
              value={vue.annee}
              onChange={(e) => setVue({ ...vue, annee: Number(e.target.value) })}
            >
              {anneesCalendrier(vue.annee).map((a) => (
                <option key={a} value={a}>
                  {a}
                </option>
              ))}
            </select>
            <button
              type="button"
              className="maveko-bouton"
              title="Avancer de 10 ans"
              onClick={() => setVue({ ...vue, annee: decaleAnnee(vue.annee, 10) })}
            >
              +10a
            </button>
          </div>
          <div className="mv-cal-grille">
            {JOURS_SEMAINE.map((j) => (
              <span key={j} className="mv-cal-entete">
                {j}
              </span>
            ))}
            {grilleMois(vue.annee, vue.mois).map((jour, i) =>
              jour === null ? (
                <span key={`v${i}`} />
              ) : (
                <button
                  key={jour}
                  type="button"
                  className={jour === jourMarque ? "mv-cal-jour mv-cal-choisi" : "mv-cal-jour"}
                  aria-pressed={jour === jourMarque}
                  onClick={() => choisirJour(jour)}
                >
                  {jour}
                </button>
              ),
            )}
          </div>
          <div className="mv-cal-pied">
            <button
              type="button"
              className="maveko-bouton"
              onClick={() => {
                p.surChangement(aujourdhui());
                setErreur("");
                setOuvert(false);
              }}
            >
              Aujourd&apos;hui
            </button>
            <button type="button" className="maveko-bouton" title="Sélecteur système" onClick={ouvrirSysteme}>
              Système
            </button>
            <button type="button" className="maveko-bouton" onClick={() => setOuvert(false)}>
              Fermer
            </button>
          </div>
        </div>
      )}
      {messageErreur && <p className="mv-erreur">{messageErreur}</p>}
    </div>
  );
}
