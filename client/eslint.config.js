import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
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
);
