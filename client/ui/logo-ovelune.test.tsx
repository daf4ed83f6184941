import { existsSync } from "node:fs";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { LogoOvelune } from "./logo-ovelune";

describe("application mark", () => {
  it("names only pictures that the page serves, each at its own width", () => {
    const html = renderToStaticMarkup(<LogoOvelune taille={58} />);
    const sources = /srcSet="([^"]*)"/i.exec(html)?.[1]?.split(", ") ?? [];
    expect(sources.length).toBeGreaterThan(1);
    for (const source of sources) {
      const [fichier, largeur] = source.split(" ");
      expect(existsSync(new URL(`../public/${fichier}`, import.meta.url)), fichier).toBe(true);
      expect(largeur).toMatch(/^\d+w$/);
    }
    expect(html).toContain('sizes="58px"');
  });
});
