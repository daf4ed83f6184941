import { couleurStatut } from "./liste";

export function BadgeStatut({ statut }: { statut: unknown }) {
  const t = statut === undefined || statut === null ? "" : String(statut);
  return <span className={`mv-badge mv-badge-${couleurStatut(t)}`}>{t}</span>;
}

export function BadgeExemple({ court }: { court?: boolean }) {
  return <span className="mv-badge mv-badge-gris mv-badge-exemple">{court ? "EX" : "EXEMPLE"}</span>;
}
