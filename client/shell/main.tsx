import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app";
import "../ui/boutons.css";
import "./styles.css";

const racine = document.getElementById("root");
if (racine) {
  createRoot(racine).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
