import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";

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
      // Shared code must not reach into features; features must not reach into the shell.
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              group: ["../shell/*", "../../shell/*"],
              message: "Le shell importe les fonctionnalités, pas l'inverse.",
            },
          ],
        },
      ],
    },
  },
  {
    files: ["lib/**", "ui/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              group: [
                "../shell/*",
                "../modules/*",
                "../db/*",
                "../screens/*",
                "../lan/*",
                "../accounts/*",
                "../qr/*",
                "../exchange/*",
                "../settings/*",
                "../documents/*",
                "../guidance/*",
              ],
              message: "Le code partagé n'importe aucune fonctionnalité.",
            },
          ],
        },
      ],
    },
  },
  {
    // Module definitions are pure data and formulas; the data layer never renders.
    files: ["modules/**", "db/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          paths: [
            { name: "react", message: "La couche de données n'importe pas React." },
            { name: "react-dom", message: "La couche de données n'importe pas React." },
          ],
          patterns: [
            {
              group: ["../shell/*", "../../shell/*", "../screens/*"],
              message: "La couche de données n'importe ni le shell ni les écrans.",
            },
          ],
        },
      ],
    },
  },
  {
    files: ["modules/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          paths: [
            { name: "react", message: "Les définitions de modules sont des données pures." },
            { name: "dexie", message: "Les définitions de modules sont des données pures." },
          ],
          patterns: [
            {
              group: [
                "../shell/*",
                "../db/*",
                "../screens/*",
                "../lan/*",
                "../accounts/*",
                "../qr/*",
                "../exchange/*",
                "../settings/*",
                "../documents/*",
                "../guidance/*",
              ],
              message: "Les définitions de modules n'importent que le code partagé.",
            },
          ],
        },
      ],
    },
  },
);
