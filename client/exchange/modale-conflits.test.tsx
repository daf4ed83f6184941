import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { ModaleConflitsSync } from "./modale-conflits";
import type { Conflit } from "./paquet";

const conflit = (source: Conflit["source"], table = "budget_maternite_contacts_ovl"): Conflit => ({
  table,
  id: "abcdefghijklmnop",
  local: { id: "abcdefghijklmnop", poste_budget: "Taxi", version_enregistrement: 4 },
  distant: { id: "abcdefghijklmnop", poste_budget: "Bus" },
  source,
});

const rendu = (conflits: Conflit[]) =>
  renderToStaticMarkup(<ModaleConflitsSync conflits={conflits} onResoudre={() => {}} onFermer={() => {}} />);

describe("conflict dialog", () => {
  it("shows nothing for an empty queue", () => {
    expect(rendu([])).toBe("");
  });

  it.each([
    ["wifi", "Conflit Wi-Fi (HTTP 409)"],
    ["paquet", "Conflit paquet local (.json)"],
  ] as const)("badges a %s conflict", (source, badge) => {
    const html = rendu([conflit(source), conflit("paquet")]);
    expect(html).toContain(badge);
    expect(html).toContain("Conflit de synchronisation (2 restants)");
    expect(html).toContain(" · Fiche abcdefghijkl ");
  });

  it("takes a missing version as 1 and names an unknown table as it is", () => {
    const html = rendu([conflit("paquet", "table_inconnue")]);
    expect(html).toContain("Module : table_inconnue");
    expect(html).toContain("Ma version locale (v4)");
    expect(html).toContain("Version distante / Maître (v1)");
  });
});
