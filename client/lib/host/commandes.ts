/** The host commands: argument object and success result of each, by name. */
export interface CommandesHote {
  enregistrer_fichier_local: {
    arguments: { dossierApp: string; nomFichier: string; contenuBase64: string; ouvrirApres: boolean };
    resultat: string;
  };
  ouvrir_url_externe: { arguments: { url: string }; resultat: void };
  lire_source_appareil: { arguments: Record<string, never>; resultat: string };
  demarrer_serveur_wifi: { arguments: { port: number; snapshotJson: string }; resultat: string };
  arreter_serveur_wifi: { arguments: Record<string, never>; resultat: void };
  etat_serveur_wifi: { arguments: Record<string, never>; resultat: string };
  maj_snapshot_wifi: { arguments: { snapshotJson: string }; resultat: string };
  tirer_mutations_wifi: { arguments: Record<string, never>; resultat: string };
  confirmer_mutations_wifi: { arguments: { opUuids: string[] }; resultat: string };
  revoquer_session_wifi: { arguments: { token: string }; resultat: void };
  /** Desktop window only: "imprime" once the pages went to the printer, "annule" when the dialog was cancelled. */
  imprimer_page: { arguments: { html: string; orientation: "portrait" | "landscape" }; resultat: string };
}

export type NomCommande = keyof CommandesHote;
export type ArgumentsDe<K extends NomCommande> = CommandesHote[K]["arguments"];
export type ResultatDe<K extends NomCommande> = CommandesHote[K]["resultat"];
