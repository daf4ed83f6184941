/** An iCalendar file (RFC 5545) of whole-day events: escaping, folding at 75 octets, CRLF lines. */

export interface EvenementJour {
  /** Stable across exports, so that a second import updates the same event. */
  readonly uid: string;
  /** The day, "AAAAMMJJ". */
  readonly jour: string;
  readonly resume: string;
  readonly lieu?: string;
  readonly description?: string;
  /** A reminder this long before the start of the day, e.g. "-PT15H" (the day before, 09:00). */
  readonly rappel?: string;
}

export const PRODID = "-//MAVEKO//Ovelune Pro 1.0.1//FR";
export const MIME_ICS = "text/calendar;charset=utf-8";
const LIMITE_OCTETS = 75;

/** TEXT value escaping: backslash, semicolon, comma, and line breaks as "\n". */
export function echapperTexte(texte: string): string {
  return texte
    .replace(/\\/g, "\\\\")
    .replace(/;/g, "\\;")
    .replace(/,/g, "\\,")
    .replace(/\r\n|\r|\n/g, "\\n");
}

const octetsUtf8 = (point: number): number =>
  point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;

/**
 * Folds a content line so that no physical line exceeds 75 octets; each continuation starts
 * with one space. Whole characters only: a UTF-8 sequence is never split.
 */
export function plierLigne(ligne: string): string[] {
  const lignes: string[] = [];
  let courante = "";
  let taille = 0;
  for (const caractere of ligne) {
    const n = octetsUtf8(caractere.codePointAt(0) ?? 0);
    if (taille + n > LIMITE_OCTETS) {
      lignes.push(courante);
      courante = " ";
      taille = 1;
    }
    courante += caractere;
    taille += n;
  }
  lignes.push(courante);
  return lignes;
}

/** "AAAAMMJJTHHMMSSZ" of an instant. */
export function horodatageUtc(instant: Date): string {
  return instant
    .toISOString()
    .replace(/[-:]/g, "")
    .replace(/\.\d{3}/, "");
}

/** The whole file; every line, the last included, ends with CRLF. */
export function calendrierIcs(evenements: readonly EvenementJour[], instant: Date, nom?: string): string {
  const dtstamp = horodatageUtc(instant);
  const lignes = [
    "BEGIN:VCALENDAR",
    "VERSION:2.0",
    `PRODID:${PRODID}`,
    "CALSCALE:GREGORIAN",
    "METHOD:PUBLISH",
  ];
  if (nom) lignes.push(`X-WR-CALNAME:${echapperTexte(nom)}`);
  for (const e of evenements) {
    lignes.push(
      "BEGIN:VEVENT",
      `UID:${echapperTexte(e.uid)}`,
      `DTSTAMP:${dtstamp}`,
      `DTSTART;VALUE=DATE:${e.jour}`,
      `SUMMARY:${echapperTexte(e.resume)}`,
    );
    if (e.lieu) lignes.push(`LOCATION:${echapperTexte(e.lieu)}`);
    if (e.description) lignes.push(`DESCRIPTION:${echapperTexte(e.description)}`);
    if (e.rappel) {
      lignes.push(
        "BEGIN:VALARM",
        "ACTION:DISPLAY",
        `DESCRIPTION:${echapperTexte(e.resume)}`,
        `TRIGGER:${e.rappel}`,
        "END:VALARM",
      );
    }
    lignes.push("END:VEVENT");
  }
  lignes.push("END:VCALENDAR");
  return lignes.flatMap(plierLigne).join("\r\n") + "\r\n";
}
