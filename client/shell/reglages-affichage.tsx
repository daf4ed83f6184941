import {
  ECART_MAX,
  ECART_MIN,
  HAUTEUR_MAX,
  HAUTEUR_MIN,
  preferencesParDefaut,
  type PreferencesFormulaire,
} from "./affichage/preferences-formulaire";

/** Field height and label gap sliders with a live sample, placed on the settings screen. */
export function ReglagesAffichage({
  preferences,
  telephone,
  onChanger,
}: {
  preferences: PreferencesFormulaire;
  telephone: boolean;
  onChanger: (p: PreferencesFormulaire) => void;
}) {
  const unite = telephone ? "dp" : "px";
  return (
    <div className="maveko-reglages-affichage">
      <label>
        Hauteur ({preferences.hauteurChampPx} {unite})
        <input
          type="range"
          min={HAUTEUR_MIN}
          max={HAUTEUR_MAX}
          value={preferences.hauteurChampPx}
          onChange={(e) => onChanger({ ...preferences, hauteurChampPx: Number(e.target.value) })}
        />
      </label>
      <label>
        Écart libellé ({preferences.espacementLibellePx} {unite})
        <input
          type="range"
          min={ECART_MIN}
          max={ECART_MAX}
          value={preferences.espacementLibellePx}
          onChange={(e) => onChanger({ ...preferences, espacementLibellePx: Number(e.target.value) })}
        />
      </label>
      <p className="maveko-apercu-legende">Aperçu immédiat (mémorisé pour votre compte)</p>
      <label className="maveko-champ-exemple">
        <span>Exemple de libellé</span>
        <input
          readOnly
          value={
            telephone
              ? "Saisie 40 dp / 2 dp — compacte et confortable"
              : "Saisie confortable 16 px — hauteur et espacement appliqués"
          }
        />
      </label>
      <button
        type="button"
        className="maveko-bouton"
        onClick={() => onChanger(preferencesParDefaut(telephone))}
      >
        {telephone ? "Rétablir par défaut (40 dp / 2 dp)" : "Rétablir les valeurs par défaut"}
      </button>
    </div>
  );
}
