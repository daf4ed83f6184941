import { useEffect, useState } from "react";
import type { EntreeJournal } from "../../db/types";
import {
  COLONNES_JOURNAL,
  LIBELLE_VERIFIER,
  TITRE_JOURNAL,
  chargerJournal,
  empreinteCourte,
  horodatageAffiche,
  lancerVerification,
} from "./journal-vue";

export function TableJournal({ entrees }: { entrees: readonly EntreeJournal[] }) {
  return (
    <table className="tableau-journal">
      <thead>
        <tr>
          {COLONNES_JOURNAL.map((c) => (
            <th key={c}>{c}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {entrees.map((e) => (
          <tr key={e.id}>
            <td>{horodatageAffiche(e.horodatage)}</td>
            <td>{e.utilisateur}</td>
            <td>{e.action}</td>
            <td>{e.cible}</td>
            <td>
              <code>{empreinteCourte(e.hash_courant)}</code>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

/** Audit journal screen: the newest entries, read on entry, and the chain check. */
export function EcranJournal() {
  const [entrees, setEntrees] = useState<readonly EntreeJournal[]>([]);
  const [message, setMessage] = useState("");
  const [enCours, setEnCours] = useState(false);

  useEffect(() => {
    let actif = true;
    void chargerJournal().then((r) => {
      if (!actif) return;
      if (r.ok) setEntrees(r.entrees);
      else setMessage(r.message);
    });
    return () => {
      actif = false;
    };
  }, []);

  const verifier = async (): Promise<void> => {
    setEnCours(true);
    setMessage(await lancerVerification());
    setEnCours(false);
  };

  return (
    <section className="ecran-journal">
      <h2>{TITRE_JOURNAL}</h2>
      <button type="button" className="bouton-primaire" disabled={enCours} onClick={() => void verifier()}>
        {LIBELLE_VERIFIER}
      </button>
      {message && (
        <p className="bandeau-info" role="status">
          {message}
        </p>
      )}
      <TableJournal entrees={entrees} />
    </section>
  );
}
