// Temporary bridge to the organisation profile until the settings feature lands; the shell reads
// the profile only through this file.
export interface ProfilOrganisation {
  readonly nomOrganisme: string;
  readonly paysCode: string;
  readonly devise: string;
  readonly [membre: string]: unknown;
}

export const PROFIL_PAR_DEFAUT: ProfilOrganisation = {
  nomOrganisme: "Mon Entreprise",
  paysCode: "CG",
  devise: "FCFA",
};

export function lireProfil(stocke: unknown): ProfilOrganisation {
  return typeof stocke === "object" && stocke !== null
    ? { ...PROFIL_PAR_DEFAUT, ...(stocke as Record<string, unknown>) }
    : PROFIL_PAR_DEFAUT;
}

export function nomPays(code: string): string {
  return code === "CG" ? "République du Congo" : code;
}
