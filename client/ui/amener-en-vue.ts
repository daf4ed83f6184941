import { useEffect, useRef } from "react";

/**
 * A message area that shows itself: when its text changes to something new while the area sits
 * outside the window (the user scrolled down to the button that produced it), it is scrolled
 * into view. An area already visible does not move the page.
 */
export function useAmenerEnVue<T extends HTMLElement>(texte: string) {
  const ref = useRef<T>(null);
  useEffect(() => {
    const el = ref.current;
    if (!texte || !el) return;
    const image = requestAnimationFrame(() => {
      const r = el.getBoundingClientRect();
      const hauteur = window.innerHeight || document.documentElement.clientHeight;
      // The frame's sticky header covers the top of the window.
      const entete = document.querySelector(".maveko-entete")?.getBoundingClientRect().bottom ?? 0;
      if (r.top < Math.max(0, entete) || r.bottom > hauteur) {
        el.scrollIntoView({ block: "center" });
      }
    });
    return () => cancelAnimationFrame(image);
  }, [texte]);
  return ref;
}
