import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { windowLabel } from "./bindings";
import { markStart } from "./components/benchSwitches";
import { RootView } from "./root";
import { startSessionCheck } from "./screens/main/session";
import "./theme/index.css";

markStart("script");
const label = windowLabel();
// The main window's first screen depends on the session: asked before React renders anything.
if (label !== "quickask") startSessionCheck();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <RootView label={label} />
  </StrictMode>,
);
