import { ROUTES_LAN, type Lu, type RetourInfo } from "./contrat-lan";

/** What the page learnt about the LAN server that served it, if any. */
export interface DetectionCollaborateur {
  readonly estSecondaire: boolean;
  readonly inviteParam: string;
  readonly app_nom?: string;
  readonly app_version?: string;
  readonly structure_nom?: string;
  readonly revision?: number;
}

export interface PageCourante {
  readonly recherche: string;
  readonly chemin: string;
  readonly marqueur: boolean;
  readonly natif: boolean;
  readonly lireInfo: () => Promise<Response>;
}

/** Principal or collaborator device: the marker, the join path, the invitation and the server's answer. */
export async function detecterCollaborateur(page: PageCourante): Promise<DetectionCollaborateur> {
  const inviteParam = (new URLSearchParams(page.recherche).get("invite") ?? "").trim();
  const cheminRejoindre = page.chemin.includes("/rejoindre-equipe");
  const invitation = inviteParam !== "" || cheminRejoindre;
  if (page.natif && !invitation) return { estSecondaire: false, inviteParam };
  if (!page.marqueur && !invitation) return { estSecondaire: false, inviteParam };
  try {
    const reponse = await page.lireInfo();
    if (!reponse.ok) return { estSecondaire: invitation, inviteParam };
    if (!(reponse.headers.get("content-type") ?? "").includes("json"))
      return { estSecondaire: false, inviteParam };
    const info = (await reponse.json()) as Lu<RetourInfo>;
    if (info.mode_principal === true) {
      return {
        estSecondaire: true,
        inviteParam,
        app_nom: String(info.app_nom ?? ""),
        app_version: String(info.app_version ?? ""),
        structure_nom: String(info.structure_nom ?? ""),
        revision: Number(info.revision ?? 0),
      };
    }
  } catch {
    // An unreachable server decides nothing: the address alone does.
  }
  return { estSecondaire: invitation, inviteParam };
}

export function pageCourante(natif: boolean): PageCourante {
  return {
    recherche: globalThis.location?.search ?? "",
    chemin: globalThis.location?.pathname ?? "",
    marqueur: document.querySelector('meta[name="maveko-wifi-host"]') !== null,
    natif,
    lireInfo: () =>
      fetch(ROUTES_LAN.info.chemin, { headers: { Accept: "application/json" }, cache: "no-store" }),
  };
}
