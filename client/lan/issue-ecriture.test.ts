import { describe, expect, it } from "vitest";
import { classerReponseEcriture, type IssueEcriture, type ReponseBrute } from "./issue-ecriture";

const occupe = "Serveur occupé : trop de données en cours de réception. Réessayez dans un instant.";
const disque = "Espace disque insuffisant sur l'appareil maître : modification non enregistrée.";

describe("what an answer to a change means for it", () => {
  const cas: [string, ReponseBrute, IssueEcriture][] = [
    [
      "stored",
      { statut: 200, corps: { ok: true, revision: 4 } },
      { genre: "livree", corps: { ok: true, revision: 4 } },
    ],
    [
      "already applied",
      { statut: 200, corps: { ok: true, idempotent: true } },
      { genre: "livree", corps: { ok: true, idempotent: true } },
    ],
    [
      "200 that does not say ok",
      { statut: 200, corps: { revision: 4 } },
      { genre: "reessayer", joignable: true, erreur: "Réponse illisible de l'appareil maître." },
    ],
    [
      "invalid change",
      { statut: 400, corps: { ok: false, erreur: "Enregistrement manquant." } },
      { genre: "refusee", statut: 400, erreur: "Enregistrement manquant." },
    ],
    [
      "400 without a reason",
      { statut: 400, corps: null },
      {
        genre: "refusee",
        statut: 400,
        erreur: "Modification refusée par l'appareil maître : données invalides.",
      },
    ],
    [
      "role",
      { statut: 403, corps: { ok: false, erreur: "Rôle Lecteur : accès strictement en lecture seule." } },
      { genre: "refusee", statut: 403, erreur: "Rôle Lecteur : accès strictement en lecture seule." },
    ],
    [
      "403 without a reason",
      { statut: 403, corps: {} },
      { genre: "refusee", statut: 403, erreur: "Action refusée pour votre rôle." },
    ],
    [
      "session",
      { statut: 401, corps: { ok: false, erreur: "Session révoquée par le Propriétaire." } },
      { genre: "session", erreur: "Session révoquée par le Propriétaire." },
    ],
    [
      "401 unreadable",
      { statut: 401, corps: null },
      { genre: "session", erreur: "Session révoquée ou expirée." },
    ],
    [
      "conflict",
      {
        statut: 409,
        corps: {
          ok: false,
          conflit: true,
          current: { id: "r1" },
          erreur: "Conflit de version : cette fiche a été modifiée ailleurs.",
        },
      },
      {
        genre: "conflit",
        current: { id: "r1" },
        erreur: "Conflit de version : cette fiche a été modifiée ailleurs.",
      },
    ],
    [
      "409 without the host's record",
      { statut: 409, corps: null },
      { genre: "reessayer", joignable: true, erreur: "Réponse illisible de l'appareil maître." },
    ],
    [
      "throttled",
      { statut: 429, corps: { ok: false, erreur: "Trop de tentatives. Réessayez dans 30 secondes." } },
      { genre: "reessayer", joignable: true, erreur: "Trop de tentatives. Réessayez dans 30 secondes." },
    ],
    [
      "host failure",
      { statut: 500, corps: null },
      {
        genre: "reessayer",
        joignable: true,
        erreur: "L'appareil maître n'a pas pu enregistrer la modification (HTTP 500).",
      },
    ],
    [
      "busy",
      { statut: 503, corps: { ok: false, erreur: occupe } },
      { genre: "reessayer", joignable: true, erreur: occupe },
    ],
    [
      "disk full",
      { statut: 503, corps: { ok: false, erreur: disque } },
      { genre: "reessayer", joignable: true, erreur: disque },
    ],
    [
      "unknown route",
      { statut: 404, corps: null },
      { genre: "reessayer", joignable: true, erreur: "Réponse inattendue de l'appareil maître (HTTP 404)." },
    ],
    [
      "blank reason",
      { statut: 503, corps: { ok: false, erreur: "  " } },
      {
        genre: "reessayer",
        joignable: true,
        erreur: "L'appareil maître n'a pas pu enregistrer la modification (HTTP 503).",
      },
    ],
    [
      "no answer",
      { statut: null, corps: null },
      {
        genre: "reessayer",
        joignable: false,
        erreur: "Hors ligne : opération mise en attente de synchronisation.",
      },
    ],
  ];
  it.each(cas)("%s", (_nom, reponse, attendu) => {
    expect(classerReponseEcriture(reponse)).toEqual(attendu);
  });
});
