import { MAKER } from "../lib/marque";
import { lienWhatsApp } from "../lib/liens-externes";
import type { DefinitionModule, Valeurs } from "../modules/types";
import { estChampMontant, valeurNumerique } from "./alignement";
import type { FormateurMontant, ProfilDocuments } from "./profil-documents";

/**
 * Recipient used when a caller gives none: the maker's support line. While it is not configured
 * the link names no one and WhatsApp lets the user choose the conversation.
 */
export const NUMERO_WHATSAPP_PAR_DEFAUT = MAKER.telephoneAssistance;

export const MESSAGE_WHATSAPP_OUVERT =
  "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.";
export const MESSAGE_RESUME_WHATSAPP = "WhatsApp ouvert avec le récapitulatif de la fiche.";

/** The click-to-chat link: the given number's digits, else the default number. */
export function lienDestinataire(message: string, telephone?: string): string {
  const chiffres = (telephone ?? "").replace(/\D/g, "");
  return lienWhatsApp(chiffres || NUMERO_WHATSAPP_PAR_DEFAUT, message);
}

/** The WhatsApp text of one record: a bold heading, then "- label : value" for each filled field. */
export function resumeWhatsApp(
  module: DefinitionModule,
  fiche: Valeurs,
  structure: ProfilDocuments,
  formaterMontant: FormateurMontant,
): string {
  const lignes = [`*${structure.nomOrganisme} — ${module.objetCentral}*`];
  for (const champ of module.champs) {
    const v = fiche[champ.cle];
    if (v === undefined || v === null || String(v).trim() === "") continue;
    const affiche = estChampMontant(champ)
      ? formaterMontant(valeurNumerique(v), structure.devise)
      : String(v);
    lignes.push(`- ${champ.libelle} : ${affiche}`);
  }
  return lignes.join("\n");
}
