// The collaborator's calls to the LAN server that served the page. Each answer is read into a
// plain object; network failures and unreadable bodies become the French messages of the protocol.
// A write's answer is handed back as it came: `classerReponseEcriture` says what it means. Paths,
// members and the meaning of each status come from the API description (contrat-lan.ts).
import { avecCause } from "../lib/echec";
import {
  ROUTES_LAN,
  type DemandeLogin,
  type DemandeMutate,
  type Lu,
  type RetourLogin,
  type RetourRejoindre,
  type RetourSalt,
} from "./contrat-lan";
import type { Corps, ReponseBrute } from "./issue-ecriture";
import { sensDuStatut } from "./statut-lan";

export type { Corps, ReponseBrute };

export type Recuperer = (url: string, init?: RequestInit) => Promise<Response>;

export const MESSAGE_RESEAU = "Réseau Wi-Fi temporairement inaccessible.";

export interface ReponseSnapshot {
  readonly ok: boolean;
  readonly revoque?: boolean;
  readonly erreur?: string;
  readonly corps?: Corps;
}

export interface ApiCollaborateur {
  rejoindre(code: string, deviceLabel: string): Promise<Lu<RetourRejoindre>>;
  sel(identifiant: string): Promise<Lu<RetourSalt>>;
  connexion(demande: DemandeLogin): Promise<Lu<RetourLogin>>;
  snapshot(token: string): Promise<ReponseSnapshot>;
  ecrire(token: string, corps: DemandeMutate): Promise<ReponseBrute>;
  deconnexion(token: string): Promise<void>;
}

const estObjet = (v: unknown): v is Corps => typeof v === "object" && v !== null && !Array.isArray(v);
const texte = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);

async function lireCorps(r: Response): Promise<Corps | null> {
  try {
    const v: unknown = await r.json();
    return estObjet(v) ? v : null;
  } catch {
    return null;
  }
}

/** The JSON body whatever the status; a body that is not an object throws like the network does. */
async function corpsObligatoire(r: Response): Promise<Corps> {
  const corps = await lireCorps(r);
  if (!corps) throw new Error("Réponse illisible.");
  return corps;
}

export function apiCollaborateur(recuperer: Recuperer = (u, i) => fetch(u, i)): ApiCollaborateur {
  const json = (methode: string, corps: object, token?: string): RequestInit => ({
    method: methode,
    headers: {
      "Content-Type": "application/json",
      ...(token !== undefined ? { Authorization: `Bearer ${token}` } : {}),
    },
    body: JSON.stringify(corps),
    cache: "no-store",
  });
  return {
    async rejoindre(code, deviceLabel) {
      const r = await recuperer(
        ROUTES_LAN.rejoindre.chemin,
        json("POST", { code: code.trim(), device_label: deviceLabel }),
      );
      return corpsObligatoire(r);
    },
    async sel(identifiant) {
      const id = encodeURIComponent(identifiant.trim().toLowerCase());
      const r = await recuperer(`${ROUTES_LAN.salt.chemin}?identifiant=${id}`, {
        headers: { Accept: "application/json" },
        cache: "no-store",
      });
      return corpsObligatoire(r);
    },
    async connexion(demande) {
      return corpsObligatoire(await recuperer(ROUTES_LAN.login.chemin, json("POST", demande)));
    },
    async snapshot(token) {
      let r: Response;
      try {
        r = await recuperer(ROUTES_LAN.snapshot.chemin, {
          headers: { Authorization: `Bearer ${token}`, Accept: "application/json" },
          cache: "no-store",
        });
      } catch (e) {
        return avecCause({ ok: false, erreur: MESSAGE_RESEAU }, e);
      }
      const corps = await lireCorps(r);
      // A 403 has always ended the session here too, although this host answers 401.
      if (sensDuStatut("snapshot", r.status) === "session" || r.status === 403) {
        return {
          ok: false,
          revoque: true,
          erreur: texte(corps?.erreur) ?? "Session expirée ou révoquée par le Propriétaire.",
        };
      }
      if (!corps) return { ok: false, erreur: MESSAGE_RESEAU };
      return { ok: corps.ok === true, erreur: texte(corps.erreur), corps };
    },
    async ecrire(token, corpsDemande) {
      let r: Response;
      try {
        r = await recuperer(ROUTES_LAN.mutate.chemin, json("POST", corpsDemande, token));
      } catch (e) {
        return avecCause({ statut: null, corps: null }, e);
      }
      return { statut: r.status, corps: await lireCorps(r) };
    },
    async deconnexion(token) {
      try {
        await recuperer(ROUTES_LAN.logout.chemin, json("POST", {}, token));
      } catch {
        // Signing out never waits on the network: the token is already gone here.
      }
    },
  };
}
