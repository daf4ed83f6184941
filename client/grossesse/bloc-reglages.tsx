import { useState, type FormEvent } from "react";
import { ChampDate } from "../ui/champ-date";
import { dateDuJour } from "../modules/formules";
import { verifierDate } from "../lib/dates";
import { jourDepuisTexte } from "./jours";
import {
  avecReglagesGrossesse,
  dpaDepuisDdr,
  lireReglagesGrossesse,
  reglagesDepuisSaisie,
  type ModeSaisieTerme,
} from "./reglages";
import "../screens/module/module.css";
import "./grossesse.css";
import "../ui/boutons.css";

export const MESSAGE_SUIVI_ENREGISTRE = "Suivi de grossesse enregistré.";

export interface ProprietesBlocGrossesse<S extends object> {
  readonly structure: S;
  /** The shell's save of the whole profile (store, journal, banner message). */
  readonly onEnregistrer: (structure: S, message?: string) => void | Promise<void>;
}

const groupes = (n: number | undefined): string =>
  n === undefined ? "" : String(n).replace(/\B(?=(\d{3})+(?!\d))/g, " ");

/** Settings card: the DPA, or the last period it is computed from, and the delivery fund's goal. */
export function BlocReglagesGrossesse<S extends object>({
  structure,
  onEnregistrer,
}: ProprietesBlocGrossesse<S>) {
  const stockes = lireReglagesGrossesse(structure);
  const [mode, setMode] = useState<ModeSaisieTerme>(stockes.ddr ? "ddr" : "dpa");
  const [date, setDate] = useState((stockes.ddr ? stockes.ddr : stockes.dpa) ?? "");
  const [objectif, setObjectif] = useState(groupes(stockes.objectifCagnotte));
  const [erreurs, setErreurs] = useState<{ date?: string; objectif?: string }>({});

  const dpaCalculee = mode === "ddr" && verifierDate(date).valide ? dpaDepuisDdr(date) : null;

  const enregistrer = (e: FormEvent) => {
    e.preventDefault();
    const aujourdhui = jourDepuisTexte(dateDuJour(new Date())) ?? 0;
    const r = reglagesDepuisSaisie({ mode, date, objectif }, verifierDate, aujourdhui);
    if (!r.ok) {
      setErreurs({ [r.champ]: r.message });
      return;
    }
    setErreurs({});
    void onEnregistrer(avecReglagesGrossesse(structure, r.reglages), MESSAGE_SUIVI_ENREGISTRE);
  };

  const changerMode = (m: ModeSaisieTerme) => {
    setMode(m);
    setDate("");
    setErreurs({});
  };

  return (
    <form className="gr-reglages" onSubmit={enregistrer} noValidate>
      <fieldset className="gr-mode param-large">
        <legend>Terme de la grossesse</legend>
        <label>
          <input type="radio" name="gr-mode" checked={mode === "dpa"} onChange={() => changerMode("dpa")} />
          Date prévue d'accouchement (DPA)
        </label>
        <label>
          <input type="radio" name="gr-mode" checked={mode === "ddr"} onChange={() => changerMode("ddr")} />
          Premier jour des dernières règles (DDR)
        </label>
      </fieldset>
      <div>
        <ChampDate
          cle={mode === "dpa" ? "suivi-dpa" : "suivi-ddr"}
          libelle={
            mode === "dpa" ? "Date prévue d'accouchement (DPA)" : "Premier jour des dernières règles (DDR)"
          }
          valeur={date}
          erreurFormulaire={erreurs.date}
          surChangement={(t) => {
            setDate(t);
            setErreurs((x) => ({ ...x, date: undefined }));
          }}
        />
        {dpaCalculee && <p className="gr-ligne gr-attenue">DPA calculée : {dpaCalculee} (DDR + 280 jours)</p>}
      </div>
      <label className="param-champ">
        <span>Objectif cagnotte accouchement</span>
        <input
          type="text"
          inputMode="numeric"
          autoComplete="off"
          placeholder="ex. 200 000"
          aria-invalid={!!erreurs.objectif}
          value={objectif}
          onChange={(e) => {
            setObjectif(e.target.value);
            setErreurs((x) => ({ ...x, objectif: undefined }));
          }}
        />
        {erreurs.objectif && <span className="gr-erreur">{erreurs.objectif}</span>}
      </label>
      <div className="param-actions param-large">
        <button type="submit" className="maveko-bouton maveko-bouton-principal">
          Enregistrer le suivi de grossesse
        </button>
      </div>
    </form>
  );
}
