// The maker's constants shown by the help and about screens, kept in this one place.
export { CACHET_PNG, LOGO_MAKER_PNG, SIGNATURE_PNG } from "../lib/images-marque";

export const MAKER = {
  nom: "MAVEKO",
  slogan: "Les applications qui font avancer les entrepreneurs.",
  titreSignataire: "Le Manager",
  // Placeholders until the maker supplies its own: a number and a reserved domain that reach no one.
  nomSignataire: "Direction MAVEKO",
  telephoneAssistance: "+242 00 000 00 00",
  portail: "https://maveko.example",
} as const;
