import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { windowLabel } from "./bindings";
import { renderQueue } from "./components/markdown/renderQueue";
import { RootView } from "./root";
import { startSessionCheck } from "./screens/main/session";
import "./theme/index.css";

const label = windowLabel();
if (label !== "quickask") {
  // The main window's first screen depends on the session: asked before React renders anything.
  startSessionCheck();
  // Answers are what the main window is for: the renderer's worker loads the parser and the
  // highlighter on a thread of its own while the page starts, so the first answer does not wait
  // for them.
  renderQueue().prepare();
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <RootView label={label} />
  </StrictMode>,
);
