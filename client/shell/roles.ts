/** The four roles of an account; any other stored value is treated as `lecteur`. */
export type Role = "proprietaire" | "gestionnaire" | "operateur" | "lecteur";

export interface Permissions {
  readonly peutEcrire: boolean;
  readonly peutSupprimer: boolean;
  readonly peutGererEquipe: boolean;
  readonly peutGererParametres: boolean;
  readonly peutVoirAudit: boolean;
}

const LIBELLES: Record<Role, string> = {
  proprietaire: "Propriétaire",
  gestionnaire: "Gestionnaire",
  operateur: "Opérateur",
  lecteur: "Lecteur",
};

const PERMISSIONS: Record<Role, Permissions> = {
  proprietaire: {
    peutEcrire: true,
    peutSupprimer: true,
    peutGererEquipe: true,
    peutGererParametres: true,
    peutVoirAudit: true,
  },
  gestionnaire: {
    peutEcrire: true,
    peutSupprimer: true,
    peutGererEquipe: false,
    peutGererParametres: false,
    peutVoirAudit: true,
  },
  operateur: {
    peutEcrire: true,
    peutSupprimer: false,
    peutGererEquipe: false,
    peutGererParametres: false,
    peutVoirAudit: false,
  },
  lecteur: {
    peutEcrire: false,
    peutSupprimer: false,
    peutGererEquipe: false,
    peutGererParametres: false,
    peutVoirAudit: false,
  },
};

export function roleConnu(role: unknown): Role {
  return typeof role === "string" && Object.hasOwn(LIBELLES, role) ? (role as Role) : "lecteur";
}

export function libelleRole(role: unknown): string {
  return LIBELLES[roleConnu(role)];
}

/** The only place that decides what a role may do. */
export function permissionsDe(role: unknown): Permissions {
  return PERMISSIONS[roleConnu(role)];
}

export const AUCUNE_PERMISSION: Permissions = PERMISSIONS.lecteur;
