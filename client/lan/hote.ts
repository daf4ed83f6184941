// The principal device's LAN server panel: start, stop, connected devices, revoking one.
import { journaliser } from "../db/journal";
import { moduleParTable } from "../modules/modules";
import type { ModificationNonEcrite } from "./cycle";
import {
  etatWifiParDefaut,
  PORT_WIFI_PAR_DEFAUT,
  type EtatServeurWifi,
  type ServeurWifi,
} from "../lib/host/wifi";

export const MESSAGES_HOTE = {
  navigateur:
    "Le serveur Wi-Fi local intégré s'exécute nativement sur l'application Windows (.exe) et Android (.apk). En aperçu navigateur, utilisez les paquets de synchronisation (.json) ou lancez l'application installée.",
  arrete: "Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.",
  echec: "Impossible de basculer le serveur Wi-Fi local : ",
  echecRevocation: "Impossible de révoquer cet appareil : ",
} as const;

export const messageDemarrage = (urlBase: string): string =>
  `Partage Wi-Fi local actif sur ${urlBase}. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.`;

export interface SessionWifi {
  readonly token: string;
  readonly identifiant: string;
  readonly nom_complet: string;
  readonly role: string;
  readonly device_label: string;
  readonly derniere_activite_ms: number;
}

const texte = (v: unknown): string => (typeof v === "string" ? v : "");

/** The host's session list, as far as it can be read; entries without a token are dropped. */
export function lireSessions(valeur: unknown): SessionWifi[] {
  if (!Array.isArray(valeur)) return [];
  return valeur.flatMap((v) => {
    if (typeof v !== "object" || v === null) return [];
    const o = v as Record<string, unknown>;
    const token = texte(o.token);
    if (!token) return [];
    const ms = Number(o.derniere_activite_ms);
    return [
      {
        token,
        identifiant: texte(o.identifiant),
        nom_complet: texte(o.nom_complet),
        role: texte(o.role),
        device_label: texte(o.device_label),
        derniere_activite_ms: Number.isFinite(ms) ? ms : 0,
      },
    ];
  });
}

/** Where invitation links point: the running server's address, else the page's own origin. */
export const baseDesLiens = (etat: EtatServeurWifi | null | undefined, origine: string): string =>
  etat?.actif && etat.url_base ? etat.url_base : origine;

const erreurTexte = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export type ResultatHote = { ok: boolean; etat: EtatServeurWifi; message: string };

/** The panel's one button: stops a running server, starts a stopped one with a fresh snapshot. */
export async function basculerServeur(options: {
  readonly serveur: ServeurWifi;
  readonly etat: EtatServeurWifi;
  readonly natif: boolean;
  readonly snapshot: () => Promise<string>;
  readonly utilisateur: string;
}): Promise<ResultatHote> {
  const { serveur, etat, natif, snapshot, utilisateur } = options;
  if (!natif) return { ok: false, etat, message: MESSAGES_HOTE.navigateur };
  try {
    if (etat.actif) {
      await serveur.arreter();
      const arrete = { ...etatWifiParDefaut(), actif: false };
      await journaliser(utilisateur, "ARRET_WIFI_LOCAL", "serveur_lan", "arrete");
      return { ok: true, etat: arrete, message: MESSAGES_HOTE.arrete };
    }
    const demarre = await serveur.demarrer(await snapshot(), PORT_WIFI_PAR_DEFAUT);
    await journaliser(utilisateur, "DEMARRAGE_WIFI_LOCAL", demarre.url_base, "actif");
    return { ok: true, etat: demarre, message: messageDemarrage(demarre.url_base) };
  } catch (e) {
    return { ok: false, etat, message: MESSAGES_HOTE.echec + erreurTexte(e) };
  }
}

/** Revokes one device's session on the host, journals it and drops its row. */
export async function revoquerAppareil(
  serveur: ServeurWifi,
  etat: EtatServeurWifi,
  session: SessionWifi,
  utilisateur: string,
): Promise<ResultatHote> {
  const cible = `${session.identifiant} (${session.device_label})`;
  try {
    await serveur.revoquerSession(session.token);
    // Only a prefix of a token that is already dead goes to the journal.
    await journaliser(utilisateur, "REVOCATION_APPAREIL_WIFI", cible, session.token.slice(0, 10));
    const sessions = etat.sessions.filter(
      (s) => typeof s !== "object" || s === null || (s as { token?: unknown }).token !== session.token,
    );
    return {
      ok: true,
      etat: { ...etat, sessions },
      message: `Appareil « ${cible} » déconnecté et révoqué immédiatement.`,
    };
  } catch (e) {
    return { ok: false, etat, message: MESSAGES_HOTE.echecRevocation + erreurTexte(e) };
  }
}

const deux = (n: number) => String(n).padStart(2, "0");

/** "HH:MM:SS" in local time. */
export function heureActivite(ms: number): string {
  const d = new Date(ms);
  return `${deux(d.getHours())}:${deux(d.getMinutes())}:${deux(d.getSeconds())}`;
}

/** One line of the team screen's list of collaborators' changes this device has not stored. */
export function libelleNonEcrite(m: ModificationNonEcrite): string {
  const module = moduleParTable(m.table);
  const nom = module ? (module.nomCourt ?? module.nom) : m.table;
  const suite =
    m.echecs > 0
      ? `${m.echecs} essais en échec, nouvel essai automatique toutes les 2 secondes`
      : "refusée définitivement";
  return `${nom} · fiche ${m.id || "sans identifiant"} · par ${m.utilisateur} : ${m.erreur} (${suite})`;
}
