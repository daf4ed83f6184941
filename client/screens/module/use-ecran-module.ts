import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import { useDepot } from "../../depot/contexte";
import { useEtapeRetour } from "../../ui/retour";
import { unALaFois } from "../../lib/un-a-la-fois";
import { recalculer } from "../../modules/modules";
import type { Fiche, Valeurs } from "../../modules/types";
import {
  cleBrouillon,
  ecrireBrouillon,
  erreursRestantes,
  lireBrouillon,
  messageSuppression,
  premierChampEnErreur,
  supprimerBrouillon,
  titreVue,
  validerFormulaire,
  valeursAEnregistrer,
  valeursEdition,
  valeursNouveauFormulaire,
  versionDe,
  type StockageBrouillon,
  type Vue,
} from "./formulaire";
import { colonnesListeTelephone } from "./libelles";
import {
  basculerSelection,
  basculerToutSelectionner,
  cibleVisible,
  etatListeMemorise,
  FILTRE_TOUS,
  indicateursVisibles,
  listeVisible,
  memoriserEtatListe,
  ordonnerParModification,
  selectionParmi,
  triApresClic,
  type SensTri,
} from "./liste";
import { formaterMontant as formaterMontantLocal } from "./montants";
import type { CelluleTable, PorteeAlignement, ProprietesEcranModule, RequeteApercu } from "./proprietes";

const PAS_LIGNES = 200;

interface FicheEditee {
  readonly id: string;
  readonly version: number;
  readonly creeLe?: string;
}

export interface ConfirmationSuppression {
  readonly ids: string[];
  readonly nom: string;
}

/** Runs a document action and puts its message, or its failure, in the banner. */
export type Lanceur = (action: () => Promise<string | void> | void) => void;

function stockageLocal(): StockageBrouillon | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

const surProchaineImage = (f: () => void): void => {
  requestAnimationFrame(() => f());
};

/** State and operations of the module screen: list criteria, form, sheet, dialogs, table layout. */
export function useEcranModule(props: ProprietesEcranModule) {
  const { module, formation, permissions, actionsDocuments: docs } = props;
  const formater = props.formaterMontant ?? formaterMontantLocal;
  const depot = useDepot();

  const [vue, setVue] = useState<Vue>("liste");
  const [fiches, setFiches] = useState<Fiche[]>([]);
  const [chargement, setChargement] = useState(true);
  const initial = etatListeMemorise(module);
  const [recherche, setRecherche] = useState(initial.recherche);
  const [filtreStatut, setFiltreStatut] = useState(initial.filtreStatut);
  const [triColonne, setTriColonne] = useState<string | null>(initial.triColonne);
  const [triSens, setTriSens] = useState<SensTri>(initial.triSens);
  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [editee, setEditee] = useState<FicheEditee | null>(null);
  const [valeurs, setValeurs] = useState<Valeurs>({});
  const [erreurs, setErreurs] = useState<Readonly<Record<string, string>>>({});
  const [modifie, setModifie] = useState(false);
  const [ficheOuverte, setFicheOuverte] = useState<Fiche | null>(null);
  const [message, setMessage] = useState("");
  const [dialogueQuitter, setDialogueQuitter] = useState(false);
  const [confirmation, setConfirmation] = useState<ConfirmationSuppression | null>(null);
  const [tiroir, setTiroir] = useState(false);
  const [menuLigne, setMenuLigne] = useState<Fiche | null>(null);
  const [apercu, setApercu] = useState<RequeteApercu | null>(null);
  // The CSV file being imported: its dialog stays open from the preview to the end of the writes.
  const [importCsv, setImportCsv] = useState<File | null>(null);
  // While the import dialog is open the list is not read after each change, and is read once at its
  // end when anything changed meanwhile.
  const importEnCours = useRef(false);
  const changementDiffere = useRef(false);
  const [limite, setLimite] = useState(PAS_LIGNES);
  const [modeAlignement, setModeAlignement] = useState(false);
  const [cible, setCible] = useState<Omit<CelluleTable, "position"> | null>(null);
  const [portee, setPortee] = useState<PorteeAlignement>("cellule");
  // Module whose list criteria the state holds; nothing is remembered while they are being swapped.
  const [idEtat, setIdEtat] = useState(module.id);
  const scrollNote = useRef(0);

  const ctx = useMemo(() => ({ utilisateur: props.identifiant, formation }), [props.identifiant, formation]);

  // Only the latest read is shown: an older one (another module, a slower read) ends unseen.
  const derniereLecture = useRef(0);
  const charger = useCallback(
    async (enFond = false) => {
      const lecture = ++derniereLecture.current;
      if (!enFond) setChargement(true);
      let brutes: Fiche[] = [];
      let echec = false;
      try {
        brutes = await depot.lire(module.table, formation);
      } catch {
        echec = true;
      }
      if (lecture !== derniereLecture.current) return;
      if (echec) {
        setMessage("Lecture des données locales impossible.");
        // A failed read in the background leaves the list as it was rather than empty.
        if (enFond) {
          setChargement(false);
          return;
        }
      }
      const ordonnees = ordonnerParModification(brutes);
      setFiches(ordonnees);
      setSelection((s) => selectionParmi(s, ordonnees));
      // An open sheet follows the record of the same id.
      setFicheOuverte((ouverte) =>
        ouverte ? (ordonnees.find((f) => f.id === ouverte.id) ?? ouverte) : null,
      );
      setChargement(false);
    },
    [depot, module.table, formation],
  );

  // Opening a module, or switching training mode: back to its list with its remembered state.
  useEffect(() => {
    const etat = etatListeMemorise(module);
    setVue("liste");
    setEditee(null);
    setFicheOuverte(null);
    setSelection(new Set());
    setMessage("");
    setConfirmation(null);
    setModifie(false);
    setDialogueQuitter(false);
    setTiroir(false);
    setMenuLigne(null);
    setApercu(null);
    setImportCsv(null);
    importEnCours.current = false;
    setRecherche(etat.recherche);
    setFiltreStatut(etat.filtreStatut);
    setTriColonne(etat.triColonne);
    setTriSens(etat.triSens);
    setLimite(PAS_LIGNES);
    setModeAlignement(false);
    setCible(null);
    setPortee("cellule");
    scrollNote.current = etat.scrollY;
    setIdEtat(module.id);
  }, [module, formation]);

  useEffect(() => {
    void charger();
  }, [charger]);

  // Whatever changes this module's records while the screen is open (the LAN exchange cycle bringing
  // a collaborator's records, another tab, a collaborator session's new snapshot) shows in the list
  // and the sheet at once. An open form keeps its values: only the data behind it is read again.
  // While a CSV import runs, its batches do not each read the whole table again: the list is read
  // once when it ends, with whatever else was written meanwhile.
  useEffect(() => {
    const relire = unALaFois(() => charger(true));
    return depot.surveiller([module.table], formation, () => {
      if (importEnCours.current) changementDiffere.current = true;
      else void relire();
    });
  }, [depot, module.table, formation, charger]);

  const memoriser = useCallback(
    (scrollY: number) =>
      memoriserEtatListe(module.id, { recherche, filtreStatut, triColonne, triSens, scrollY }),
    [module.id, recherche, filtreStatut, triColonne, triSens],
  );
  useEffect(() => {
    if (idEtat !== module.id) return;
    memoriser(window.scrollY);
    setLimite(PAS_LIGNES);
  }, [memoriser, idEtat, module.id]);

  // A record asked for from another screen opens as its sheet once the list holds it.
  const { ficheDemandee, surFicheDemandeeTraitee } = props;
  useEffect(() => {
    if (!ficheDemandee || chargement || idEtat !== module.id) return;
    const demandee = fiches.find((f) => f.id === ficheDemandee);
    if (demandee) {
      setFicheOuverte(demandee);
      setVue("fiche");
      window.scrollTo(0, 0);
    }
    surFicheDemandeeTraitee?.();
  }, [ficheDemandee, chargement, idEtat, module.id, fiches, surFicheDemandeeTraitee]);

  const rechercheDifferee = useDeferredValue(recherche);
  const visibles = useMemo(
    () => listeVisible(module, fiches, { recherche: rechercheDifferee, filtreStatut, triColonne, triSens }),
    [module, fiches, rechercheDifferee, filtreStatut, triColonne, triSens],
  );
  const indicateurs = useMemo(() => indicateursVisibles(module, visibles), [module, visibles]);
  const colonnesTel = useMemo(() => colonnesListeTelephone(module), [module]);

  // Notifications to the shell.
  const { surFormulaireModifie, surVueChangee } = props;
  useEffect(() => {
    surFormulaireModifie?.(vue === "formulaire" && modifie);
  }, [vue, modifie, surFormulaireModifie]);
  useEffect(() => {
    surVueChangee?.(vue, titreVue(module, vue, editee !== null));
  }, [vue, editee, module, surVueChangee]);

  const noterPosition = () => {
    scrollNote.current = window.scrollY;
    memoriser(window.scrollY);
  };

  const allerALaListe = useCallback(() => {
    setModifie(false);
    setDialogueQuitter(false);
    setEditee(null);
    setVue("liste");
    const y = scrollNote.current;
    surProchaineImage(() => window.scrollTo(0, y));
  }, []);

  const retourListe = useCallback(() => {
    if (vue === "formulaire" && modifie) setDialogueQuitter(true);
    else allerALaListe();
  }, [vue, modifie, allerALaListe]);

  const nouveau = () => {
    noterPosition();
    const brouillon = lireBrouillon(stockageLocal(), cleBrouillon(module.id, formation));
    setValeurs(valeursNouveauFormulaire(module, brouillon));
    setEditee(null);
    setErreurs({});
    setModifie(false);
    setVue("formulaire");
    window.scrollTo(0, 0);
  };

  const modifier = (f: Fiche) => {
    if (vue === "liste") noterPosition();
    setMenuLigne(null);
    setValeurs(valeursEdition(module, f));
    setEditee({
      id: f.id,
      version: versionDe(f),
      creeLe: typeof f.cree_le === "string" ? f.cree_le : undefined,
    });
    setErreurs({});
    setModifie(false);
    setVue("formulaire");
    window.scrollTo(0, 0);
  };

  const ouvrir = (f: Fiche) => {
    noterPosition();
    setMenuLigne(null);
    setFicheOuverte(f);
    setVue("fiche");
    window.scrollTo(0, 0);
  };

  const changer = (cle: string, v: unknown) => {
    setValeurs((avant) => {
      const suivantes = recalculer(module, { ...avant, [cle]: v });
      if (editee === null) ecrireBrouillon(stockageLocal(), cleBrouillon(module.id, formation), suivantes);
      return suivantes;
    });
    setModifie(true);
  };

  // An error under a field goes as soon as that field is right.
  useEffect(() => setErreurs((e) => erreursRestantes(module, valeurs, e)), [module, valeurs]);

  const enregistrer = async () => {
    const trouvees = validerFormulaire(module, valeurs);
    setErreurs(trouvees);
    const premier = premierChampEnErreur(module, trouvees);
    if (premier !== undefined) {
      setDialogueQuitter(false);
      surProchaineImage(() => {
        const champ = document.getElementById(`champ-${premier}`);
        champ?.scrollIntoView({ block: "center" });
        champ?.focus({ preventScroll: true });
      });
      return;
    }
    const aSauver = valeursAEnregistrer(module, valeurs, editee?.id ?? null);
    const r = await depot.enregistrer(ctx, module.table, aSauver, editee?.version ?? null, editee?.creeLe);
    if (!r.ok) {
      setMessage(r.message || "Enregistrement non appliqué.");
      setDialogueQuitter(false);
      if (r.conflit) allerALaListe();
      return;
    }
    if (editee === null) supprimerBrouillon(stockageLocal(), cleBrouillon(module.id, formation));
    setMessage(r.message || (editee ? "Modifications enregistrées." : "Enregistrement créé avec succès."));
    await charger();
    props.surDonneesModifiees?.();
    allerALaListe();
  };

  const supprimer = async () => {
    if (!confirmation) return;
    const { ids } = confirmation;
    const r = await depot.supprimer(ctx, module.table, ids);
    setConfirmation(null);
    if (!r.ok) {
      setMessage(r.message ?? "Suppression non appliquée.");
      return;
    }
    setSelection((s) => new Set([...s].filter((id) => !ids.includes(id))));
    if (ficheOuverte && ids.includes(ficheOuverte.id)) {
      setFicheOuverte(null);
      allerALaListe();
    }
    await charger();
    props.surDonneesModifiees?.();
    setMessage(r.message ?? messageSuppression(ids.length));
  };

  const lancer: Lanceur = (action) => {
    setTiroir(false);
    void Promise.resolve()
      .then(action)
      .then(
        (m) => {
          if (typeof m === "string" && m !== "") setMessage(m);
        },
        (e: unknown) => setMessage(e instanceof Error ? e.message : "Action non aboutie."),
      );
  };

  const importerCsv = (f: File) => {
    setTiroir(false);
    importEnCours.current = true;
    changementDiffere.current = false;
    setImportCsv(f);
  };
  const finirImportCsv = async (m: string, modifie: boolean) => {
    // From here on changes are read as they come again; those seen meanwhile are read now.
    importEnCours.current = false;
    const relire = modifie || changementDiffere.current;
    changementDiffere.current = false;
    if (relire) await charger(true);
    setImportCsv(null);
    setMessage(m);
    if (modifie) props.surDonneesModifiees?.();
  };

  // Back step of this screen, first match only; the shell goes on when nothing here uses it.
  const etatRetour = useRef({ dialogueQuitter, tiroir, confirmation, apercu, vue, menuLigne, retourListe });
  etatRetour.current = { dialogueQuitter, tiroir, confirmation, apercu, vue, menuLigne, retourListe };
  const etapeRetour = useCallback(() => {
    const s = etatRetour.current;
    if (s.dialogueQuitter) setDialogueQuitter(false);
    else if (s.tiroir) setTiroir(false);
    else if (s.confirmation) setConfirmation(null);
    else if (s.apercu) setApercu(null);
    else if (s.menuLigne) setMenuLigne(null);
    else if (s.vue !== "liste") s.retourListe();
    else return false;
    return true;
  }, []);
  useEtapeRetour(etapeRetour);

  const alignement = docs?.alignement;
  const cibleAffichee = cibleVisible(cible, visibles);
  const basculerAlignement = () => {
    const premiere = visibles[0];
    const colonne = module.colonnes[0];
    if (!modeAlignement && !cibleAffichee && premiere && colonne) {
      setCible({ ligne: premiere.id, colonne });
      setPortee("cellule");
    }
    setModeAlignement(!modeAlignement);
  };
  const surCellule = (ligne: string | null, colonne: string, doubleClic: boolean) => {
    if (!modeAlignement && !doubleClic) return;
    setCible({ ligne, colonne });
    setPortee(ligne === null ? "colonne" : "cellule");
    setModeAlignement(true);
  };
  const surTri = (cle: string) => {
    const t = triApresClic(triColonne, triSens, cle);
    setTriColonne(t.triColonne);
    setTriSens(t.triSens);
  };

  // The preview belongs to the screen: Back, a module change and the message area govern it.
  const ouvrirApercu = docs?.rendreApercu ? setApercu : undefined;
  const documentsFiche = useMemo(() => docs && { ...docs, apercu: ouvrirApercu }, [docs, ouvrirApercu]);

  return {
    formater,
    vue,
    fiches,
    chargement,
    visibles,
    indicateurs,
    colonnesTel,
    recherche,
    setRecherche,
    filtreStatut,
    setFiltreStatut,
    effacerFiltres: () => {
      setRecherche("");
      setFiltreStatut(FILTRE_TOUS);
    },
    triColonne,
    triSens,
    surTri,
    limite,
    afficherPlus: () => setLimite((l) => l + PAS_LIGNES),
    selection,
    basculerSelection: (id: string) => setSelection((s) => basculerSelection(s, id)),
    toutSelectionner: () => setSelection((s) => basculerToutSelectionner(visibles, s)),
    enEdition: editee !== null,
    valeurs,
    erreurs,
    ficheOuverte,
    message,
    setMessage,
    dialogueQuitter,
    setDialogueQuitter,
    confirmation,
    setConfirmation,
    tiroir,
    setTiroir,
    menuLigne,
    setMenuLigne,
    apercu,
    fermerApercu: () => setApercu(null),
    ouvrirApercu,
    documentsFiche,
    alignement,
    modeAlignement,
    basculerAlignement,
    cibleAffichee,
    portee,
    setPortee,
    surCellule,
    allerALaListe,
    retourListe,
    nouveau,
    modifier,
    ouvrir,
    changer,
    enregistrer,
    supprimer,
    lancer,
    importerCsv,
    importCsv,
    finirImportCsv,
    permissions,
    documents: docs,
  };
}

export type EcranModuleEtat = ReturnType<typeof useEcranModule>;
