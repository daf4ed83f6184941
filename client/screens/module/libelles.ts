/** What a form shows around each field (short label, placeholder, hint) and where it goes. */
import { libelleAvecDevise } from "./montants";

/** The part of a field definition that presentation and layout read. */
export interface ChampPresente {
  readonly cle: string;
  readonly libelle?: string;
  readonly type: string;
  readonly obligatoire?: boolean;
  readonly court?: boolean;
  readonly options?: readonly string[];
  /** Name of another module that the field refers to. */
  readonly reference?: string;
}

export interface PresentationChamp {
  /** Short label, with the currency suffix for amount fields. */
  readonly libelle: string;
  /** Short label before the currency suffix. */
  readonly libelleCourt: string;
  readonly libelleComplet: string;
  readonly placeholder: string;
  readonly aide: string;
  readonly infobulle: string;
  readonly largeurEstimee: number;
  readonly demiColonne: boolean;
}

export type ProfilLargeur = "compact" | "modere" | "genereux" | "etendu" | "pleine_largeur";
export type ColonneTelephone = "half" | "full";

export const POIDS_PROFIL: Readonly<Record<ProfilLargeur, number>> = {
  compact: 10,
  modere: 20,
  genereux: 30,
  etendu: 40,
  pleine_largeur: 100,
};

const VARIANTES: Readonly<Record<string, string>> = {
  a: "[aàâä]",
  c: "[cç]",
  e: "[eéèêë]",
  i: "[iîï]",
  o: "[oôö]",
  u: "[uùûü]",
  "'": "['’]",
};

/** Pattern of a text with letter case and accents ignored (é matches e and the reverse). */
function motif(texte: string): string {
  return Array.from(texte.normalize("NFD").replace(/[\u0300-\u036f]/g, ""))
    .map((c) => VARIANTES[c.toLowerCase()] ?? c.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"))
    .join("");
}

const LETTRE = "[\\p{L}\\p{N}_]";
const mots = (liste: readonly string[]): RegExp =>
  new RegExp(`(?<!${LETTRE})(?:${liste.map(motif).join("|")})(?!${LETTRE})`, "giu");
const texte = (t: string): RegExp => new RegExp(motif(t), "giu");

const DEVISES = "FCFA|XAF|XOF|CDF|USD|EUR|F CFA";
const GROUPE_DEVISE = new RegExp(`\\s*\\([^()]*(?:${DEVISES})[^()]*\\)`, "gi");
const GROUPE = /\s*\([^()]*\)/g;

const REMPLACEMENTS: readonly (readonly [RegExp, string])[] = [
  [GROUPE_DEVISE, ""],
  [GROUPE, ""],
  [texte("Numéro d'"), "N° "],
  [texte("Numéro de la "), "N° "],
  [texte("Numéro du "), "N° "],
  [texte("Numéro de "), "N° "],
  [texte("Numéro "), "N° "],
  [
    new RegExp(
      `${motif("Date d'expiration ")}(?:${motif("de l'")}|${motif("de la ")}|${motif("du ")})?`,
      "giu",
    ),
    "Fin ",
  ],
  [texte("Date de mise en "), "Date "],
  [texte("Date prévue de "), "Date "],
  [texte("Montant total "), "Total "],
  [texte("Montant restant à "), "Reste à "],
  [new RegExp(`${motif("Montant ")}(?:${motif("du ")}|${motif("de la ")}|${motif("des ")})`, "giu"), ""],
  [texte("Quantité totale "), "Qté "],
  [texte("Nombre total de "), "Nb "],
  [texte("Nombre de "), "Nb "],
  [
    new RegExp(`${motif("Référence ")}(?:${motif("du ")}|${motif("de la ")}|${motif("d'")})?`, "giu"),
    "Réf. ",
  ],
  [texte("récapitulative "), ""],
  [texte("déductibles admises"), "déductibles"],
  [texte("réelle du "), ""],
  [mots(["calculé", "calculée"]), ""],
  [texte("actuellement "), ""],
  [mots(["concerné", "concernée", "concernés", "concernées"]), ""],
  [mots(["officiel", "officielle"]), ""],
  [mots(["constaté", "constatée", "constatés", "constatées"]), ""],
  [mots(["enregistré", "enregistrée", "enregistrés", "enregistrées"]), ""],
  [/ {2,}/g, " "],
];

const MOTS_FINAUX = new Set([
  "de",
  "du",
  "des",
  "la",
  "le",
  "les",
  "d'",
  "l'",
  "et",
  "ou",
  "en",
  "à",
  "pour",
]);

const majuscule = (t: string): string => t.charAt(0).toUpperCase() + t.slice(1);

export const libelleComplet = (champ: ChampPresente): string => (champ.libelle ?? champ.cle).trim();

/** Whether a field gets the currency suffix on its label. */
export function estMontantLibelle(champ: ChampPresente): boolean {
  if (champ.type === "montant") return true;
  if (champ.type !== "calcule") return false;
  const cle = champ.cle.toLowerCase();
  if (/moyenne|pct|pourcent/.test(cle)) return false;
  return (
    /FCFA|XAF|XOF|CDF|F CFA/i.test(libelleComplet(champ)) ||
    /montant|solde|total|part_|reste|arriere|avance|cout|prix/.test(cle)
  );
}

/** Short label before the currency suffix. */
export function libelleCourt(champ: ChampPresente): string {
  const sansDevise = libelleComplet(champ).replace(GROUPE_DEVISE, "").trim();
  let r = sansDevise;
  for (const [motifRemplacement, par] of REMPLACEMENTS) r = r.replace(motifRemplacement, par);
  if (r.length > 24) r = r.replace(/[,;:].*$/s, "");
  r = majuscule(r.trim());
  if (r.length > 22) {
    let retenu = "";
    for (const mot of r.split(" ").filter((m) => m !== "")) {
      const suivant = retenu === "" ? mot : `${retenu} ${mot}`;
      if (suivant.length > 22 && retenu.length >= 6) break;
      retenu = suivant;
    }
    if (retenu.length >= 5) {
      const morceaux = retenu.split(" ");
      const dernier = (morceaux.at(-1) ?? "").toLowerCase().replace("’", "'");
      if (morceaux.length > 1 && MOTS_FINAUX.has(dernier)) morceaux.pop();
      r = morceaux.join(" ");
    }
  }
  return r === "" ? sansDevise : r;
}

const LARGE = new Set(["M", "W", "@", "#", "%"]);
const ETROIT = new Set(["i", "l", "I", "1", "!", ".", ",", ";", ":", "'", "’", "|", "(", ")", "[", "]", " "]);
const MOYEN = new Set(["f", "r", "t", "j", "-", "/"]);
const MAJUSCULES_ACCENTUEES = new Set(Array.from("ÀÂÄÇÉÈÊËÎÏÔÖÙÛÜ"));

/** Width of a label in em, from rough per-character widths. */
export function largeurEstimee(libelle: string): number {
  let somme = 0;
  for (const c of libelle) {
    if (LARGE.has(c)) somme += 0.92;
    else if (ETROIT.has(c)) somme += 0.32;
    else if (MOYEN.has(c)) somme += 0.42;
    else if (c === "m" || c === "w") somme += 0.78;
    else if ((c >= "A" && c <= "Z") || MAJUSCULES_ACCENTUEES.has(c)) somme += 0.68;
    else somme += 0.56;
  }
  return Math.round(somme * 100) / 100;
}

const TYPES_DEMI = new Set(["date", "montant", "entier", "decimal", "calcule", "statut"]);

function peutEtreDemi(champ: ChampPresente, largeur: number): boolean {
  const typeCourt =
    TYPES_DEMI.has(champ.type) ||
    (champ.type === "select" && (champ.options ?? []).every((o) => o.length <= 20)) ||
    (champ.type === "texte" && champ.court === true);
  return typeCourt && !champ.reference && champ.type !== "textarea" && largeur <= 8.6;
}

const DEVISES_AIDE = new Set(["FCFA", "XAF", "XOF", "CDF", "AUTO"]);

function placeholderDe(champ: ChampPresente, court: string): string {
  if (champ.type === "montant") return "Ex. 25 000";
  if (champ.type === "entier") return "Ex. 1";
  if (champ.type === "decimal") return "Ex. 10,5";
  if (/telephone|tel|whatsapp/i.test(champ.cle)) return "Ex. +242 06 000 00 00";
  if (champ.type === "textarea") return "Précisions ou notes (facultatif)";
  return `Saisir ${court.toLowerCase()}`;
}

function aideDe(champ: ChampPresente, complet: string, court: string): string {
  for (const m of complet.matchAll(/\(([^()]*)\)/g)) {
    const dedans = (m[1] ?? "").trim();
    if (dedans !== "" && !DEVISES_AIDE.has(dedans.toUpperCase())) return majuscule(dedans);
  }
  if (champ.type === "montant") return "Chiffres uniquement (espaces auto)";
  if (champ.type === "calcule") return "Calcul automatique en temps réel";
  if (champ.type === "select" || champ.type === "statut") return "Choisir une option";
  if (champ.type === "textarea") return "Notes facultatives";
  return `Renseigner : ${court.toLowerCase()}`;
}

/** Everything a form shows around one field, for the organisation's currency label. */
export function presenterChamp(champ: ChampPresente, devise = "FCFA"): PresentationChamp {
  const complet = libelleComplet(champ);
  const court = libelleCourt(champ);
  const libelle = estMontantLibelle(champ) ? libelleAvecDevise(court, true, devise) : court;
  const aide = aideDe(champ, complet, court);
  const largeur = largeurEstimee(champ.obligatoire ? `${libelle} *` : libelle);
  return {
    libelle,
    libelleCourt: court,
    libelleComplet: complet,
    placeholder: placeholderDe(champ, court),
    aide,
    infobulle: `${complet} — ${aide}`,
    largeurEstimee: largeur,
    demiColonne: peutEtreDemi(champ, largeur),
  };
}

/** Half or full phone line per field: two half-capable fields share a line when consecutive. */
export function colonnesTelephone(
  champs: readonly ChampPresente[],
  devise = "FCFA",
): Record<string, ColonneTelephone> {
  const r: Record<string, ColonneTelephone> = {};
  let enAttente: string | null = null;
  for (const champ of champs) {
    if (presenterChamp(champ, devise).demiColonne) {
      if (enAttente === null) enAttente = champ.cle;
      else {
        r[enAttente] = "half";
        r[champ.cle] = "half";
        enAttente = null;
      }
    } else {
      if (enAttente !== null) r[enAttente] = "full";
      enAttente = null;
      r[champ.cle] = "full";
    }
  }
  if (enAttente !== null) r[enAttente] = "full";
  return r;
}

const contient = (t: string, liste: readonly string[]): boolean => liste.some((m) => t.includes(m));
const motDansLibelle = (libelle: string, liste: readonly string[]): boolean => mots(liste).test(libelle);

const CLES_PLEINE_LARGEUR = [
  "observation",
  "commentaire",
  "remarque",
  "note_long",
  "notes_long",
  "notelong",
  "noteslong",
  "description_long",
  "descriptionlong",
  "protocole",
  "programme_detail",
  "programmedetail",
  "consignes",
  "bibliographie",
];
const CLES_COMPACTES = new Set(
  "age coefficient coef credit credits credit_ects credits_ects credit_valides credits_valides seuil seuil_alerte seuil_mini quantite quantite_stock qte effectif effectif_presents nouveaux_visiteurs taille_foyer duree duree_jours duree_minutes heures heures_prevues temps_compose note note_obtenue note_visee taux pourcent pourcentage rang etage places chambres pax score code_postal cp".split(
    " ",
  ),
);
const CLES_NOMBRE_NON_COMPACT =
  "kilometr compteur annee surface superficie montant prix cout valeur budget solde reste verse attendu salaire loyer taxe".split(
    " ",
  );
const PREFIXES_REFERENCE = ["code", "ref", "reference", "numero", "num", "matricule"];
const CLES_ETENDUES =
  "nom_complet nom_prenom client_nom patient_nom conducteur_nom nom_patient nom_client nom_fidele nom_organisme nom_structure signataire_nom chauffeur beneficiaire employe salarie fidele responsable prescripteur enseignant designation intitule libelle motif sujet theme objet formation matiere medicament article prestation evenement email courriel".split(
    " ",
  );
/** Place and category words: such fields get a generous width. */
export const LISTE_P =
  "adresse rue avenue boulevard voie lieu emplacement etablissement universite centre organisme prestataire fournisseur grossiste bailleur compagnie hotel destination consulat departement ministere classe_therapeutique categorie rubrique poste volet bloc service guichet chapitre procedure itineraire trajet bien logement immeuble fonction signataire_fonction mutuelle entite".split(
    " ",
  );
const CLES_MODEREES =
  "ville commune localite quartier cellule pays zone telephone tel whatsapp date statut etat mode_ sens type_ session serie niveau salle amphi rayon creneau plaque immatriculation lot code ref reference numero num matricule civilite sexe genre pin identifiant kilometr surface superficie".split(
    " ",
  );

/** Width profile of a field, first rule that applies. */
export function profilLargeur(champ: ChampPresente): ProfilLargeur {
  const cle = champ.cle.toLowerCase();
  const libelle = libelleComplet(champ);
  if (champ.type === "textarea" || contient(cle, CLES_PLEINE_LARGEUR)) return "pleine_largeur";
  if (CLES_COMPACTES.has(cle) || /^(nb|nombre)_\w+$/.test(cle) || motDansLibelle(libelle, ["âge", "age"])) {
    return "compact";
  }
  if ((champ.type === "entier" || champ.type === "decimal") && !contient(cle, CLES_NOMBRE_NON_COMPACT)) {
    return "compact";
  }
  if (["date", "montant", "calcule", "statut", "booleen"].includes(champ.type)) return "modere";
  if (PREFIXES_REFERENCE.some((p) => cle === p || cle.startsWith(`${p}_`)) || champ.type === "reference") {
    return "modere";
  }
  if (champ.type === "select") {
    return (champ.options ?? []).some((o) => o.length > 24) || contient(cle, LISTE_P) ? "genereux" : "modere";
  }
  if (contient(cle, CLES_ETENDUES) || /nom complet/i.test(libelle)) return "etendu";
  if (contient(cle, LISTE_P) || motDansLibelle(libelle, ["adresse"])) return "genereux";
  if (
    contient(cle, CLES_MODEREES) ||
    motDansLibelle(libelle, ["ville", "commune", "localité", "téléphone"])
  ) {
    return "modere";
  }
  if (champ.court) return "modere";
  return "genereux";
}

/** Points of 100 shared by the fields of a row, from their weights. */
export function pourcentagesRangee(poids: readonly number[]): number[] {
  const n = poids.length;
  if (n === 0) return [];
  if (n === 1) return [100];
  const somme = poids.reduce((s, p) => s + p, 0);
  if (somme <= 0) {
    const part = Math.floor(100 / n);
    return poids.map((_, i) => (i === 0 ? 100 - part * (n - 1) : part));
  }
  if (somme === 100) return [...poids];
  const exacts = poids.map((p) => (p / somme) * 100);
  const r = exacts.map((e) => Math.max(10, Math.floor(e)));
  let total = r.reduce((s, p) => s + p, 0);
  if (total < 100) {
    const ordre = exacts
      .map((e, i) => ({ i, fraction: e - Math.floor(e), poids: poids[i] ?? 0 }))
      .sort((a, b) => b.fraction - a.fraction || b.poids - a.poids || a.i - b.i);
    for (let k = 0; total < 100; k++) {
      const cible = ordre[k % n];
      if (cible) r[cible.i] = (r[cible.i] ?? 0) + 1;
      total++;
    }
  } else if (total > 100) {
    for (let pas = 0; total > 100 && pas < 4 * n; pas++) {
      let choisi = -1;
      r.forEach((p, i) => {
        if (p > 10 && (choisi < 0 || p > (r[choisi] ?? 0))) choisi = i;
      });
      if (choisi < 0) break;
      r[choisi] = (r[choisi] ?? 0) - 1;
      total--;
    }
  }
  return r;
}

export interface PlacementChamp {
  readonly cle: string;
  readonly profil: ProfilLargeur;
  readonly poids: number;
  readonly pourcentage: number;
  readonly rangee: number;
}

interface Entree {
  readonly cle: string;
  readonly profil: ProfilLargeur;
  readonly poids: number;
}

const sommePoids = (rangee: readonly Entree[]): number => rangee.reduce((s, e) => s + e.poids, 0);

/** Rows of the wide form: at most 4 fields and 100 points a row, then a balancing pass. */
export function disposerFormulaire(champs: readonly ChampPresente[]): PlacementChamp[][] {
  const rangees: Entree[][] = [];
  let courante: Entree[] = [];
  const fermer = (): void => {
    if (courante.length > 0) rangees.push(courante);
    courante = [];
  };
  for (const champ of champs) {
    const profil = profilLargeur(champ);
    const e: Entree = { cle: champ.cle, profil, poids: POIDS_PROFIL[profil] };
    if (e.poids === 100) {
      fermer();
      rangees.push([e]);
      continue;
    }
    if (courante.length > 0 && (sommePoids(courante) + e.poids > 100 || courante.length >= 4)) fermer();
    courante.push(e);
  }
  fermer();

  for (let i = 1; i < rangees.length;) {
    const rangee = rangees[i] ?? [];
    const avant = rangees[i - 1] ?? [];
    const seul = rangee[0];
    if (rangee.length === 1 && seul && seul.poids <= 30 && avant[0]?.poids !== 100) {
      if (avant.length < 4 && sommePoids(avant) + seul.poids <= 115) {
        avant.push(seul);
        rangees.splice(i, 1);
        continue;
      }
      if (avant.length >= 2) {
        const dernier = avant.pop();
        if (dernier) rangee.unshift(dernier);
      }
    }
    i++;
  }

  return rangees.map((rangee, index) => {
    const pourcents = pourcentagesRangee(rangee.map((e) => e.poids));
    return rangee.map((e, j) => ({ ...e, pourcentage: pourcents[j] ?? 0, rangee: index }));
  });
}

export type AlignementColonne = "left" | "center" | "right";

export interface ColonneListeTelephone {
  readonly cle: string;
  readonly entete: string;
  readonly alignement: AlignementColonne;
  readonly estMontant: boolean;
}

/** Amount column of the phone list (and its totals row). */
export function estMontantListe(champ: ChampPresente | undefined): boolean {
  if (!champ) return false;
  if (champ.type === "montant") return true;
  if (champ.type !== "calcule") return false;
  const cle = champ.cle.toLowerCase();
  return (
    /montant|solde|total|verse|attendu|arriere|avance|cout|prix|part_/.test(cle) && !/moyenne|pct/.test(cle)
  );
}

/** Short header of a phone list column. */
export function enteteCourt(champ: ChampPresente): string {
  const l = libelleComplet(champ).replace(GROUPE, "").trim();
  const debut = (d: string): boolean => new RegExp(`^${motif(d)}`, "iu").test(l);
  if (debut("immatriculation")) return "Véhicule";
  if (debut("numéro") || /n°/i.test(l)) return "Réf.";
  if (debut("catégorie")) return "Cat.";
  if (debut("conducteur")) return "Conducteur";
  if (debut("statut")) return "Statut";
  if (debut("date")) return "Date";
  if (debut("montant réellement versé")) return "Versé";
  if (debut("montant attendu")) return "Attendu";
  if (debut("reste à verser") || new RegExp(motif("arriér"), "iu").test(l)) return "Arriéré";
  if (debut("solde")) return "Solde";
  if (debut("coût total")) return "Coût";
  if (debut("montant")) return "Montant";
  if (debut("prix")) return "Prix";
  if (l.length <= 13) return l;
  const premier = l.split(" ")[0] ?? "";
  return premier.length >= 4 && premier.length <= 13 ? premier : l.slice(0, 12);
}

/** At most 3 columns for the phone list: the reference, the next ones, the amount, the status. */
export function colonnesListeTelephone(module: {
  readonly champs: readonly ChampPresente[];
  readonly colonnes?: readonly string[];
}): ColonneListeTelephone[] {
  const parCle = new Map(module.champs.map((c) => [c.cle, c]));
  const colonnes =
    module.colonnes && module.colonnes.length > 0
      ? module.colonnes
      : module.champs.slice(0, 3).map((c) => c.cle);
  const s = colonnes.find((k) => parCle.get(k)?.type === "statut");
  const a = colonnes.slice(1).find((k) => estMontantListe(parCle.get(k)));
  const premiere = colonnes[0];
  if (premiere === undefined) return [];
  const prises = [premiere];
  const limite = s !== undefined ? 2 : 3;
  for (const k of colonnes.slice(1)) {
    if (prises.length >= limite) break;
    if (k !== s && k !== a) prises.push(k);
  }
  if (a !== undefined) {
    if (prises.length < limite) prises.push(a);
    else if (prises.length >= 2) prises[prises.length - 1] = a;
  }
  if (s !== undefined) prises.push(s);
  return prises.map((cle) => {
    const champ = parCle.get(cle) ?? { cle, type: "texte" };
    const estMontant = estMontantListe(champ);
    const alignement: AlignementColonne =
      estMontant || champ.type === "entier" || champ.type === "decimal"
        ? "right"
        : champ.type === "statut" || champ.type === "date"
          ? "center"
          : "left";
    return { cle, entete: enteteCourt(champ), alignement, estMontant };
  });
}
