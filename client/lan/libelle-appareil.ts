/** What a collaborator's device calls itself at join and sign-in, from the browser's user agent. */
export function libelleAppareil(userAgent: string): string {
  if (/android/i.test(userAgent)) return "Téléphone / Tablette Android";
  if (/iPhone|iPad|iOS/.test(userAgent)) return "iPhone / iPad";
  if (userAgent.includes("Windows")) return "Ordinateur Windows";
  if (userAgent.includes("Mac")) return "Ordinateur Mac";
  return "Navigateur collaborateur";
}
