import { describe, expect, it } from "vitest";
import { versionDe } from "./version-enregistrement";

describe("versionDe", () => {
  it.each([
    ["a whole version", 7, 7],
    ["numeric text", "12", 12],
    ["numeric text with spaces", " 3 ", 3],
    ["absent", undefined, 1],
    ["null", null, 1],
    ["blank text", "  ", 1],
    ["text that is not a number", "v2", 1],
    ["zero", 0, 1],
    ["negative", -4, 1],
    ["infinite", Infinity, 1],
    ["a boolean", true, 1],
    ["a list", [5], 1],
  ])("%s", (_, valeur, attendue) => {
    expect(versionDe({ version_enregistrement: valeur })).toBe(attendue);
  });

  it("reads a missing record as version 1", () => {
    expect(versionDe(undefined)).toBe(1);
  });
});
