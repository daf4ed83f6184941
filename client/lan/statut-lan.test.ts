import { describe, expect, it } from "vitest";
import type { RouteLan, SensStatut } from "./contrat-lan";
import { sensDuStatut } from "./statut-lan";

describe("sensDuStatut", () => {
  it.each<[RouteLan, number, SensStatut]>([
    ["mutate", 200, "success"],
    ["mutate", 400, "refused"],
    ["mutate", 401, "session"],
    ["mutate", 403, "refused"],
    ["mutate", 409, "conflict"],
    ["mutate", 503, "retry"],
    // Shared by every route.
    ["mutate", 408, "retry"],
    ["mutate", 500, "retry"],
    // Not described: a busy or unknown answer keeps the request, a 2xx lets the body decide.
    ["mutate", 429, "retry"],
    ["mutate", 502, "retry"],
    ["mutate", 418, "retry"],
    ["mutate", 201, "success"],
    // The same status means something else on another route.
    ["login", 401, "refused"],
    ["login", 429, "retry"],
    ["snapshot", 401, "session"],
    ["snapshot", 403, "retry"],
    ["salt", 404, "refused"],
  ])("%s %i: %s", (route, statut, sens) => {
    expect(sensDuStatut(route, statut)).toBe(sens);
  });
});
