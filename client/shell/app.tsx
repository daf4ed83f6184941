import { IDENTITE } from "../lib/identite";

/** Root of the web client; until start-up ends it shows only the loading text. */
export function App() {
  return <p className="chargement">Chargement de {IDENTITE.nom}...</p>;
}
