import { useEffect, useState } from "react";
import {
  categorieLargeur,
  clavierOuvert,
  dispositionTelephone,
  type Largeur,
} from "./affichage/mise-en-page";

function mesurer() {
  return {
    largeur: window.innerWidth || document.documentElement.clientWidth || 1024,
    hauteur: window.innerHeight || document.documentElement.clientHeight || 800,
    pointeurGrossier: window.matchMedia?.("(pointer: coarse)").matches ?? false,
  };
}

/** Width category, phone layout and on-screen keyboard, kept up to date and marked on the root. */
export function useDisposition(declencheurs: readonly unknown[]) {
  const [largeur, setLargeur] = useState<Largeur>(() => categorieLargeur(mesurer().largeur));
  const [telephone, setTelephone] = useState(() => dispositionTelephone(mesurer()));
  const [clavier, setClavier] = useState(false);

  useEffect(() => {
    const recalculer = () => {
      const m = mesurer();
      setLargeur(categorieLargeur(m.largeur));
      setTelephone(dispositionTelephone(m));
    };
    recalculer();
    window.addEventListener("resize", recalculer);
    window.addEventListener("orientationchange", recalculer);
    return () => {
      window.removeEventListener("resize", recalculer);
      window.removeEventListener("orientationchange", recalculer);
    };
    // Also recomputed when the account, readiness, lock or screen changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, declencheurs);

  useEffect(() => {
    document.documentElement.classList.toggle("maveko-apk-phone", telephone);
  }, [telephone]);

  useEffect(() => {
    let minuterie: ReturnType<typeof setTimeout> | undefined;
    const evaluer = () => {
      const actif = document.activeElement as HTMLElement | null;
      const ouvert = clavierOuvert({
        largeurFenetre: window.innerWidth,
        hauteurFenetre: window.innerHeight,
        hauteurVisible: window.visualViewport?.height,
        focus: actif
          ? {
              balise: actif.tagName,
              type: (actif as HTMLInputElement).type,
              editable: actif.isContentEditable,
            }
          : undefined,
      });
      setClavier(ouvert);
      document.documentElement.classList.toggle("maveko-kb-open", ouvert);
    };
    const entree = () => {
      clearTimeout(minuterie);
      evaluer();
    };
    const sortie = () => {
      clearTimeout(minuterie);
      minuterie = setTimeout(evaluer, 40);
    };
    evaluer();
    window.visualViewport?.addEventListener("resize", evaluer);
    window.addEventListener("resize", evaluer);
    document.addEventListener("focusin", entree);
    document.addEventListener("focusout", sortie);
    return () => {
      clearTimeout(minuterie);
      window.visualViewport?.removeEventListener("resize", evaluer);
      window.removeEventListener("resize", evaluer);
      document.removeEventListener("focusin", entree);
      document.removeEventListener("focusout", sortie);
    };
  }, []);

  return { largeur, telephone, clavier };
}
