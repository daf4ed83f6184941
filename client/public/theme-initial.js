/* global sessionStorage, localStorage, document */
// Runs before the first paint so that the loading line already shows in the theme the client will
// choose at start-up: the signed-in account's own theme, else the device's. Same rule as
// `lireTheme` (shell/affichage/theme.ts), which applies it again once the client runs.
(function () {
  try {
    var compte = sessionStorage.getItem("maveko-session-uid");
    var propre = compte ? localStorage.getItem("maveko-theme-" + compte) : null;
    var theme =
      propre === "clair" || propre === "sombre"
        ? propre
        : localStorage.getItem("maveko-theme") === "sombre"
          ? "sombre"
          : "clair";
    document.documentElement.setAttribute("data-theme", theme);
  } catch {
    // Storage refused: the light theme of the page stays, as in the shell.
  }
})();
