import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { detecterHote } from "../lib/host/detection";
import type { ConflitWifi } from "../lan/session-collaborateur";
import { stockageWeb } from "../lib/stockage";
import type { EtatDialogueSauvegarde } from "../exchange/dialogue";
import { useFileConflits } from "../exchange/use-file-conflits";
import { enregistrerStructure, MESSAGE_ENREGISTREMENT_DEFAUT } from "../settings/enregistrement";
import type { Structure } from "../settings/profil";
import { compterFiches, type Compteurs } from "./compteurs";
import { DEPOT_LOCAL, depotDeLAppareil } from "./depot-appareil";
import { cleEcran, messageDe, poserMessage, type MessageEcran } from "./messages";
import type { EffetNavigation } from "./navigation";
import { useAffichage } from "./use-affichage";
import { useCyclePrincipal } from "./use-cycle-principal";
import { useNavigation } from "./use-navigation";
import { useSession } from "./use-session";

export type { Tiroirs, VueModule } from "./navigation";

/**
 * The shell: the session, the navigation, the principal's LAN cycle and the display, put together
 * with what they share (the messages, the conflict queue, the counts). The frame reads it whole;
 * each screen gets only the members it uses.
 */
export function useShell() {
  const hote = useMemo(() => detecterHote(), []);
  const stockage = useMemo(() => stockageWeb("localStorage"), []);

  const [modeFormation, setModeFormation] = useState(false);
  const [barreLateralePliee, setBarreLateralePliee] = useState(false);
  const [compteurs, setCompteurs] = useState<Compteurs>({});
  const [messageEcran, setMessageEcran] = useState<MessageEcran | null>(null);
  const [dialogueSauvegarde, setDialogueSauvegarde] = useState<EtatDialogueSauvegarde | null>(null);
  const [refusOuverts, setRefusOuverts] = useState(false);

  // The parts below call each other through these, set once every part exists.
  const conflitsWifi = useRef<(c: ConflitWifi[]) => void>(() => {});
  const demarrerLan = useRef<() => Promise<() => void>>(async () => () => {});
  const navigationPart = useRef<{ entrer: (c: boolean) => void; fermerTiroirs: () => void }>({
    entrer: () => {},
    fermerTiroirs: () => {},
  });
  const effetNavigation = useRef<(e: EffetNavigation) => void>(() => {});

  const session = useSession({
    hote,
    stockage,
    demarrerPrincipal: async () => {
      const appliquerLan = await demarrerLan.current();
      const nombres = await compterFiches(DEPOT_LOCAL).catch(() => ({}));
      return () => {
        appliquerLan();
        setCompteurs(nombres);
      };
    },
    surConflitsWifi: (c) => conflitsWifi.current(c),
    surEntree: (collaborateur) => navigationPart.current.entrer(collaborateur),
    surSortie: () => navigationPart.current.fermerTiroirs(),
  });
  const { natif, estCollaborateur, compte, profil, permissions, collab } = session;
  const navigation = useNavigation({
    permissions,
    estCollaborateur,
    surEffet: (e) => effetNavigation.current(e),
  });
  navigationPart.current = navigation;
  const { nav, envoyer, pileRetour } = navigation;
  const affichage = useAffichage(stockage, compte?.id);

  // The records port, chosen once the start-up has found out which device this is; screens and
  // features read and write records through it only (provided at the root).
  const depot = useMemo(
    () => depotDeLAppareil(estCollaborateur, collab.session),
    [estCollaborateur, collab.session],
  );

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

  effetNavigation.current = (e) => {
    if (e.effacerMessage) setMessageEcran(null);
    if (e.rafraichirCompteurs) void rafraichirCompteurs();
  };

  const lan = useCyclePrincipal({
    hote,
    natif,
    estCollaborateur,
    profil,
    surComptes: session.setComptes,
    surFichesEcrites: () => void rafraichirCompteurs(),
  });
  demarrerLan.current = lan.demarrer;

  // Open sync conflicts; a collaborator's LAN conflicts will join this queue too.
  const conflits = useFileConflits({
    utilisateur: compte?.identifiant ?? "proprietaire",
    onMessage: messageConflits,
    onDonneesModifiees: rafraichirCompteurs,
    resoudreWifi: estCollaborateur && collab.etat.token ? collab.session.resoudre : undefined,
  });
  conflitsWifi.current = conflits.ajouter;

  // However a collaborator's session ended (sign-out, revocation, expiry), its dialogs go with it.
  const viderConflits = conflits.vider;
  const sessionOuverte = collab.etat.token !== null;
  useEffect(() => {
    if (!estCollaborateur || sessionOuverte) return;
    viderConflits();
    setRefusOuverts(false);
    setModeFormation(false);
  }, [estCollaborateur, sessionOuverte, viderConflits]);

  const { setProfil } = session;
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
    [setProfil, compte?.identifiant, setMessage],
  );

  /** "Practise on this form": that module, in training mode. */
  const entrainerSur = useCallback(
    (moduleId: string) => {
      setModeFormation(true);
      envoyer({ type: "entrainer", moduleId });
    },
    [envoyer],
  );

  const chargerExemples = useCallback(async () => {
    if (!compte || !permissions.peutEcrire || !depot.chargerExemples) return;
    await depot.chargerExemples(compte.identifiant);
    await rafraichirCompteurs();
  }, [compte, permissions.peutEcrire, depot, rafraichirCompteurs]);

  /**
   * The Back chain, first step that applies: an open field (a calendar), the shell's dialogs and
   * drawers, the screen's own steps, then the history.
   */
  const { actionEnAttente, tiroirs } = navigation;
  const retour = useCallback(() => {
    if (pileRetour.traiter("champ")) return;
    if (actionEnAttente) {
      envoyer({ type: "continuerSaisie" });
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
      navigation.fermerTiroirs();
      return;
    }
    if (pileRetour.traiter("ecran")) return;
    envoyer({ type: "retourHistorique" });
  }, [pileRetour, actionEnAttente, envoyer, dialogueSauvegarde, refusOuverts, conflits, tiroirs, navigation]);

  // The page-wide signal: a phone's Back key, the frame's Retour buttons.
  useEffect(() => {
    const ecouter = () => retour();
    window.addEventListener("maveko-back", ecouter);
    return () => window.removeEventListener("maveko-back", ecouter);
  }, [retour]);

  return {
    hote,
    natif,
    pret: session.pret,
    collaborateur: session.collaborateur,
    estCollaborateur,
    compte,
    comptes: session.comptes,
    verrouille: session.verrouille,
    raisonVerrou: session.raisonVerrou,
    idSessionVerrouillee: session.idSessionVerrouillee,
    profil,
    nav,
    permissions,
    formulaireModifie: navigation.formulaireModifie,
    vueModule: navigation.vueModule,
    actionEnAttente,
    modeFormation,
    tiroirs,
    barreLateralePliee,
    compteurs,
    idCourt: session.idCourt,
    etatWifi: lan.etatWifi,
    setEtatWifi: lan.setEtatWifi,
    setComptes: session.setComptes,
    serveurWifi: lan.serveur,
    cycleLan: lan.cycleLan,
    nonEcritesLan: lan.nonEcritesLan,
    pileRetour,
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
    connecterCollaborateur: session.connecterCollaborateur,
    message,
    theme: affichage.theme,
    telephone: affichage.telephone,
    preferences: affichage.preferences,
    derniereActivite: session.derniereActivite,
    setMessage,
    dialogueSauvegarde,
    setDialogueSauvegarde,
    conflits,
    setFormulaireModifie: navigation.setFormulaireModifie,
    setVueModule: navigation.setVueModule,
    setModeFormation,
    setTiroirs: navigation.setTiroirs,
    setBarreLateralePliee,
    setTelephone: affichage.setTelephone,
    setPreferences: affichage.setPreferences,
    basculerTheme: affichage.basculerTheme,
    allerA: navigation.allerA,
    ouvrirModule: navigation.ouvrirModule,
    ouvrirFiche: navigation.ouvrirFiche,
    ficheDemandee: navigation.ficheDemandee,
    ficheDemandeeTraitee: navigation.ficheDemandeeTraitee,
    retour,
    verrouiller: session.verrouiller,
    connecter: session.connecter,
    setProfil,
    enregistrerProfil,
    chargerExemples,
    entrainerSur,
    rafraichirCompteurs,
    continuerSaisie: navigation.continuerSaisie,
    quitterSansEnregistrer: navigation.quitterSansEnregistrer,
  };
}

export type Shell = ReturnType<typeof useShell>;
