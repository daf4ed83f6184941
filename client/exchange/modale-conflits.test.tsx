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
    expect(html).toContain(" · fiche sans numéro ");
    expect(html).not.toContain("abcdefghijkl");
  });

  it("names the record by its number and shows amounts as the lists do", () => {
    const html = renderToStaticMarkup(
      <ModaleConflitsSync
        conflits={[
          {
            table: "budget_maternite_contacts_ovl",
            id: "0b3f6c1e-9a2d-4c1b-8e77-5d0c2a9f1e34",
            local: { numero_piece: "CAI-2026-0042", montant_mvt: 125000 },
            distant: { numero_piece: "CAI-2026-0042", montant_mvt: "130000" },
            source: "wifi",
          },
        ]}
        onResoudre={() => {}}
        onFermer={() => {}}
        devise="CDF"
      />,
    );
    expect(html).toContain("· N° opération CAI-2026-0042 ");
    expect(html).not.toContain("0b3f6c1e");
    expect(html).toContain(
      '<td><span class="ech-insecable">125 000</span> CDF</td><td><span class="ech-insecable">130 000</span> CDF</td>',
    );
  });

  it("takes a missing version as 1 and names an unknown table as it is", () => {
    const html = rendu([conflit("paquet", "table_inconnue")]);
    expect(html).toContain("Module : table_inconnue");
    expect(html).toContain("Ma version locale (v4)");
    expect(html).toContain("Version distante / Maître (v1)");
  });
});
