import { describe, expect, it, vi } from "vitest";
import type { Fiche } from "../modules/types";
import { depotCollaborateur, type SessionDepot } from "./depot-collaborateur";
import type {
  MutationCollaborateur as Mutation,
  ReponseMutationCollaborateur as ReponseMutation,
} from "./session-collaborateur";

/** A session whose sender the test gives; no tables, nobody listening. */
const session = (s: Partial<SessionDepot> & Pick<SessionDepot, "envoyer">): SessionDepot => ({
  tables: () => ({}),
  ecouter: () => () => undefined,
  ...s,
});
const ctx = { utilisateur: "awa", formation: false };

describe("saves and deletes sent to the principal device", () => {
  it.each([
    [
      { ok: false, conflit: true },
      false,
      "Conflit détecté : choisissez la version dans la fenêtre de résolution.",
      true,
    ],
    [{ ok: false, conflit: true, message: "Conflit 409" }, false, "Conflit 409", true],
    [
      { ok: true, horsLigne: true },
      true,
      "Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.",
      undefined,
    ],
    [{ ok: true, message: "OK" }, true, "OK", undefined],
    [{ ok: false }, false, "Enregistrement refusé par l'appareil maître.", undefined],
    [{ ok: false, message: "Rôle insuffisant" }, false, "Rôle insuffisant", undefined],
  ] as const)("maps the answer %j", async (reponse, ok, message, conflit) => {
    const envoyer = vi.fn(async (): Promise<ReponseMutation> => ({ ...reponse }));
    const depot = depotCollaborateur(session({ envoyer, maintenant: () => "2026-11-20T10:00:00.000Z" }));
    const r = await depot.enregistrer(ctx, "t", { id: "f1", x: 1 }, 4, "2026-01-01T00:00:00.000Z");
    expect(r).toMatchObject({ ok, message });
    expect(r.conflit).toBe(conflit);
    expect(envoyer).toHaveBeenCalledWith({
      type: "upsert",
      table: "t",
      base_version: 4,
      record: expect.objectContaining({
        id: "f1",
        x: 1,
        version_enregistrement: 5,
        cree_le: "2026-01-01T00:00:00.000Z",
        modifie_le: "2026-11-20T10:00:00.000Z",
        est_formation: false,
      }),
    });
  });

  it("gives a new record fresh ids and version 1", async () => {
    const envoyer = vi.fn(async (): Promise<ReponseMutation> => ({ ok: true }));
    const r = await depotCollaborateur(session({ envoyer })).enregistrer(ctx, "t", { x: 1 }, null);
    expect(r.fiche).toMatchObject({ version_enregistrement: 1 });
    expect(r.fiche?.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(r.fiche?.op_uuid).not.toBe(r.fiche?.id);
  });

  it("reports a sender that throws as a refusal", async () => {
    const envoyer = vi.fn().mockRejectedValue(new Error("panne"));
    expect(await depotCollaborateur(session({ envoyer })).enregistrer(ctx, "t", {}, null)).toEqual({
      ok: false,
      message: "Enregistrement refusé par l'appareil maître.",
    });
  });

  it("saves a list with one answer per record", async () => {
    const reponses: ReponseMutation[] = [
      { ok: true },
      { ok: false, message: "Rôle insuffisant" },
      { ok: true },
    ];
    const envoyerLot = vi.fn(async (ms: readonly Mutation[]) => reponses.slice(0, ms.length));
    const envoyer = vi.fn(async (): Promise<ReponseMutation> => reponses[envoyer.mock.calls.length - 1]!);
    const trois = [{ x: 1 }, { x: 2 }, { x: 3 }];
    for (const s of [session({ envoyer: vi.fn(), envoyerLot }), session({ envoyer })]) {
      const r = await depotCollaborateur(s).creer(ctx, "t", trois);
      expect(r.map((x) => [x.ok, x.message])).toEqual([
        [true, undefined],
        [false, "Rôle insuffisant"],
        [true, undefined],
      ]);
      expect(r[0]?.fiche).toMatchObject({ x: 1, version_enregistrement: 1 });
    }
    // The list goes in one call to the list sender, in order, as new records.
    expect(envoyerLot).toHaveBeenCalledTimes(1);
    const envoyees = envoyerLot.mock.calls[0]![0];
    expect(envoyees.map((m) => (m.type === "upsert" ? [m.record.x, m.base_version] : null))).toEqual([
      [1, 0],
      [2, 0],
      [3, 0],
    ]);
    expect(envoyer).toHaveBeenCalledTimes(3);
  });

  it("deletes one id at a time until a refusal", async () => {
    const envoyer = vi
      .fn<() => Promise<ReponseMutation>>()
      .mockResolvedValueOnce({ ok: true })
      .mockResolvedValueOnce({ ok: false, horsLigne: true })
      .mockResolvedValueOnce({ ok: false })
      .mockResolvedValueOnce({ ok: true });
    const r = await depotCollaborateur(session({ envoyer })).supprimer(ctx, "t", ["a", "b", "c", "d"]);
    expect(r).toEqual({ ok: false, message: "Suppression refusée par l'appareil maître." });
    expect(envoyer).toHaveBeenCalledTimes(3);
  });

  it("says so when a delete is only kept on the phone", async () => {
    const garde =
      "Modification gardée sur cet appareil et renvoyée automatiquement. Réponse de l'appareil maître : Occupé.";
    const envoyer = vi
      .fn<() => Promise<ReponseMutation>>()
      .mockResolvedValueOnce({ ok: true })
      .mockResolvedValueOnce({ ok: true, horsLigne: true, message: garde });
    expect(await depotCollaborateur(session({ envoyer })).supprimer(ctx, "t", ["a", "b"])).toEqual({
      ok: true,
      message: garde,
    });
  });
});

describe("reading the session's tables", () => {
  const f = (id: string, extra: Partial<Fiche> = {}): Fiche => ({ id, ...extra }) as Fiche;

  it("tells a watcher only when one of its tables changed", async () => {
    let tables: Record<string, readonly Fiche[]> = { a: [f("1")], b: [f("2")] };
    const ecouteurs = new Set<() => void>();
    const s = session({
      envoyer: vi.fn(),
      tables: () => tables,
      ecouter: (e) => {
        ecouteurs.add(e);
        return () => ecouteurs.delete(e);
      },
    });
    const depot = depotCollaborateur(s);
    const appels: string[] = [];
    const arreter = depot.surveiller(["a"], false, () => appels.push("a"));
    const changer = (t: Record<string, readonly Fiche[]>) => {
      tables = t;
      for (const e of ecouteurs) e();
    };
    changer({ ...tables, b: [f("3")] });
    expect(appels).toEqual([]);
    changer({ ...tables, a: [f("1"), f("4")] });
    expect(appels).toEqual(["a"]);
    changer({ ...tables });
    expect(appels).toEqual(["a"]);
    expect((await depot.lire("a", false)).map((x) => x.id)).toEqual(["1", "4"]);
    arreter();
    expect(ecouteurs.size).toBe(0);
  });
});
