import type { FormEvent, KeyboardEvent, ReactNode } from "react";
import "./dialogue.css";

export interface ProprietesDialogue {
  /** `alertdialog` when it interrupts to ask, `dialog` otherwise. */
  readonly role?: "dialog" | "alertdialog";
  /** Its accessible name when no title names it (`aria-label`). */
  readonly etiquette?: string;
  /** The title, drawn as the box's heading; `idTitre` makes it the accessible name. */
  readonly titre?: ReactNode;
  readonly idTitre?: string;
  /** The element whose text describes it (`aria-describedby`). */
  readonly idDescription?: string;
  /** The buttons at the foot of the box. */
  readonly actions?: ReactNode;
  /** A class of the caller's for the actions row (its spacing). */
  readonly classeActions?: string;
  readonly large?: boolean;
  /** A class of the caller's for the box (its own layout inside). */
  readonly classe?: string;
  readonly occupe?: boolean;
  /** Escape pressed inside the box. */
  readonly surEchap?: () => void;
  /** The box is a form: Enter submits it. */
  readonly surSoumettre?: (e: FormEvent<HTMLFormElement>) => void;
  readonly children?: ReactNode;
}

/** The one in-page dialog: a veil, a box, a title, the content and the actions. */
export function Dialogue({
  role = "dialog",
  etiquette,
  titre,
  idTitre,
  idDescription,
  actions,
  classeActions,
  large = false,
  classe,
  occupe,
  surEchap,
  surSoumettre,
  children,
}: ProprietesDialogue) {
  const classes = ["ui-dialogue", large && "ui-dialogue-large", classe].filter(Boolean).join(" ");
  const attributs = {
    className: classes,
    role,
    "aria-modal": true,
    "aria-label": etiquette,
    "aria-labelledby": idTitre,
    "aria-describedby": idDescription,
    "aria-busy": occupe,
    onKeyDown: surEchap
      ? (e: KeyboardEvent) => {
          if (e.key === "Escape") surEchap();
        }
      : undefined,
  };
  const contenu = (
    <>
      {titre !== undefined && <h2 id={idTitre}>{titre}</h2>}
      {children}
      {actions !== undefined && (
        <div className={classeActions ? `ui-dialogue-actions ${classeActions}` : "ui-dialogue-actions"}>
          {actions}
        </div>
      )}
    </>
  );
  return (
    <div className="ui-voile" role="presentation">
      {surSoumettre ? (
        <form {...attributs} onSubmit={surSoumettre}>
          {contenu}
        </form>
      ) : (
        <div {...attributs}>{contenu}</div>
      )}
    </div>
  );
}
