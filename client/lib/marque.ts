// The maker's constants shown by the help and about screens and the certificates, kept in this
// one place; the default WhatsApp recipient of the file output routine is its support number too.
export { CACHET_PNG, LOGO_MAKER_PNG, SIGNATURE_PNG } from "./images-marque";

export interface Fabricant {
  readonly nom: string;
  readonly slogan: string;
  readonly titreSignataire: string;
  /** Contact values: empty until the maker supplies its own. */
  readonly nomSignataire: string;
  readonly telephoneAssistance: string;
  readonly portail: string;
}

/**
 * An empty contact value is left out wherever it would show: a made-up number, site or name
 * would send users to no one.
 */
export const MAKER: Fabricant = {
  nom: "MAVEKO",
  slogan: "Les applications qui font avancer les entrepreneurs.",
  titreSignataire: "Le Manager",
  nomSignataire: "",
  telephoneAssistance: "",
  portail: "",
};

/** The about screen's contact lines, only those whose value is configured. */
export function lignesContact(m: Fabricant): { libelle: string; valeur: string }[] {
  return [
    { libelle: "Assistance officielle MAVEKO (WhatsApp) :", valeur: m.telephoneAssistance.trim() },
    { libelle: "Portail officiel :", valeur: m.portail.trim() },
  ].filter((l) => l.valeur !== "");
}
