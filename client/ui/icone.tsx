/** A decorative interface icon from `icones/`; hidden from assistive technology. */
export function Icone({ nom, taille = 20, className }: { nom: string; taille?: number; className?: string }) {
  return (
    <img
      className={className ? `maveko-icone ${className}` : "maveko-icone"}
      src={`icones/${nom}.svg`}
      width={taille}
      height={taille}
      alt=""
      aria-hidden="true"
      draggable={false}
    />
  );
}
