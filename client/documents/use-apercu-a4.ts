import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { detecterHote } from "../lib/host/detection";
import {
  bornerPage,
  hauteurPageNative,
  nombrePages,
  tailleFeuille,
  zoomAjuste,
  zoomMoins,
  zoomPlus,
  type ModeAjustement,
} from "./apercu-calculs";
import type { DemandeDocument } from "./demande";
import { partagerFichier } from "./sortie-fichier";

export interface PageNative {
  dataUrl: string;
  widthPx: number;
  heightPx: number;
}

interface EntreesApercu {
  demande: DemandeDocument;
  genererPdfBase64?: () => Promise<string>;
  nomFichierPdf: string;
  onPartager?: () => void | Promise<void>;
  onFermer: () => void;
  statutOperation?: string;
}

/** State of the A4 preview: zoom and fit, pages (proportional or the plug-in's), status line, sharing. */
export function useApercuA4(p: EntreesApercu) {
  const o = p.demande.orientation ?? "portrait";
  const { w, h } = tailleFeuille(o);
  const [zoom, setZoom] = useState(1);
  const [mode, setMode] = useState<ModeAjustement>("width");
  const [pleinEcran, setPleinEcran] = useState(false);
  const [page, setPage] = useState(0);
  const [statut, setStatut] = useState("");
  const [natives, setNatives] = useState<PageNative[]>([]);
  const [rendu, setRendu] = useState(false);
  const [scene, setScene] = useState({ l: 800, h: 600 });
  const [hauteurFeuille, setHauteurFeuille] = useState(h);
  const cache = useRef<string | null>(null);
  const refScene = useRef<HTMLDivElement>(null);
  const refFeuille = useRef<HTMLDivElement>(null);
  const { genererPdfBase64, onFermer } = p;
  const nombreLignes = p.demande.lignes.length;

  const total = nombrePages(nombreLignes, o, natives.length);
  const pageCourante = bornerPage(page, total);

  // A change of orientation or title returns to page 1 and fit to width.
  useEffect(() => {
    setPage(0);
    setMode("width");
  }, [o, p.demande.titre]);

  // Native pages from the plug-in; a run overtaken by a newer one or by closing is dropped.
  useEffect(() => {
    let actif = true;
    setNatives([]);
    cache.current = null;
    const hote = detecterHote();
    if (genererPdfBase64 && hote.genre === "mobile" && typeof hote.plugin.renderPdfPages === "function") {
      setRendu(true);
      void (async () => {
        try {
          const base64 = await genererPdfBase64();
          if (!actif) return;
          cache.current = base64;
          const r = (await hote.plugin.renderPdfPages({
            base64,
            maxWidth: o === "landscape" ? 1400 : 1200,
          })) as {
            pages?: PageNative[];
          };
          if (actif && r?.pages && r.pages.length > 0) setNatives(r.pages);
        } catch {
          // the proportional sheet stays
        } finally {
          if (actif) setRendu(false);
        }
      })();
    }
    return () => {
      actif = false;
    };
  }, [genererPdfBase64, o, p.demande.titre, nombreLignes]);

  useEffect(() => {
    const fermerSurEchap = (e: KeyboardEvent) => {
      if (e.key === "Escape") onFermer();
    };
    window.addEventListener("keydown", fermerSurEchap);
    return () => window.removeEventListener("keydown", fermerSurEchap);
  }, [onFermer]);

  useEffect(() => {
    const el = refScene.current;
    if (!el) return;
    const mesurer = () => setScene({ l: el.clientWidth, h: el.clientHeight });
    mesurer();
    const obs = new ResizeObserver(mesurer);
    obs.observe(el);
    window.addEventListener("resize", mesurer);
    return () => {
      obs.disconnect();
      window.removeEventListener("resize", mesurer);
    };
  }, [pleinEcran]);

  // The sheet's rendered height decides the page fit; measure it after each layout change.
  useLayoutEffect(() => {
    setHauteurFeuille(refFeuille.current?.offsetHeight ?? h);
  }, [h, p.demande, pageCourante, natives]);

  const native: PageNative | undefined = natives[pageCourante];
  const hauteurContenu = native
    ? hauteurPageNative(w, native.widthPx, native.heightPx)
    : Math.max(h, hauteurFeuille);

  useEffect(() => {
    setZoom((z) => zoomAjuste(mode, z, scene.l, scene.h, w, hauteurContenu));
  }, [mode, scene.l, scene.h, w, hauteurContenu, pageCourante, pleinEcran]);

  const avecStatut = useCallback(async (texte: string, action: () => Promise<void>) => {
    setStatut(texte);
    try {
      await action();
    } finally {
      setStatut("");
    }
  }, []);

  const partager = async () => {
    if (p.onPartager) {
      await p.onPartager();
      return;
    }
    setStatut("Préparation du partage PDF…");
    try {
      const base64 = cache.current ?? (await p.genererPdfBase64!());
      cache.current = base64;
      const r = await partagerFichier(p.nomFichierPdf, "application/pdf", base64, p.demande.titre);
      setStatut(r.message);
    } catch {
      setStatut("Partage PDF impossible.");
    }
  };

  return {
    orientation: o,
    largeur: w,
    hauteurContenu,
    zoom,
    zoomerMoins: () => {
      setMode("manual");
      setZoom(zoomMoins);
    },
    zoomerPlus: () => {
      setMode("manual");
      setZoom(zoomPlus);
    },
    ajuster: setMode,
    pleinEcran,
    basculerPleinEcran: () => setPleinEcran((x) => !x),
    pageCourante,
    total,
    allerPage: setPage,
    native,
    refScene,
    refFeuille,
    ligneStatut: statut || p.statutOperation || (rendu ? "Rendu interne du PDF officiel en cours…" : ""),
    avecStatut,
    partager,
  };
}

export type EtatApercuA4 = ReturnType<typeof useApercuA4>;
