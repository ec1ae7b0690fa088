// First, so that the shell is asked before the rest of the page is evaluated.
import { firstScreenKnown } from "./firstAsks";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { windowLabel } from "./bindings";
import { markStart } from "./components/benchSwitches";
import { RootView } from "./root";
import "./theme/index.css";

void firstScreenKnown.then(() => {
  markStart("render");
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <RootView label={windowLabel()} />
    </StrictMode>,
  );
});
