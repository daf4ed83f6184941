import { useEffect, useRef, type ReactNode } from "react";
import { IDENTITE } from "../lib/identite";
import { LOGO_MAKER_PNG } from "../lib/images-marque";
import { MODULES } from "../modules/modules";
import { useAmenerEnVue } from "../ui/amener-en-vue";
import { Icone } from "../ui/icone";
import { LogoOvelune } from "../ui/logo-ovelune";
import { ajusterTitre, elementTitreDom } from "./affichage/ajuster-titre";
import type { Largeur } from "./affichage/mise-en-page";
import { ModaleConflitsSync } from "../exchange/modale-conflits";
import { DialogueRefus } from "../lan/dialogue-refus";
import { DialogueQuitter } from "./dialogue-quitter";
import { ecranAutorise, entreesMenu, REGISTRE_ECRANS, type Menu } from "./ecrans";
import { libelleRole } from "./roles";
import type { Shell } from "./use-shell";

interface Entree {
  readonly cle: string;
  readonly libelle: string;
  readonly icone: string;
  readonly actif?: boolean;
  readonly titre?: string;
  readonly action: () => void;
}

function Liste({ entrees }: { entrees: readonly Entree[] }) {
  return (
    <ul>
      {entrees.map((e) => (
        <li key={e.cle}>
          <button
            type="button"
            className={e.actif ? "maveko-entree maveko-entree-active" : "maveko-entree"}
            aria-current={e.actif ? "page" : undefined}
            title={e.titre}
            onClick={e.action}
          >
            <Icone nom={e.icone} taille={18} />
            <span>{e.libelle}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}

function Section({ titre, entrees }: { titre: string; entrees: readonly Entree[] }) {
  return (
    <div className="maveko-tiroir-section">
      <h3>{titre}</h3>
      <Liste entrees={entrees} />
    </div>
  );
}

/** The screens a menu lists, as its declarations say, for this role and device. */
function entreesEcrans(shell: Shell, menu: Menu): Entree[] {
  return entreesMenu(menu, shell.permissions, shell.estCollaborateur).map(({ ecran, libelle, icone }) => ({
    cle: ecran,
    libelle,
    icone,
    actif: shell.nav.ecran === ecran,
    // The dashboard is a fresh start: its entries empty the history.
    action: () => shell.allerA(ecran, ecran === "accueil"),
  }));
}

function entreesSession(shell: Shell, verrou: string): Entree[] {
  const sombre = shell.theme === "sombre";
  return [
    {
      cle: "theme",
      libelle: sombre ? "Mode clair" : "Mode sombre",
      icone: sombre ? "mode-clair" : "mode-sombre",
      action: () => {
        shell.basculerTheme();
        shell.setTiroirs({ modules: false, plus: false });
      },
    },
    {
      cle: "verrou",
      libelle: shell.estCollaborateur ? "Déconnexion Wi-Fi" : verrou,
      icone: "cadenas",
      action: () => shell.verrouiller(),
    },
  ];
}

export function Cadre({
  shell,
  largeur,
  telephone,
  clavier,
  children,
}: {
  shell: Shell;
  largeur: Largeur;
  telephone: boolean;
  clavier: boolean;
  children: ReactNode;
}) {
  const { nav, compte, tiroirs, permissions, estCollaborateur } = shell;
  const ecran = REGISTRE_ECRANS[nav.ecran];
  const titreRef = useRef<HTMLHeadingElement>(null);
  const refMessage = useAmenerEnVue<HTMLDivElement>(shell.message);
  const surModule = (id: string) => nav.ecran === "module" && nav.moduleId === id;
  const entreesModules = (complet: boolean): Entree[] =>
    MODULES.map((m) => ({
      cle: m.id,
      libelle: complet ? m.nom : (m.nomCourt ?? m.nom),
      titre: m.nom,
      icone: m.icone,
      actif: surModule(m.id),
      action: () => shell.ouvrirModule(m.id),
    }));
  const principal = entreesEcrans(shell, "principal");
  const lateral = entreesEcrans(shell, "lateral");
  const accueil = (e: Entree) => e.cle === "accueil";
  const nonAccueil = (e: Entree) => !accueil(e);

  useEffect(() => {
    const el = titreRef.current;
    if (!el) return;
    if (!telephone) {
      elementTitreDom(el).appliquer(null, null);
      return;
    }
    const ajuster = () => ajusterTitre(elementTitreDom(el), { min: 10, max: 16.5 });
    ajuster();
    // Fonts arriving late or a rotation change the width of the same text.
    void document.fonts?.ready.then(ajuster);
    window.addEventListener("resize", ajuster);
    return () => window.removeEventListener("resize", ajuster);
  }, [telephone, largeur, nav.ecran]);

  const identifiant = compte?.identifiant ?? "";
  const barreInferieureVisible =
    largeur === "telephone" &&
    ecran.afficherBarreInferieure &&
    !(nav.ecran === "module" && shell.vueModule !== "liste") &&
    !clavier;

  return (
    <div className={`maveko-cadre maveko-largeur-${largeur}`}>
      {estCollaborateur && (
        <div
          className={
            shell.collaborateurEnLigne ? "maveko-bandeau-collab" : "maveko-bandeau-collab maveko-hors-ligne"
          }
        >
          <span>
            {shell.collaborateurEnLigne
              ? "Connecté au Wi-Fi équipe"
              : "Hors ligne (brouillons locaux actifs)"}{" "}
            · {compte?.nom_complet ?? identifiant} ({libelleRole(compte?.role)})
            {shell.operationsEnAttente > 0 && (
              <strong> · {shell.operationsEnAttente} opération(s) en attente</strong>
            )}
            {shell.conflitsCollaborateur > 0 && (
              <strong> · {shell.conflitsCollaborateur} conflit(s) à arbitrer</strong>
            )}
            {shell.refusCollaborateur.length > 0 && (
              <strong> · {shell.refusCollaborateur.length} modification(s) refusée(s)</strong>
            )}
          </span>
          <span className="maveko-bandeau-boutons">
            {shell.conflitsCollaborateur > 0 && (
              <button type="button" className="maveko-bouton" onClick={shell.arbitrerConflits}>
                Arbitrer les conflits
              </button>
            )}
            {shell.refusCollaborateur.length > 0 && (
              <button type="button" className="maveko-bouton" onClick={shell.ouvrirRefus}>
                Voir les refus
              </button>
            )}
            <button type="button" className="maveko-bouton" onClick={shell.synchroniserCollaborateur}>
              Synchroniser
            </button>
            <button type="button" className="maveko-bouton" onClick={() => shell.verrouiller()}>
              Déconnexion
            </button>
          </span>
          {shell.alerteCollaborateur && shell.operationsEnAttente > 0 && (
            <span className="maveko-bandeau-alerte" role="status">
              Envoi différé, nouvel essai automatique. {shell.alerteCollaborateur}
            </span>
          )}
        </div>
      )}
      {shell.modeFormation && (
        <div className="maveko-bandeau-formation">
          <span>Mode formation — Données fictives isolées</span>
          <button type="button" className="maveko-bouton" onClick={() => shell.setModeFormation(false)}>
            Revenir au mode opérationnel
          </button>
        </div>
      )}
      <header className="maveko-entete">
        <div className="maveko-entete-gauche">
          {largeur === "tablette" && nav.ecran !== "accueil" && (
            <button
              type="button"
              className="maveko-bouton-icone"
              aria-label="Retour"
              onClick={declencherRetour}
            >
              <Icone nom="chevron-gauche" />
            </button>
          )}
          {largeur !== "bureau" ? (
            <button
              type="button"
              className="maveko-bouton-icone maveko-bouton-modules"
              aria-label="Modules — menu principal"
              aria-expanded={tiroirs.modules}
              onClick={() => shell.setTiroirs({ modules: !tiroirs.modules, plus: false })}
            >
              <Icone nom="menu" /> <span>Modules</span>
            </button>
          ) : (
            <button
              type="button"
              className="maveko-bouton-texte"
              onClick={() => shell.setBarreLateralePliee(!shell.barreLateralePliee)}
            >
              {shell.barreLateralePliee ? "Afficher menu" : "Masquer menu"}
            </button>
          )}
          <LogoOvelune className="maveko-icone-app" taille={28} />
          {largeur === "bureau" && (
            <span className="maveko-plaque-logo">
              <img src={LOGO_MAKER_PNG} height={26} alt="MAVEKO" />
            </span>
          )}
          <h1 ref={titreRef} className="maveko-titre-app">
            {IDENTITE.nom}
          </h1>
        </div>
        <div className="maveko-entete-droite">
          {!telephone && (
            <button
              type="button"
              className="maveko-bouton-icone"
              aria-label="Changer de thème"
              onClick={shell.basculerTheme}
            >
              <Icone nom={shell.theme === "sombre" ? "mode-clair" : "mode-sombre"} />
            </button>
          )}
          {!telephone && ecranAutorise("parametres", permissions, estCollaborateur) && (
            <button
              type="button"
              className="maveko-bouton-icone"
              aria-label="Paramètres"
              onClick={() => shell.allerA("parametres")}
            >
              <Icone nom="parametres" />
            </button>
          )}
          <button
            type="button"
            className="maveko-bouton-icone"
            aria-label={estCollaborateur ? "Déconnecter la session Wi-Fi" : "Verrouiller la session"}
            title={estCollaborateur ? `Déconnexion (${identifiant})` : `Verrouiller (${identifiant})`}
            onClick={() => shell.verrouiller()}
          >
            <Icone nom="cadenas" />
          </button>
        </div>
      </header>

      {tiroirs.modules && (
        <nav className="maveko-tiroir" aria-label="Menu principal">
          <Section titre="Navigation" entrees={principal.filter(accueil)} />
          <Section titre="Modules métier" entrees={entreesModules(true)} />
          <Section titre="Administration & Outils" entrees={principal.filter(nonAccueil)} />
          <Section titre="Session & Affichage" entrees={entreesSession(shell, "Verrouiller la session")} />
        </nav>
      )}

      <div className="maveko-corps">
        {largeur !== "telephone" && !shell.barreLateralePliee && (
          <nav className="maveko-barre-laterale" aria-label="Navigation principale">
            <Liste
              entrees={[
                ...lateral.filter(accueil),
                ...entreesModules(largeur === "bureau"),
                ...lateral.filter(nonAccueil),
              ]}
            />
          </nav>
        )}
        <main className="maveko-principal">
          {largeur === "telephone" && ecran.afficherBarreContextuelle && (
            <div className="maveko-barre-contexte">
              <button type="button" className="maveko-bouton-texte" onClick={declencherRetour}>
                <Icone nom="chevron-gauche" taille={18} /> Retour
              </button>
              <span className="maveko-barre-contexte-titre">{ecran.titreDefaut}</span>
              {ecran.afficherBoutonAccueil ? (
                <button
                  type="button"
                  className="maveko-bouton-texte"
                  onClick={() => shell.allerA("accueil", true)}
                >
                  <Icone nom="accueil" taille={18} /> Accueil
                </button>
              ) : (
                <span style={{ width: 56 }} />
              )}
            </div>
          )}
          {/* Screens with an area of their own show the message there: one area at a time. */}
          {shell.message && !ecran.zoneMessagePropre && (
            <div className="maveko-message" role="status" ref={refMessage}>
              <span>{shell.message}</span>
              <button
                type="button"
                className="maveko-bouton-icone"
                aria-label="Fermer le message"
                onClick={() => shell.setMessage("")}
              >
                <Icone nom="fermer" taille={16} />
              </button>
            </div>
          )}
          {children}
        </main>
      </div>

      {tiroirs.plus && (
        <nav className="maveko-tiroir maveko-tiroir-plus" aria-label="Menu Plus">
          <Section titre="Autres modules" entrees={entreesModules(true).slice(3)} />
          <Section titre="Administration & Outils" entrees={entreesEcrans(shell, "plus")} />
          <Section titre="Affichage & Session" entrees={entreesSession(shell, "Verrouiller")} />
        </nav>
      )}

      {barreInferieureVisible && (
        <nav className="maveko-barre-inferieure" aria-label="Navigation mobile">
          {MODULES.slice(0, 3).map((m) => (
            <button
              key={m.id}
              type="button"
              className={surModule(m.id) ? "maveko-onglet maveko-entree-active" : "maveko-onglet"}
              onClick={() => shell.ouvrirModule(m.id)}
            >
              <Icone nom={m.icone} taille={20} />
              <span>{m.nomCourt ?? m.nom}</span>
            </button>
          ))}
          <button
            type="button"
            className={tiroirs.plus ? "maveko-onglet maveko-entree-active" : "maveko-onglet"}
            aria-expanded={tiroirs.plus}
            onClick={() => shell.setTiroirs({ modules: false, plus: !tiroirs.plus })}
          >
            <Icone nom="bouton-plus" taille={20} />
            <span>Plus</span>
          </button>
        </nav>
      )}

      <ModaleConflitsSync
        conflits={shell.conflits.conflits}
        onResoudre={shell.conflits.resoudre}
        onFermer={shell.conflits.vider}
        devise={shell.profil.devise}
      />
      {estCollaborateur && shell.refusOuverts && (
        <DialogueRefus
          refus={shell.refusCollaborateur}
          onRetirer={shell.retirerRefus}
          onFermer={shell.fermerRefus}
        />
      )}
      {shell.actionEnAttente && (
        <DialogueQuitter onContinuer={shell.continuerSaisie} onQuitter={shell.quitterSansEnregistrer} />
      )}
    </div>
  );
}

/** The frame's Back buttons go through the page-wide signal, like a hardware Back key would. */
function declencherRetour(): void {
  (window as unknown as { __mavekoBackHandled?: boolean }).__mavekoBackHandled = false;
  window.dispatchEvent(new Event("maveko-back"));
}
