// The one road a file leaves the client by: desktop host, mobile plug-in or browser download.
import { detecterHote, invoquer, type Hote } from "../lib/host/detection";
import { DOSSIER_APP, octetsDepuisBase64 } from "./base64";
import { lienDestinataire, MESSAGE_WHATSAPP_OUVERT } from "./whatsapp";

export interface ResultatEnregistrement {
  ok: boolean;
  chemin?: string;
  message: string;
}

const texteErreur = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/** Time the object URL stays alive after the click, so that the download can start. */
const DELAI_LIBERATION_MS = 1500;

function telecharger(nomFichier: string, mime: string, base64: string): ResultatEnregistrement {
  try {
    const blob = new Blob([octetsDepuisBase64(base64) as BlobPart], { type: mime });
    const url = URL.createObjectURL(blob);
    const lien = document.createElement("a");
    lien.href = url;
    lien.download = nomFichier;
    lien.style.display = "none";
    document.body.appendChild(lien);
    lien.click();
    lien.remove();
    setTimeout(() => URL.revokeObjectURL(url), DELAI_LIBERATION_MS);
    return { ok: true, chemin: nomFichier, message: `Fichier « ${nomFichier} » téléchargé.` };
  } catch (e) {
    return { ok: false, message: `Échec du téléchargement : ${texteErreur(e)}` };
  }
}

/** Saves a named Base64 content through the outlet the page runs on. Never throws. */
export async function enregistrerFichier(
  nomFichier: string,
  mime: string,
  base64: string,
  ouvrirApres = false,
  hote: Hote = detecterHote(),
): Promise<ResultatEnregistrement> {
  if (hote.genre === "bureau") {
    try {
      const chemin = String(
        await invoquer(hote.pont, "enregistrer_fichier_local", {
          dossierApp: DOSSIER_APP,
          nomFichier,
          contenuBase64: base64,
          ouvrirApres,
        }),
      );
      return { ok: true, chemin, message: `Fichier enregistré dans : ${chemin}` };
    } catch (e) {
      return { ok: false, message: `Échec d'enregistrement Windows : ${texteErreur(e)}` };
    }
  }
  if (hote.genre === "mobile") {
    try {
      const reponse = (await hote.plugin.saveFile({
        filename: nomFichier,
        mimeType: mime,
        base64,
        folder: DOSSIER_APP,
        openAfter: ouvrirApres,
      })) as { path?: unknown } | undefined;
      const chemin = String(reponse?.path ?? nomFichier);
      return { ok: true, chemin, message: `Fichier enregistré dans : ${chemin}` };
    } catch (e) {
      return { ok: false, message: `Échec d'enregistrement Android : ${texteErreur(e)}` };
    }
  }
  return telecharger(nomFichier, mime, base64);
}

/** Hands a file to the Android share sheet, or saves it where there is none. */
export async function partagerFichier(
  nomFichier: string,
  mime: string,
  base64: string,
  titre?: string,
  hote: Hote = detecterHote(),
): Promise<{ ok: boolean; message: string }> {
  if (hote.genre === "mobile" && typeof hote.plugin.shareFile === "function") {
    try {
      await hote.plugin.shareFile({
        filename: nomFichier,
        mimeType: mime,
        base64,
        title: titre || nomFichier,
        folder: DOSSIER_APP,
      });
      return { ok: true, message: "Fenêtre de partage Android ouverte." };
    } catch (e) {
      return { ok: false, message: `Partage Android impossible : ${texteErreur(e)}` };
    }
  }
  const r = await enregistrerFichier(nomFichier, mime, base64, false, hote);
  return r.ok ? { ok: true, message: `Fichier prêt à partager : ${r.chemin ?? nomFichier}` } : r;
}

/** Opens a WhatsApp conversation: host command, then plug-in, then a new window. */
export async function ouvrirWhatsApp(
  message: string,
  telephone?: string,
  hote: Hote = detecterHote(),
): Promise<{ ok: true; url: string; message: string }> {
  const url = lienDestinataire(message, telephone);
  let ouvert = false;
  if (hote.genre === "bureau") {
    try {
      await invoquer(hote.pont, "ouvrir_url_externe", { url });
      ouvert = true;
    } catch {
      // falls through to the next outlet
    }
  }
  if (!ouvert && hote.genre === "mobile" && typeof hote.plugin.openWhatsApp === "function") {
    try {
      await hote.plugin.openWhatsApp({ url });
      ouvert = true;
    } catch {
      // falls through to the browser window
    }
  }
  if (!ouvert) {
    try {
      window.open(url, "_blank", "noopener,noreferrer");
    } catch {
      // nothing more to try; the message stays the same
    }
  }
  return { ok: true, url, message: MESSAGE_WHATSAPP_OUVERT };
}
