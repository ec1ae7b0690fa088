import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { windowLabel } from "./bindings";
import { RootView } from "./root";
import "./theme/index.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <RootView label={windowLabel()} />
  </StrictMode>,
);
