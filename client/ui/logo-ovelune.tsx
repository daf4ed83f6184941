/** The application's mark in the PNG sizes of public/, the nearest to the size on screen. */
const SOURCES = [
  ["favicon-32x32.png", 32],
  ["icon-192.png", 192],
] as const;

/**
 * The application's mark, decorative. Drawn from PNG rather than favicon.svg: the first SVG of a page
 * brings the web view's SVG renderer into memory, about 3 MB, for a 32-pixel picture.
 */
export function LogoOvelune({ taille, className }: { taille: number; className?: string }) {
  return (
    <img
      className={className}
      src={SOURCES[0][0]}
      srcSet={SOURCES.map(([fichier, largeur]) => `${fichier} ${largeur}w`).join(", ")}
      sizes={`${taille}px`}
      width={taille}
      height={taille}
      alt=""
      aria-hidden="true"
      draggable={false}
    />
  );
}
