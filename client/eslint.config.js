import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";

// Import zones: shared code (lib, ui) at the bottom, the data layer above it (modules, then the
// records port in depot, then db), feature folders above that, the shell on top; imports only flow
// from a zone to those below it. A feature uses only the features it names here, and of them only
// their public files (paths without extension, relative to the feature's folder). The graph must
// stay acyclic: it is checked when ESLint loads.
const FONCTIONNALITES = {
  settings: { utilise: [], publics: ["enregistrement", "montants", "profil"] },
  qr: { utilise: [], publics: ["qr"] },
  screens: {
    utilise: ["settings"],
    publics: ["module/formulaire", "module/liste", "module/proprietes", "module/module.css"],
  },
  documents: {
    utilise: ["screens", "settings"],
    publics: [
      "actions",
      "apercu-a4",
      "base64",
      "definition-pdf",
      "demande",
      "format",
      "impression",
      "page-impression",
      "pdf",
      "profil-documents",
      "selecteur-orientation",
      "sortie-fichier",
    ],
  },
  exchange: { utilise: ["documents", "screens", "settings"], publics: ["sauvegarde"] },
  accounts: {
    utilise: ["settings"],
    publics: ["accounts.css", "compte", "equipe", "invitations", "operations", "premier-acces", "secret"],
  },
  guidance: { utilise: ["accounts", "documents", "settings"], publics: [] },
  lan: { utilise: ["accounts", "documents", "qr", "screens", "settings"], publics: [] },
  grossesse: { utilise: ["documents", "exchange", "screens", "settings"], publics: [] },
};
const DONNEES = ["modules", "depot", "db"];
const PARTAGE = ["lib", "ui"];

function verifierSansCycle() {
  const etat = new Map();
  const visiter = (f, chemin) => {
    if (etat.get(f) === "fait") return;
    if (etat.get(f) === "en cours")
      throw new Error(`Zones d'import en cycle : ${[...chemin, f].join(" → ")}`);
    etat.set(f, "en cours");
    for (const g of FONCTIONNALITES[f].utilise) {
      if (!(g in FONCTIONNALITES)) throw new Error(`Zones d'import : ${f} utilise ${g}, inconnue.`);
      visiter(g, [...chemin, f]);
    }
    etat.set(f, "fait");
  };
  for (const f of Object.keys(FONCTIONNALITES)) visiter(f, []);
}
verifierSansCycle();

const echapper = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
/** Any relative import of the folder `dossier`, from any depth. */
const dossier = (d) => `^(\\.\\./)+${echapper(d)}(/|$)`;
const interdits = (dossiers, message) => dossiers.map((d) => ({ regex: dossier(d), message }));

const SHELL = { regex: dossier("shell"), message: "Le shell importe les fonctionnalités, pas l'inverse." };
const REACT_INTERDIT = (message) => [
  { name: "react", message },
  { name: "react-dom", message },
];

function reglesFonctionnalite(f) {
  const { utilise } = FONCTIONNALITES[f];
  const autres = Object.keys(FONCTIONNALITES).filter((g) => g !== f);
  const patterns = [SHELL];
  for (const g of autres) {
    if (!utilise.includes(g)) {
      patterns.push({
        regex: dossier(g),
        message: `« ${f} » n'utilise pas « ${g} » (zones d'import dans eslint.config.js).`,
      });
      continue;
    }
    const publics = FONCTIONNALITES[g].publics.map(echapper).join("|");
    patterns.push({
      regex: `^(\\.\\./)+${g}(/(?!(${publics})$)|$)`,
      message: `Seuls les fichiers publics de « ${g} » s'importent d'ailleurs : ${FONCTIONNALITES[g].publics.join(", ")}.`,
    });
  }
  return { files: [`${f}/**`], rules: { "no-restricted-imports": ["error", { patterns }] } };
}

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  { files: ["tools/**/*.mjs"], languageOptions: { globals: { process: "readonly", console: "readonly" } } },
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "warn",
      "no-restricted-imports": ["error", { patterns: [SHELL] }],
    },
  },
  {
    files: PARTAGE.map((d) => `${d}/**`),
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: interdits(
            ["shell", ...DONNEES, ...Object.keys(FONCTIONNALITES)],
            "Le code partagé n'importe ni la couche de données ni aucune fonctionnalité.",
          ),
        },
      ],
    },
  },
  {
    // The data layer never renders, and reads no feature.
    files: ["db/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          paths: REACT_INTERDIT("La couche de données n'importe pas React."),
          patterns: interdits(
            ["shell", "ui", ...Object.keys(FONCTIONNALITES)],
            "La couche de données n'importe ni le shell, ni l'interface, ni les fonctionnalités.",
          ),
        },
      ],
    },
  },
  {
    // The records port: what screens and features read and write through, whatever the device.
    files: ["depot/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: interdits(
            ["shell", "ui", "db", ...Object.keys(FONCTIONNALITES)],
            "Le port des fiches n'importe que le code partagé et les définitions de modules.",
          ),
        },
      ],
    },
  },
  {
    // Module definitions are pure data and formulas.
    files: ["modules/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          paths: [
            ...REACT_INTERDIT("Les définitions de modules sont des données pures."),
            { name: "dexie", message: "Les définitions de modules sont des données pures." },
          ],
          patterns: interdits(
            ["shell", "depot", "db", "ui", ...Object.keys(FONCTIONNALITES)],
            "Les définitions de modules n'importent que le code partagé.",
          ),
        },
      ],
    },
  },
  ...Object.keys(FONCTIONNALITES).map(reglesFonctionnalite),
);
