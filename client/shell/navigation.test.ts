import { describe, expect, it } from "vitest";
import { ecranAutorise, entreesMenu, type Ecran, type Menu } from "./ecrans";
import {
  etatNavigationInitial,
  TIROIRS_FERMES,
  transition,
  type ActionNavigation,
  type EtatShellNavigation,
} from "./navigation";
import { permissionsDe } from "./roles";

const tout = permissionsDe("proprietaire");
const aller = (ecran: Ecran, reinitialiser = false, permissions = tout): ActionNavigation => ({
  type: "aller",
  ecran,
  reinitialiser,
  permissions,
  collaborateur: false,
});

/** Runs actions from the first screen; the last transition and the effects seen on the way. */
function jouer(actions: readonly ActionNavigation[], depart = etatNavigationInitial("module1")) {
  let etat: EtatShellNavigation = depart;
  let derniere = transition(etat, { type: "ficheDemandeeTraitee" });
  const effets: string[] = [];
  for (const a of actions) {
    derniere = transition(etat, a);
    etat = derniere.etat;
    if (derniere.effet) {
      const e = derniere.effet;
      effets.push(
        [e.effacerMessage && "message", e.defilerEnHaut && "haut", e.rafraichirCompteurs && "compteurs"]
          .filter(Boolean)
          .join("+"),
      );
    }
  }
  return { etat, utilisee: derniere.utilisee, effets };
}

const surFormulaire: ActionNavigation[] = [
  { type: "ouvrirModule", moduleId: "module2" },
  { type: "vueModule", vue: "formulaire" },
  { type: "formulaireModifie", modifie: true },
];

describe("shell navigation", () => {
  it.each<
    [string, ActionNavigation[], Partial<{ ecran: Ecran; moduleId: string; historique: number }>, string[]]
  >([
    [
      "a module, scrolled to the top",
      [{ type: "ouvrirModule", moduleId: "module3" }],
      { ecran: "module", moduleId: "module3", historique: 1 },
      ["message+haut"],
    ],
    [
      "the dashboard reads its counts",
      [aller("aide"), aller("accueil", true)],
      { ecran: "accueil", historique: 0 },
      ["message+haut", "message+haut+compteurs"],
    ],
    [
      "a refused screen does nothing",
      [aller("equipe", false, permissionsDe("lecteur"))],
      { ecran: "accueil", historique: 0 },
      [],
    ],
    [
      "Back pops the history without scrolling",
      [aller("aide"), aller("formation"), { type: "retourHistorique" }],
      { ecran: "aide", historique: 1 },
      ["message+haut", "message+haut", "message"],
    ],
    [
      "Back to the dashboard reads its counts",
      [aller("aide"), { type: "retourHistorique" }],
      { ecran: "accueil", historique: 0 },
      ["message+haut", "message+compteurs"],
    ],
    [
      "a modified form holds a navigation",
      [...surFormulaire, aller("aide")],
      { ecran: "module", moduleId: "module2" },
      ["message+haut"],
    ],
    [
      "leaving without saving runs it",
      [...surFormulaire, aller("aide"), { type: "quitterSansEnregistrer" }],
      { ecran: "aide", historique: 2 },
      ["message+haut", "message+haut"],
    ],
    [
      "staying drops it",
      [...surFormulaire, aller("aide"), { type: "continuerSaisie" }],
      { ecran: "module", moduleId: "module2" },
      ["message+haut"],
    ],
    [
      "training is not held back",
      [...surFormulaire, { type: "entrainer", moduleId: "module4" }],
      { ecran: "module", moduleId: "module4" },
      ["message+haut", "message+haut"],
    ],
    [
      "a principal's sign-in",
      [aller("aide"), { type: "entrerSession", collaborateur: false }],
      { ecran: "accueil", historique: 0 },
      ["message+haut", "message+compteurs"],
    ],
    [
      "a collaborator's sign-in",
      [aller("aide"), { type: "entrerSession", collaborateur: true }],
      { ecran: "accueil", historique: 0 },
      ["message+haut"],
    ],
  ])("%s", (_cas, actions, attendu, effets) => {
    const r = jouer(actions);
    expect({
      ecran: r.etat.place.ecran,
      ...(attendu.moduleId ? { moduleId: r.etat.place.moduleId } : {}),
      ...(attendu.historique !== undefined ? { historique: r.etat.place.historique.length } : {}),
    }).toEqual(attendu);
    expect(r.effets).toEqual(effets);
  });

  it("holds the navigation with drawers closed and the form as it was", () => {
    const { etat } = jouer([
      ...surFormulaire,
      { type: "tiroirs", tiroirs: { modules: true, plus: false } },
      { type: "ouvrirFiche", moduleId: "module1", id: "f1" },
    ]);
    expect(etat.enAttente).toEqual({ type: "ouvrirFiche", moduleId: "module1", id: "f1" });
    expect(etat.tiroirs).toEqual(TIROIRS_FERMES);
    expect([etat.vueModule, etat.formulaireModifie, etat.ficheDemandee]).toEqual(["formulaire", true, null]);
    const apres = transition(etat, { type: "quitterSansEnregistrer" }).etat;
    expect([apres.place.moduleId, apres.vueModule, apres.formulaireModifie, apres.enAttente]).toEqual([
      "module1",
      "liste",
      false,
      null,
    ]);
    expect(apres.ficheDemandee).toEqual({ moduleId: "module1", id: "f1" });
  });

  it.each<[string, ActionNavigation[], ActionNavigation, boolean]>([
    ["history left", [aller("aide")], { type: "retourHistorique" }, true],
    ["on the dashboard", [], { type: "retourHistorique" }, false],
    [
      "open drawers",
      [{ type: "tiroirs", tiroirs: { modules: false, plus: true } }],
      { type: "tiroirs", tiroirs: TIROIRS_FERMES },
      true,
    ],
    ["closed drawers", [], { type: "tiroirs", tiroirs: TIROIRS_FERMES }, false],
    ["a held navigation", [...surFormulaire, aller("aide")], { type: "continuerSaisie" }, true],
    ["nothing held", [], { type: "continuerSaisie" }, false],
  ])("Back step used or not: %s", (_cas, avant, action, utilisee) => {
    expect(jouer([...avant, action]).utilisee).toBe(utilisee);
  });

  it.each<ActionNavigation>([
    { type: "formulaireModifie", modifie: false },
    { type: "vueModule", vue: "liste" },
    { type: "tiroirs", tiroirs: { modules: false, plus: false } },
    { type: "ficheDemandeeTraitee" },
    { type: "continuerSaisie" },
    { type: "retourHistorique" },
  ])("keeps the very same state when $type changes nothing", (action) => {
    // Screens report their view and form state from effects: a new state each time would loop.
    const depart = etatNavigationInitial("module1");
    expect(transition(depart, action).etat).toBe(depart);
  });
});

describe("screen declarations", () => {
  const ecrans = (menu: Menu, role: string, collaborateur: boolean) =>
    entreesMenu(menu, permissionsDe(role), collaborateur).map((e) => `${e.ecran}:${e.libelle}`);

  it.each<[Menu, string, boolean, string[]]>([
    [
      "principal",
      "proprietaire",
      false,
      [
        "accueil:Tableau de bord",
        "parametres:Paramètres",
        "equipe:Équipe & Wi-Fi",
        "journal:Journal SHA-256",
        "formation:Formation",
        "aide:Aide interactive",
        "apropos:À propos",
      ],
    ],
    [
      "lateral",
      "proprietaire",
      false,
      [
        "accueil:Accueil",
        "equipe:Équipe",
        "journal:Audit",
        "formation:Formation",
        "aide:Aide",
        "apropos:À propos",
      ],
    ],
    [
      "plus",
      "gestionnaire",
      false,
      [
        "accueil:Tableau de bord",
        "journal:Audit SHA-256",
        "formation:Formation",
        "aide:Aide",
        "apropos:À propos",
      ],
    ],
    [
      "plus",
      "operateur",
      false,
      ["accueil:Tableau de bord", "formation:Formation", "aide:Aide", "apropos:À propos"],
    ],
    [
      "principal",
      "proprietaire",
      true,
      ["accueil:Tableau de bord", "formation:Formation", "aide:Aide interactive", "apropos:À propos"],
    ],
  ])("%s menu for %s (collaborator device: %s)", (menu, role, collaborateur, attendu) => {
    expect(ecrans(menu, role, collaborateur)).toEqual(attendu);
  });

  it("lets the menus and the navigation agree on who may open a screen", () => {
    for (const role of ["proprietaire", "gestionnaire", "operateur", "lecteur"]) {
      for (const collaborateur of [false, true]) {
        const p = permissionsDe(role);
        for (const e of entreesMenu("principal", p, collaborateur)) {
          expect(ecranAutorise(e.ecran, p, collaborateur)).toBe(true);
        }
      }
    }
    expect(ecranAutorise("module", permissionsDe("lecteur"), true)).toBe(true);
  });
});
