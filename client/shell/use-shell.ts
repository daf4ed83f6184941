import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ouvrirBase } from "../db/schema";
import { detecterHote, hoteDisponible, invoquer } from "../lib/host/detection";
import { serveurWifi, type EtatServeurWifi } from "../lib/host/wifi";
import {
  creerCycleLan,
  entretenirCycleLan,
  etatApresCycle,
  type ModificationNonEcrite,
  type ResultatCycleLan,
} from "../lan/cycle";
import {
  detecterCollaborateur,
  pageCourante,
  type DetectionCollaborateur,
} from "../lan/detection-collaborateur";
import { useCollaborateur } from "../lan/use-collaborateur";
import type { ConflitWifi } from "../lan/session-collaborateur";
import { PREMIER_MODULE } from "../modules/modules";
import { identifiantAppareil, sourceAppareil } from "./appareil";
import {
  lirePreferences,
  ecrirePreferences,
  type PreferencesFormulaire,
} from "./affichage/preferences-formulaire";
import { stockageWeb } from "../lib/stockage";
import { nouvelUuid } from "../lib/uuid";
import { ecrireTheme, lireTheme, themeInverse, type Theme } from "./affichage/theme";
import type { Compte } from "../accounts/compte";
import { lireComptes, lireMarqueurSession, ouvrirSession, verrouillerSession } from "../accounts/operations";
import {
  entreeDemarrage,
  MESSAGES_FIN_SESSION_COLLABORATEUR,
  RAISONS_VERROUILLAGE,
} from "../accounts/session";
import { useVeilleInactivite } from "../accounts/use-veille-inactivite";
import type { EtatDialogueSauvegarde } from "../exchange/dialogue";
import { useFileConflits } from "../exchange/use-file-conflits";
import {
  chargerStructure,
  enregistrerStructure,
  MESSAGE_ENREGISTREMENT_DEFAUT,
} from "../settings/enregistrement";
import { STRUCTURE_DEFAUT, type Structure } from "../settings/profil";
import { compterFiches, type Compteurs } from "./compteurs";
import { DEPOT_LOCAL, depotDeLAppareil } from "./depot-appareil";
import { cleEcran, messageDe, poserMessage, type MessageEcran } from "./messages";
import type { Ecran } from "./ecrans";
import {
  allerA as calculerAllerA,
  ouvrirModule as calculerOuvrirModule,
  retourHistorique,
} from "./navigation";
import type { EtatNavigation } from "./navigation";
import { AUCUNE_PERMISSION, permissionsDe, type Permissions } from "./roles";

export type VueModule = "liste" | "formulaire" | "fiche";

export interface Tiroirs {
  readonly modules: boolean;
  readonly plus: boolean;
}

const TIROIRS_FERMES: Tiroirs = { modules: false, plus: false };

function defilerEnHaut(): void {
  try {
    globalThis.scrollTo?.({ top: 0 });
  } catch {
    // Scrolling is a comfort only.
  }
}

/** The shell's state and operations; screens get what they need from here through the frame. */
export function useShell() {
  const hote = useMemo(() => detecterHote(), []);
  const natif = hoteDisponible(hote);
  const stockage = useMemo(() => stockageWeb("localStorage"), []);

  const [pret, setPret] = useState(false);
  const [collaborateur, setCollaborateur] = useState<DetectionCollaborateur | null>(null);
  const [compteLocal, setCompte] = useState<Compte | null>(null);
  const [comptes, setComptes] = useState<readonly Compte[]>([]);
  const [verrouille, setVerrouille] = useState(false);
  const [raisonVerrou, setRaisonVerrou] = useState("");
  // The account whose session a lock closed, so that the lock screen offers it first.
  const [idSessionVerrouillee, setIdSessionVerrouillee] = useState<string | null>(null);
  const [profilLocal, setProfil] = useState<Structure>(STRUCTURE_DEFAUT);
  const [nav, setNav] = useState<EtatNavigation>({
    ecran: "accueil",
    moduleId: PREMIER_MODULE.id,
    historique: [],
  });
  const [formulaireModifie, setFormulaireModifie] = useState(false);
  const [vueModule, setVueModule] = useState<VueModule>("liste");
  const [actionEnAttente, setActionEnAttente] = useState<(() => void) | null>(null);
  const [modeFormation, setModeFormation] = useState(false);
  const [tiroirs, setTiroirs] = useState<Tiroirs>(TIROIRS_FERMES);
  const [barreLateralePliee, setBarreLateralePliee] = useState(false);
  const [compteurs, setCompteurs] = useState<Compteurs>({});
  const [idCourt, setIdCourt] = useState("");
  const [etatWifi, setEtatWifi] = useState<EtatServeurWifi | null>(null);
  const [nonEcritesLan, setNonEcritesLan] = useState<readonly ModificationNonEcrite[]>([]);
  // Pulled changes this device still has to store: the cycle keeps running for them.
  const [changementsRetenus, setChangementsRetenus] = useState(false);
  const [messageEcran, setMessageEcran] = useState<MessageEcran | null>(null);
  const [dialogueSauvegarde, setDialogueSauvegarde] = useState<EtatDialogueSauvegarde | null>(null);
  const [refusOuverts, setRefusOuverts] = useState(false);
  const [theme, setTheme] = useState<Theme>(() => lireTheme(stockage));
  const [telephone, setTelephone] = useState(false);
  const [preferences, setPreferences] = useState<PreferencesFormulaire>(() =>
    lirePreferences(stockage, false),
  );

  const estCollaborateur = collaborateur?.estSecondaire === true;
  // A collaborator device's account and settings come from its LAN session.
  const conflitsWifi = useRef<(c: ConflitWifi[]) => void>(() => {});
  const collab = useCollaborateur((c) => conflitsWifi.current(c));
  const compte = estCollaborateur ? collab.etat.compte : compteLocal;
  const profil = estCollaborateur ? collab.etat.structure : profilLocal;

  // The records port, chosen once the start-up has found out which device this is; screens and
  // features read and write records through it only (provided at the root).
  const depot = useMemo(
    () => depotDeLAppareil(collaborateur?.estSecondaire === true, collab.session),
    [collaborateur, collab.session],
  );

  const serveur = useMemo(() => serveurWifi(hote), [hote]);
  const profilCourant = useRef(profil);
  profilCourant.current = profil;
  const surResultatCycle = useRef<(r: ResultatCycleLan) => void>(() => {});
  const serveurActif = useRef(false);
  serveurActif.current = etatWifi?.actif === true;
  const cycle = useMemo(
    () =>
      creerCycleLan({
        serveur,
        structure: () => profilCourant.current,
        surResultat: (r) => surResultatCycle.current(r),
        // A stopped server gets no snapshot: the cycle then only takes in what the host kept.
        pousser: () => serveurActif.current,
      }),
    [serveur],
  );
  const permissions: Permissions = compte ? permissionsDe(compte.role) : AUCUNE_PERMISSION;
  const derniereActivite = useRef(Date.now());

  // Messages: each producer speaks for the screen it was given on, never for whatever is shown later.
  const ecranCourant = cleEcran(nav);
  const message = messageDe(messageEcran, ecranCourant);
  const messagePour = useCallback(
    (ecran: string) => (texte: string) => setMessageEcran(poserMessage(texte, ecran)),
    [],
  );
  const setMessage = useMemo(() => messagePour(ecranCourant), [messagePour, ecranCourant]);
  // The conflict dialog reports in the team screen's area, where the packages that bring conflicts are.
  const messageConflits = useMemo(
    () => (estCollaborateur ? setMessage : messagePour("equipe")),
    [estCollaborateur, setMessage, messagePour],
  );

  const rafraichirCompteurs = useCallback(async () => {
    try {
      setCompteurs(await compterFiches(depot));
    } catch {
      // Records that cannot be read leave the last counts in place.
    }
  }, [depot]);

  // Open sync conflicts; a collaborator's LAN conflicts will join this queue too.
  const conflits = useFileConflits({
    utilisateur: compte?.identifiant ?? "proprietaire",
    onMessage: messageConflits,
    onDonneesModifiees: rafraichirCompteurs,
    resoudreWifi: estCollaborateur && collab.etat.token ? collab.session.resoudre : undefined,
  });
  const ajouterConflits = conflits.ajouter;
  conflitsWifi.current = ajouterConflits;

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
      const wifi = natif ? await serveurWifi(hote).lireEtat() : null;
      const nombres = await compterFiches(DEPOT_LOCAL).catch(() => ({}));
      if (annule) return;
      setComptes(lus);
      setCompte(depart.etat === "assistant" ? null : depart.compte);
      setVerrouille(depart.etat === "verrouille");
      setRaisonVerrou(depart.etat === "verrouille" ? depart.raison : "");
      setProfil(structure);
      setIdCourt(id.court);
      setEtatWifi(wifi);
      setCompteurs(nombres);
      setPret(true);
      // Changes the host accepted before this start wait there, server running or not: take them in
      // now, with no action from the owner.
      if (natif) void cycle.demander();
    })();
    return () => {
      annule = true;
    };
  }, [hote, natif, stockage, collab.session, cycle]);

  // Theme and form sizes follow the account and the layout.
  useEffect(() => {
    setTheme(lireTheme(stockage, compte?.id));
  }, [stockage, compte?.id]);
  useEffect(() => {
    document.documentElement.dataset.theme = theme;
    ecrireTheme(stockage, theme, compte?.id);
  }, [stockage, theme, compte?.id]);
  useEffect(() => {
    setPreferences(lirePreferences(stockage, telephone, compte?.id));
  }, [stockage, telephone, compte?.id]);
  useEffect(() => {
    const appliquees = ecrirePreferences(stockage, preferences, telephone, compte?.id);
    const racine = document.documentElement.style;
    racine.setProperty("--maveko-field-height", `${appliquees.hauteurChampPx}px`);
    racine.setProperty("--maveko-label-gap", `${appliquees.espacementLibellePx}px`);
  }, [stockage, preferences, telephone, compte?.id]);

  /** Runs a navigation now, or keeps it for the leave-form dialog when a form has unsaved changes. */
  const garde = useCallback(
    (action: () => void) => {
      if (nav.ecran === "module" && formulaireModifie) {
        setTiroirs(TIROIRS_FERMES);
        setActionEnAttente(() => action);
      } else {
        action();
      }
    },
    [nav.ecran, formulaireModifie],
  );

  const arriverSur = useCallback(
    (suivant: EtatNavigation) => {
      setMessageEcran(null);
      setFormulaireModifie(false);
      setVueModule("liste");
      setNav(suivant);
      setTiroirs(TIROIRS_FERMES);
      defilerEnHaut();
      if (suivant.ecran === "accueil") void rafraichirCompteurs();
    },
    [rafraichirCompteurs],
  );

  const allerA = useCallback(
    (ecran: Ecran, reinitialiser = false) => {
      const suivant = calculerAllerA(nav, ecran, reinitialiser, permissions, estCollaborateur);
      if (suivant) garde(() => arriverSur(suivant));
    },
    [nav, permissions, estCollaborateur, garde, arriverSur],
  );

  const ouvrirModule = useCallback(
    (moduleId: string) => garde(() => arriverSur(calculerOuvrirModule(nav, moduleId))),
    [nav, garde, arriverSur],
  );

  // A record that a dashboard link asked for, shown by its module screen once it has read its list.
  const [ficheDemandee, setFicheDemandee] = useState<{ moduleId: string; id: string } | null>(null);
  const ouvrirFiche = useCallback(
    (moduleId: string, id: string) =>
      garde(() => {
        setFicheDemandee({ moduleId, id });
        arriverSur(calculerOuvrirModule(nav, moduleId));
      }),
    [nav, garde, arriverSur],
  );
  const ficheDemandeeTraitee = useCallback(() => setFicheDemandee(null), []);

  const idCompte = compte?.id ?? null;
  /** A collaborator's LAN session ends: the join screen shows `message`; the offline queue stays. */
  const viderConflits = conflits.vider;
  const deconnecterCollaborateur = useCallback(
    (message: string) => {
      setTiroirs(TIROIRS_FERMES);
      void collab.session.deconnecter(message);
    },
    [collab.session],
  );

  // However a collaborator's session ended (sign-out, revocation, expiry), its dialogs go with it.
  const sessionOuverte = collab.etat.token !== null;
  useEffect(() => {
    if (!estCollaborateur || sessionOuverte) return;
    viderConflits();
    setRefusOuverts(false);
    setModeFormation(false);
  }, [estCollaborateur, sessionOuverte, viderConflits]);

  /** The padlock: locks a principal device, signs a collaborator out. */
  const verrouiller = useCallback(
    (raison: string = RAISONS_VERROUILLAGE.manuel) => {
      if (estCollaborateur) {
        deconnecterCollaborateur(MESSAGES_FIN_SESSION_COLLABORATEUR.manuel);
        return;
      }
      setTiroirs(TIROIRS_FERMES);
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
      setNav((n) => ({ ...n, ecran: "accueil", historique: [] }));
      setFormulaireModifie(false);
      setVueModule("liste");
      void collab.session.ouvrir(token, c, structure);
    },
    [collab.session],
  );

  /** Owner set-up finished or PIN accepted: the account is current and the dashboard shows. */
  const connecter = useCallback(
    (c: Compte, nouveauProfil?: Structure) => {
      derniereActivite.current = Date.now();
      ouvrirSession(c);
      setCompte(c);
      if (nouveauProfil) setProfil(nouveauProfil);
      setComptes((liste) => (liste.some((x) => x.id === c.id) ? liste : [...liste, c]));
      setVerrouille(false);
      setRaisonVerrou("");
      setMessageEcran(null);
      setNav((n) => ({ ...n, ecran: "accueil", historique: [] }));
      void rafraichirCompteurs();
    },
    [rafraichirCompteurs],
  );

  const enregistrerProfil = useCallback(
    async (nouveau: Structure, texte: string = MESSAGE_ENREGISTREMENT_DEFAUT) => {
      setProfil(nouveau);
      try {
        await enregistrerStructure(nouveau, compte?.identifiant ?? "proprietaire");
        setMessage(texte);
      } catch (e) {
        setMessage(
          `Enregistrement des paramètres impossible : ${e instanceof Error ? e.message : String(e)}`,
        );
      }
    },
    [compte?.identifiant, setMessage],
  );

  // Idle lock of a principal device; idle sign-out of a collaborator device (5 minutes).
  useVeilleInactivite({
    actif: pret && compte !== null && (estCollaborateur || !verrouille),
    collaborateur: estCollaborateur,
    cle: estCollaborateur ? (collab.etat.token ?? "") : (compte?.id ?? ""),
    surExpiration: (texte) => (estCollaborateur ? deconnecterCollaborateur(texte) : verrouiller(texte)),
  });

  /** "Practise on this form": that module, in training mode. */
  const entrainerSur = useCallback(
    (moduleId: string) => {
      setModeFormation(true);
      arriverSur(calculerOuvrirModule(nav, moduleId));
    },
    [nav, arriverSur],
  );

  const chargerExemples = useCallback(async () => {
    if (!compte || !permissions.peutEcrire || !depot.chargerExemples) return;
    await depot.chargerExemples(compte.identifiant);
    await rafraichirCompteurs();
  }, [compte, permissions.peutEcrire, depot, rafraichirCompteurs]);

  /** The Back chain, first step that applies. */
  const retour = useCallback(() => {
    if (document.querySelector(".maveko-cal-popover")) {
      window.dispatchEvent(new Event("maveko-back-cal"));
      return;
    }
    if (actionEnAttente) {
      setActionEnAttente(null);
      return;
    }
    if (dialogueSauvegarde) {
      setDialogueSauvegarde(null);
      return;
    }
    if (refusOuverts) {
      setRefusOuverts(false);
      return;
    }
    if (conflits.conflits.length > 0) {
      conflits.vider();
      return;
    }
    if (tiroirs.modules || tiroirs.plus) {
      setTiroirs(TIROIRS_FERMES);
      return;
    }
    const evenement = new Event("maveko-back-module", { cancelable: true });
    if (!window.dispatchEvent(evenement)) return;
    const suivant = retourHistorique(nav);
    if (!suivant) return;
    setMessageEcran(null);
    setNav(suivant);
    if (suivant.ecran === "accueil") void rafraichirCompteurs();
  }, [actionEnAttente, dialogueSauvegarde, refusOuverts, conflits, tiroirs, nav, rafraichirCompteurs]);

  useEffect(() => {
    const ecouter = () => retour();
    window.addEventListener("maveko-back", ecouter);
    return () => window.removeEventListener("maveko-back", ecouter);
  }, [retour]);

  // What a LAN exchange cycle brings: fresh accounts, sessions and counts.
  surResultatCycle.current = (r) => {
    if (r.comptes) setComptes(r.comptes);
    if (r.fichesEcrites > 0) void rafraichirCompteurs();
    setEtatWifi((e) => (e ? etatApresCycle(e, r) : e));
    setNonEcritesLan((l) => (JSON.stringify(l) === JSON.stringify(r.nonEcrites) ? l : r.nonEcrites));
    setChangementsRetenus(r.enAttente > 0);
  };

  /** One LAN exchange cycle now, or right after the one under way. */
  const cycleLan = useCallback(async () => {
    await cycle.demander();
  }, [cycle]);

  useEffect(() => {
    if (!natif || estCollaborateur || !(etatWifi?.actif || changementsRetenus)) return;
    return entretenirCycleLan(cycle);
  }, [natif, estCollaborateur, etatWifi?.actif, changementsRetenus, cycle]);

  const quitterSansEnregistrer = useCallback(() => {
    const action = actionEnAttente;
    setActionEnAttente(null);
    setFormulaireModifie(false);
    action?.();
  }, [actionEnAttente]);

  return {
    hote,
    natif,
    pret,
    collaborateur,
    estCollaborateur,
    compte,
    comptes,
    verrouille,
    raisonVerrou,
    idSessionVerrouillee,
    profil,
    nav,
    permissions,
    formulaireModifie,
    vueModule,
    actionEnAttente,
    modeFormation,
    tiroirs,
    barreLateralePliee,
    compteurs,
    idCourt,
    etatWifi,
    setEtatWifi,
    setComptes,
    serveurWifi: serveur,
    cycleLan,
    nonEcritesLan,
    collaborateurEnLigne: collab.etat.enLigne,
    /** This account's offline changes waiting to be sent. */
    operationsEnAttente: collab.etat.enAttente,
    /** This account's changes refused for good, and its version conflicts kept on the device. */
    refusCollaborateur: collab.etat.refus,
    conflitsCollaborateur: collab.etat.conflits.length,
    /** Why the last send did not go through although the host answered. */
    alerteCollaborateur: collab.etat.alerte,
    refusOuverts,
    ouvrirRefus: () => setRefusOuverts(true),
    fermerRefus: () => setRefusOuverts(false),
    retirerRefus: (opUuid?: string) => collab.session.effacerRefus(opUuid),
    arbitrerConflits: () => collab.session.proposerConflits(),
    /** Why the last collaborator session ended, for the join screen. */
    messageCollaborateur: collab.etat.message,
    /** Where records are read and written on this device. */
    depot,
    synchroniserCollaborateur: () => void collab.session.synchroniser(true),
    connecterCollaborateur,
    message,
    theme,
    telephone,
    preferences,
    derniereActivite,
    setMessage,
    dialogueSauvegarde,
    setDialogueSauvegarde,
    conflits,
    setFormulaireModifie,
    setVueModule,
    setModeFormation,
    setTiroirs,
    setBarreLateralePliee,
    setTelephone,
    setPreferences,
    basculerTheme: () => setTheme(themeInverse),
    allerA,
    ouvrirModule,
    ouvrirFiche,
    ficheDemandee,
    ficheDemandeeTraitee,
    retour,
    verrouiller,
    connecter,
    setProfil,
    enregistrerProfil,
    chargerExemples,
    entrainerSur,
    rafraichirCompteurs,
    continuerSaisie: () => setActionEnAttente(null),
    quitterSansEnregistrer,
  };
}

export type Shell = ReturnType<typeof useShell>;
