import type { VeilleInactivite } from "./veille";

/**
 * Feeds the watcher from the page: pointer and key input on the window, and the page's
 * visibility. Returns the function that unplugs it all; the watcher itself is started apart.
 */
export function brancherVeille(veille: VeilleInactivite, fenetre: Window = window): () => void {
  const doc = fenetre.document;
  const activite = () => veille.activite();
  const visibilite = () => (doc.visibilityState === "hidden" ? veille.pageMasquee() : veille.pageVisible());
  fenetre.addEventListener("pointerdown", activite, { passive: true });
  fenetre.addEventListener("keydown", activite);
  doc.addEventListener("visibilitychange", visibilite);
  return () => {
    fenetre.removeEventListener("pointerdown", activite);
    fenetre.removeEventListener("keydown", activite);
    doc.removeEventListener("visibilitychange", visibilite);
  };
}
