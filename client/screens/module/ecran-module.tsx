import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import { enregistrerFiche, supprimerFiches } from "../../db/fiches";
import { lireStore } from "../../db/stores";
import { recalculer } from "../../modules/modules";
import type { Fiche, Valeurs } from "../../modules/types";
import { BadgeStatut } from "./badges";
import { FicheDetail } from "./fiche-detail";
import {
  cleBrouillon,
  ecrireBrouillon,
  enregistrerValeurs,
  erreursRestantes,
  fichesDuMode,
  lireBrouillon,
  messageSuppression,
  premierChampEnErreur,
  supprimerBrouillon,
  supprimerIds,
  titreVue,
  validerFormulaire,
  valeursAEnregistrer,
  valeursEdition,
  valeursNouveauFormulaire,
  versionDe,
  type Ecritures,
  type StockageBrouillon,
  type Vue,
} from "./formulaire";
import { FormulaireFiche } from "./formulaire-fiche";
import { colonnesListeTelephone } from "./libelles";
import {
  basculerToutSelectionner,
  etatListeMemorise,
  FILTRE_TOUS,
  indicateursVisibles,
  libelleFiche,
  ligneCompte,
  listeVisible,
  memoriserEtatListe,
  ordonnerParModification,
  triApresClic,
  type SensTri,
} from "./liste";
import { formaterMontant as formaterMontantLocal } from "./montants";
import type { CelluleTable, PorteeAlignement, ProprietesEcranModule, RequeteApercu } from "./proprietes";
import { TableBureau, TableTelephone } from "./table-fiches";
import "./module.css";

export type { ProprietesEcranModule } from "./proprietes";

const PAS_LIGNES = 200;

interface FicheEditee {
  readonly id: string;
  readonly version: number;
  readonly creeLe?: string;
}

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

/** The one screen that lists, edits and shows the records of any module. */
export function EcranModule(props: ProprietesEcranModule) {
  const { module, formation, telephone, permissions, devise, collaborateur, actionsDocuments: docs } = props;
  const formater = props.formaterMontant ?? formaterMontantLocal;
  const depuisSnapshot = !!collaborateur && !formation;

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
  const [confirmation, setConfirmation] = useState<{ ids: string[]; nom: string } | null>(null);
  const [tiroir, setTiroir] = useState(false);
  const [menuLigne, setMenuLigne] = useState<Fiche | null>(null);
  const [apercu, setApercu] = useState<RequeteApercu | null>(null);
  const [limite, setLimite] = useState(PAS_LIGNES);
  const [modeAlignement, setModeAlignement] = useState(false);
  const [cible, setCible] = useState<Omit<CelluleTable, "position"> | null>(null);
  const [portee, setPortee] = useState<PorteeAlignement>("cellule");
  // Module whose list criteria the state holds; nothing is remembered while they are being swapped.
  const [idEtat, setIdEtat] = useState(module.id);
  const scrollNote = useRef(0);
  const fichierCsv = useRef<HTMLInputElement>(null);

  const ecritures: Ecritures = useMemo(
    () => ({
      enregistrerLocal: enregistrerFiche,
      supprimerLocal: supprimerFiches,
      envoyerMutation: collaborateur?.envoyerMutation,
    }),
    [collaborateur?.envoyerMutation],
  );
  const ctx = useMemo(() => ({ utilisateur: props.identifiant, formation }), [props.identifiant, formation]);
  const tableSnapshot = collaborateur?.tables[module.table];

  const charger = useCallback(async () => {
    setChargement(true);
    let brutes: Fiche[] = [];
    try {
      brutes = depuisSnapshot
        ? fichesDuMode(tableSnapshot ?? [], false, true)
        : fichesDuMode((await lireStore(module.table)) as Fiche[], formation, false);
    } catch {
      setMessage("Lecture des données locales impossible.");
    }
    const ordonnees = ordonnerParModification(brutes);
    setFiches(ordonnees);
    // An open sheet follows the record of the same id.
    setFicheOuverte((ouverte) => (ouverte ? (ordonnees.find((f) => f.id === ouverte.id) ?? ouverte) : null));
    setChargement(false);
  }, [depuisSnapshot, tableSnapshot, module.table, formation]);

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

  const rechercheDifferee = useDeferredValue(recherche);
  const visibles = useMemo(
    () => listeVisible(module, fiches, { recherche: rechercheDifferee, filtreStatut, triColonne, triSens }),
    [module, fiches, rechercheDifferee, filtreStatut, triColonne, triSens],
  );
  const indicateurs = useMemo(() => indicateursVisibles(module, visibles), [module, visibles]);
  const colonnesTel = useMemo(() => colonnesListeTelephone(module), [module]);
  const champStatut = module.champs.find((c) => c.type === "statut");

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
    const r = await enregistrerValeurs(
      ecritures,
      ctx,
      module.table,
      aSauver,
      editee?.version ?? null,
      editee?.creeLe,
    );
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
    const r = await supprimerIds(ecritures, ctx, module.table, ids);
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
    setMessage(messageSuppression(ids.length));
  };

  const lancer = (action: () => Promise<string | void> | void) => {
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

  // Back step of this screen, first match only; the shell goes on when it is not cancelled.
  const etatRetour = useRef({ dialogueQuitter, tiroir, confirmation, apercu, vue, menuLigne, retourListe });
  etatRetour.current = { dialogueQuitter, tiroir, confirmation, apercu, vue, menuLigne, retourListe };
  useEffect(() => {
    const surRetour = (e: Event) => {
      const s = etatRetour.current;
      if (s.dialogueQuitter) setDialogueQuitter(false);
      else if (s.tiroir) setTiroir(false);
      else if (s.confirmation) setConfirmation(null);
      else if (s.apercu) setApercu(null);
      else if (s.menuLigne) setMenuLigne(null);
      else if (s.vue !== "liste") s.retourListe();
      else return;
      e.preventDefault();
    };
    window.addEventListener("maveko-back-module", surRetour);
    return () => window.removeEventListener("maveko-back-module", surRetour);
  }, []);

  const { peutEcrire, peutSupprimer } = permissions;
  const alignement = docs?.alignement;
  // A target whose record is no longer shown counts as none.
  const position = cible?.ligne ? visibles.findIndex((f) => f.id === cible.ligne) + 1 : 0;
  const cibleAffichee: CelluleTable | null =
    cible && (cible.ligne === null || position > 0) ? { ...cible, position: position || undefined } : null;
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

  // What the desktop and phone tables both receive.
  const communTables = {
    module,
    visibles,
    limite,
    surPlus: () => setLimite((l) => l + PAS_LIGNES),
    selection,
    triColonne,
    triSens,
    peutEcrire,
    devise,
    formaterMontant: formater,
    surTri,
  };

  // The preview belongs to the screen: Back, a module change and the message area govern it.
  const ouvrirApercu = docs?.rendreApercu ? setApercu : undefined;
  const documentsFiche = useMemo(() => docs && { ...docs, apercu: ouvrirApercu }, [docs, ouvrirApercu]);

  const outils = (
    <div className="mv-outils">
      {peutEcrire && docs?.importerCsv && (
        <>
          <button type="button" className="maveko-bouton" onClick={() => fichierCsv.current?.click()}>
            Importer CSV
          </button>
          <input
            ref={fichierCsv}
            type="file"
            accept=".csv,text/csv"
            hidden
            onChange={(e) => {
              const f = e.target.files?.[0];
              e.target.value = "";
              if (!f) return;
              lancer(async () => {
                const m = await docs.importerCsv?.(f, setMessage);
                await charger();
                props.surDonneesModifiees?.();
                return m;
              });
            }}
          />
        </>
      )}
      {docs?.exporterCsv && (
        <button
          type="button"
          className="maveko-bouton"
          disabled={visibles.length === 0}
          onClick={() => lancer(() => docs.exporterCsv?.(visibles))}
        >
          CSV
        </button>
      )}
      {docs?.selecteurOrientation ? <>{docs.selecteurOrientation("liste") as React.ReactNode}</> : null}
      {alignement && (
        <button
          type="button"
          className={modeAlignement ? "maveko-bouton maveko-bouton-principal" : "maveko-bouton"}
          aria-pressed={modeAlignement}
          title="Ajuster l'alignement horizontal, vertical et les marges de chaque cellule du tableau"
          onClick={() => lancer(basculerAlignement)}
        >
          Alignement{alignement.nombreReglages > 0 ? ` (${alignement.nombreReglages})` : ""}
        </button>
      )}
      {ouvrirApercu && (
        <button
          type="button"
          className="maveko-bouton"
          disabled={visibles.length === 0}
          onClick={() =>
            lancer(() => ouvrirApercu({ titre: `État — ${module.nom}`, fiches: visibles, type: "liste" }))
          }
        >
          Aperçu
        </button>
      )}
      {docs?.ficheVierge && (
        <button type="button" className="maveko-bouton" onClick={() => lancer(() => docs.ficheVierge?.())}>
          Fiche vierge
        </button>
      )}
    </div>
  );

  const bandeau = message !== "" && (
    <div className="mv-bandeau" role="status">
      <span>{message}</span>
      <button type="button" className="maveko-bouton mv-petit" onClick={() => setMessage("")}>
        Fermer
      </button>
    </div>
  );

  const barreContexte = telephone && vue !== "liste" && (
    <div className="mv-barre-contexte">
      <button type="button" className="maveko-bouton-texte" onClick={retourListe}>
        <img
          src="icones/chevron-gauche.svg"
          alt=""
          aria-hidden="true"
          width={18}
          height={18}
          className="maveko-icone"
        />
        Retour
      </button>
      <span className="mv-barre-titre">
        {vue === "formulaire" ? (editee ? "Modifier · " : "Nouveau · ") : "Fiche · "}
        {module.objetCentral}
      </span>
      <button type="button" className="maveko-bouton-texte" onClick={retourListe}>
        {vue === "formulaire" ? "Annuler" : "Fermer"}
      </button>
    </div>
  );

  const retourLarge = !telephone && vue !== "liste" && (
    <div className="mv-entete-ligne">
      <button type="button" className="maveko-bouton" onClick={retourListe}>
        <img
          src="icones/chevron-gauche.svg"
          alt=""
          aria-hidden="true"
          width={18}
          height={18}
          className="maveko-icone"
        />
        Retour à la liste
      </button>
    </div>
  );

  let corps: React.ReactNode;
  if (vue === "formulaire") {
    corps = (
      <FormulaireFiche
        module={module}
        valeurs={valeurs}
        erreurs={erreurs}
        edition={editee !== null}
        devise={devise}
        telephone={telephone}
        formation={formation}
        formaterMontant={formater}
        surChangement={changer}
        surSoumettre={() => void enregistrer()}
        surAnnuler={retourListe}
        surEntrainement={props.surEntrainement ? () => props.surEntrainement?.(module.id) : undefined}
      />
    );
  } else if (vue === "fiche" && ficheOuverte) {
    corps = (
      <FicheDetail
        module={module}
        fiche={ficheOuverte}
        devise={devise}
        telephone={telephone}
        peutEcrire={peutEcrire}
        peutSupprimer={peutSupprimer}
        formaterMontant={formater}
        documents={documentsFiche}
        surModifier={() => modifier(ficheOuverte)}
        surSupprimer={() =>
          setConfirmation({ ids: [ficheOuverte.id], nom: `cette fiche (${module.objetCentral})` })
        }
        surAction={lancer}
      />
    );
  } else {
    const aucune = fiches.length === 0;
    corps = (
      <>
        <section className="mv-indicateurs" aria-label="Indicateurs">
          {indicateurs.map((ind) => (
            <div key={ind.libelle} className="mv-carte">
              <span className="mv-carte-libelle">{ind.libelle}</span>
              <strong className="mv-carte-valeur">
                {ind.estMontant ? formater(ind.valeur, devise) : String(ind.valeur)}
              </strong>
            </div>
          ))}
        </section>
        <div className="mv-barre-liste">
          <input
            type="search"
            className="mv-entree mv-recherche"
            placeholder="Rechercher…"
            aria-label={`Rechercher dans ${module.nom}`}
            value={recherche}
            onChange={(e) => setRecherche(e.target.value)}
          />
          <select
            className="mv-entree mv-filtre"
            aria-label="Filtrer par statut"
            value={filtreStatut}
            onChange={(e) => setFiltreStatut(e.target.value)}
          >
            <option value={FILTRE_TOUS}>Tous</option>
            {(champStatut?.options ?? []).map((o) => (
              <option key={o} value={o}>
                {o}
              </option>
            ))}
          </select>
          {peutEcrire && (
            <button
              type="button"
              className="mv-bouton-ajouter"
              aria-label={`Ajouter ${module.objetCentral}`}
              title={`Ajouter ${module.objetCentral}`}
              onClick={nouveau}
            >
              +
            </button>
          )}
        </div>
        {selection.size > 0 && (
          <div className="mv-barre-selection">
            {peutSupprimer && (
              <button
                type="button"
                className="maveko-bouton maveko-bouton-danger"
                onClick={() =>
                  setConfirmation({ ids: [...selection], nom: `${selection.size} élément(s) sélectionné(s)` })
                }
              >
                Supprimer ({selection.size})
              </button>
            )}
            {docs?.exporterPdfListe && (
              <button
                type="button"
                className="maveko-bouton"
                onClick={() =>
                  lancer(() =>
                    docs.exporterPdfListe?.(
                      visibles.filter((f) => selection.has(f.id)),
                      `${module.nom} — Sélection`,
                    ),
                  )
                }
              >
                Exporter PDF sélection
              </button>
            )}
          </div>
        )}
        {chargement ? (
          <p className="mv-attenue">Chargement des données locales...</p>
        ) : visibles.length === 0 ? (
          aucune ? (
            <div className="mv-vide">
              <p>Aucun élément enregistré dans {module.nom}.</p>
              {peutEcrire && (
                <button type="button" className="maveko-bouton maveko-bouton-principal" onClick={nouveau}>
                  Créer le premier élément
                </button>
              )}
            </div>
          ) : (
            <div className="mv-vide">
              <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
              <button
                type="button"
                className="maveko-bouton"
                onClick={() => {
                  setRecherche("");
                  setFiltreStatut(FILTRE_TOUS);
                }}
              >
                Effacer les filtres
              </button>
            </div>
          )
        ) : telephone && !(modeAlignement && alignement) ? (
          <TableTelephone
            {...communTables}
            surSelection={() => undefined}
            surToutSelectionner={() => undefined}
            surOuvrir={ouvrir}
            surModifier={modifier}
            colonnes={colonnesTel}
            surMenu={setMenuLigne}
          />
        ) : (
          <>
            {modeAlignement &&
              (alignement?.barre({ cible: cibleAffichee, portee, surPortee: setPortee }) as React.ReactNode)}
            <TableBureau
              {...communTables}
              surSelection={(id) =>
                setSelection((s) => {
                  const n = new Set(s);
                  if (n.has(id)) n.delete(id);
                  else n.add(id);
                  return n;
                })
              }
              surToutSelectionner={() => setSelection((s) => basculerToutSelectionner(visibles, s))}
              surOuvrir={ouvrir}
              surModifier={modifier}
              alignement={alignement}
              modeAlignement={modeAlignement}
              cible={cibleAffichee}
              surCellule={alignement ? surCellule : undefined}
            />
          </>
        )}
      </>
    );
  }

  return (
    <section className={telephone ? "mv-ecran mv-telephone" : "mv-ecran"} data-module={module.id}>
      {barreContexte}
      {vue === "liste" && (
        <header className="mv-entete-ligne">
          <div className="mv-entete-titres">
            <h2 className="mv-titre-module">{module.nom}</h2>
            <p className="mv-compte">{ligneCompte(visibles, peutEcrire)}</p>
          </div>
          {telephone ? (
            <div className="mv-tiroir-outils">
              <button
                type="button"
                className="maveko-bouton"
                aria-expanded={tiroir}
                onClick={() => setTiroir(!tiroir)}
              >
                <img
                  src="icones/parametres.svg"
                  alt=""
                  aria-hidden="true"
                  width={18}
                  height={18}
                  className="maveko-icone"
                />
                Outils {tiroir ? "▴" : "▾"}
              </button>
              {tiroir && outils}
            </div>
          ) : (
            outils
          )}
        </header>
      )}
      {retourLarge}
      {bandeau}
      {corps}

      {menuLigne && (
        <div className="mv-voile" onPointerDown={(e) => e.target === e.currentTarget && setMenuLigne(null)}>
          <div className="mv-feuille" role="dialog" aria-modal="true" aria-label={libelleFiche(menuLigne)}>
            <div className="mv-feuille-barre">
              <button type="button" className="maveko-bouton-texte" onClick={() => setMenuLigne(null)}>
                Retour
              </button>
              <strong>{libelleFiche(menuLigne)}</strong>
              <button type="button" className="maveko-bouton-texte" onClick={() => setMenuLigne(null)}>
                Fermer
              </button>
            </div>
            {menuLigne.statut !== undefined && <BadgeStatut statut={menuLigne.statut} />}
            <button type="button" className="mv-feuille-entree" onClick={() => ouvrir(menuLigne)}>
              Ouvrir la fiche détaillée
            </button>
            {peutEcrire && (
              <button type="button" className="mv-feuille-entree" onClick={() => modifier(menuLigne)}>
                Modifier l&apos;enregistrement
              </button>
            )}
            {ouvrirApercu && (
              <button
                type="button"
                className="mv-feuille-entree"
                onClick={() => {
                  const f = menuLigne;
                  setMenuLigne(null);
                  ouvrirApercu({ titre: module.objetCentral, fiches: [f], type: "fiche" });
                }}
              >
                Consulter / PDF A4 interne
              </button>
            )}
            {docs?.imprimerFiche && (
              <button
                type="button"
                className="mv-feuille-entree"
                onClick={() => {
                  const f = menuLigne;
                  setMenuLigne(null);
                  lancer(() => docs.imprimerFiche?.(f));
                }}
              >
                Imprimer A4
              </button>
            )}
            {peutSupprimer && (
              <button
                type="button"
                className="mv-feuille-entree mv-danger"
                onClick={() => {
                  setConfirmation({ ids: [menuLigne.id], nom: libelleFiche(menuLigne) });
                  setMenuLigne(null);
                }}
              >
                Supprimer
              </button>
            )}
          </div>
        </div>
      )}

      {apercu &&
        (docs?.rendreApercu?.(apercu, {
          message,
          onMessage: setMessage,
          onFermer: () => setApercu(null),
        }) as React.ReactNode)}

      {confirmation && (
        <div className="mv-voile">
          <div
            className="mv-dialogue"
            role="alertdialog"
            aria-modal="true"
            aria-labelledby="mv-titre-suppression"
          >
            <h3 id="mv-titre-suppression">Confirmer la suppression</h3>
            <p>
              Voulez-vous supprimer définitivement <strong>{confirmation.nom}</strong> ? Cette opération est
              enregistrée dans le journal d&apos;audit SHA-256.
            </p>
            <div className="mv-dialogue-actions">
              <button type="button" className="maveko-bouton" onClick={() => setConfirmation(null)}>
                Annuler
              </button>
              <button
                type="button"
                className="maveko-bouton maveko-bouton-danger"
                onClick={() => void supprimer()}
              >
                Confirmer la suppression
              </button>
            </div>
          </div>
        </div>
      )}

      {dialogueQuitter && (
        <div className="mv-voile">
          <div
            className="mv-dialogue"
            role="alertdialog"
            aria-modal="true"
            aria-labelledby="mv-titre-quitter"
          >
            <h3 id="mv-titre-quitter">Modifications non enregistrées</h3>
            <p>
              Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou
              abandonner vos modifications ?
            </p>
            <div className="mv-dialogue-actions">
              <button type="button" className="maveko-bouton" onClick={() => setDialogueQuitter(false)}>
                Continuer la saisie
              </button>
              <button type="button" className="maveko-bouton maveko-bouton-danger" onClick={allerALaListe}>
                Abandonner
              </button>
              <button
                type="button"
                className="maveko-bouton maveko-bouton-principal"
                onClick={() => void enregistrer()}
              >
                Enregistrer
              </button>
            </div>
          </div>
        </div>
      )}
    </section>
  );
}
