import { useCallback, useEffect, useRef, useState } from "react";
import { ouvrirBase } from "../db/schema";
import { hoteDisponible, invoquer, type Hote } from "../lib/host/detection";
import type { StockageCles } from "../lib/stockage";
import { nouvelUuid } from "../lib/uuid";
import {
  detecterCollaborateur,
  pageCourante,
  type DetectionCollaborateur,
} from "../lan/detection-collaborateur";
import type { ConflitWifi } from "../lan/session-collaborateur";
import { useCollaborateur } from "../lan/use-collaborateur";
import type { Compte } from "../accounts/compte";
import { lireComptes, lireMarqueurSession, ouvrirSession, verrouillerSession } from "../accounts/operations";
import {
  entreeDemarrage,
  MESSAGES_FIN_SESSION_COLLABORATEUR,
  RAISONS_VERROUILLAGE,
} from "../accounts/session";
import { useVeilleInactivite } from "../accounts/use-veille-inactivite";
import { chargerStructure } from "../settings/enregistrement";
import { STRUCTURE_DEFAUT, type Structure } from "../settings/profil";
import { identifiantAppareil, sourceAppareil } from "./appareil";
import { AUCUNE_PERMISSION, permissionsDe, type Permissions } from "./roles";

export interface OptionsSession {
  readonly hote: Hote;
  readonly stockage: StockageCles | undefined;
  /**
   * The principal device's own start-up work beside the session's (the LAN server's state, the
   * counts), read before the first screen; what it returns is applied with the session's state.
   */
  readonly demarrerPrincipal: () => Promise<() => void>;
  /** The version conflicts the collaborator session meets, for the shell's conflict queue. */
  readonly surConflitsWifi: (conflits: ConflitWifi[]) => void;
  /** A session opened: the frame shows the dashboard. */
  readonly surEntree: (collaborateur: boolean) => void;
  /** A session locked or signed out: the drawers close. */
  readonly surSortie: () => void;
}

/** Who is working on this device: the device's role, the account, the lock, the organisation profile. */
export function useSession({
  hote,
  stockage,
  demarrerPrincipal,
  surConflitsWifi,
  surEntree,
  surSortie,
}: OptionsSession) {
  const natif = hoteDisponible(hote);
  const [pret, setPret] = useState(false);
  const [collaborateur, setCollaborateur] = useState<DetectionCollaborateur | null>(null);
  const [compteLocal, setCompte] = useState<Compte | null>(null);
  const [comptes, setComptes] = useState<readonly Compte[]>([]);
  const [verrouille, setVerrouille] = useState(false);
  const [raisonVerrou, setRaisonVerrou] = useState("");
  // The account whose session a lock closed, so that the lock screen offers it first.
  const [idSessionVerrouillee, setIdSessionVerrouillee] = useState<string | null>(null);
  const [profilLocal, setProfil] = useState<Structure>(STRUCTURE_DEFAUT);
  const [idCourt, setIdCourt] = useState("");
  const derniereActivite = useRef(Date.now());

  // The callers' functions change with their state; the start-up and the session read the latest.
  const rappels = useRef({ demarrerPrincipal, surConflitsWifi, surEntree, surSortie });
  rappels.current = { demarrerPrincipal, surConflitsWifi, surEntree, surSortie };

  const estCollaborateur = collaborateur?.estSecondaire === true;
  // A collaborator device's account and settings come from its LAN session.
  const collab = useCollaborateur((c) => rappels.current.surConflitsWifi(c));
  const compte = estCollaborateur ? collab.etat.compte : compteLocal;
  const profil = estCollaborateur ? collab.etat.structure : profilLocal;
  const permissions: Permissions = compte ? permissionsDe(compte.role) : AUCUNE_PERMISSION;

  // Start-up, once.
  useEffect(() => {
    let annule = false;
    void (async () => {
      const detection = await detecterCollaborateur(pageCourante(natif));
      if (annule) return;
      setCollaborateur(detection);
      if (detection.estSecondaire) {
        await collab.session.restaurer();
        if (annule) return;
        derniereActivite.current = Date.now();
        setPret(true);
        return;
      }
      await ouvrirBase().catch(() => undefined);
      const lus = await lireComptes().catch(() => []);
      const depart = entreeDemarrage(lus, lireMarqueurSession());
      const structure = await chargerStructure().catch(() => STRUCTURE_DEFAUT);
      const source = await sourceAppareil({
        hote: hote.genre === "bureau" ? () => invoquer(hote.pont, "lire_source_appareil", {}) : undefined,
        mobile:
          hote.genre === "mobile" ? async () => (await hote.plugin.getAndroidId({}))?.id ?? "" : undefined,
        stockage: stockage ?? { getItem: () => null, setItem: () => {} },
        uuid: nouvelUuid,
      });
      const id = await identifiantAppareil(source);
      const appliquer = await rappels.current.demarrerPrincipal();
      if (annule) return;
      setComptes(lus);
      setCompte(depart.etat === "assistant" ? null : depart.compte);
      setVerrouille(depart.etat === "verrouille");
      setRaisonVerrou(depart.etat === "verrouille" ? depart.raison : "");
      setProfil(structure);
      setIdCourt(id.court);
      appliquer();
      setPret(true);
    })();
    return () => {
      annule = true;
    };
  }, [hote, natif, stockage, collab.session]);

  const idCompte = compte?.id ?? null;
  /** A collaborator's LAN session ends: the join screen shows `message`; the offline queue stays. */
  const deconnecterCollaborateur = useCallback(
    (message: string) => {
      rappels.current.surSortie();
      void collab.session.deconnecter(message);
    },
    [collab.session],
  );

  /** The padlock: locks a principal device, signs a collaborator out. */
  const verrouiller = useCallback(
    (raison: string = RAISONS_VERROUILLAGE.manuel) => {
      if (estCollaborateur) {
        deconnecterCollaborateur(MESSAGES_FIN_SESSION_COLLABORATEUR.manuel);
        return;
      }
      rappels.current.surSortie();
      const etat = verrouillerSession(raison);
      // A second lock (idle check while already locked) keeps the session that was locked first.
      if (!verrouille) setIdSessionVerrouillee(idCompte);
      setVerrouille(etat.verrouille);
      setRaisonVerrou(etat.raisonVerrouillage);
    },
    [estCollaborateur, deconnecterCollaborateur, idCompte, verrouille],
  );

  /** A collaborator signed in from the join screen: the dashboard, then the snapshot. */
  const connecterCollaborateur = useCallback(
    (token: string, c: unknown, structure: unknown) => {
      derniereActivite.current = Date.now();
      setVerrouille(false);
      rappels.current.surEntree(true);
      void collab.session.ouvrir(token, c, structure);
    },
    [collab.session],
  );

  /** Owner set-up finished or PIN accepted: the account is current and the dashboard shows. */
  const connecter = useCallback((c: Compte, nouveauProfil?: Structure) => {
    derniereActivite.current = Date.now();
    ouvrirSession(c);
    setCompte(c);
    if (nouveauProfil) setProfil(nouveauProfil);
    setComptes((liste) => (liste.some((x) => x.id === c.id) ? liste : [...liste, c]));
    setVerrouille(false);
    setRaisonVerrou("");
    rappels.current.surEntree(false);
  }, []);

  // Idle lock of a principal device; idle sign-out of a collaborator device (5 minutes).
  useVeilleInactivite({
    actif: pret && compte !== null && (estCollaborateur || !verrouille),
    collaborateur: estCollaborateur,
    cle: estCollaborateur ? (collab.etat.token ?? "") : (compte?.id ?? ""),
    surExpiration: (texte) => (estCollaborateur ? deconnecterCollaborateur(texte) : verrouiller(texte)),
  });

  return {
    natif,
    pret,
    collaborateur,
    estCollaborateur,
    compte,
    comptes,
    setComptes,
    verrouille,
    raisonVerrou,
    idSessionVerrouillee,
    profil,
    setProfil,
    permissions,
    idCourt,
    derniereActivite,
    collab,
    verrouiller,
    connecter,
    connecterCollaborateur,
  };
}

export type Session = ReturnType<typeof useSession>;
