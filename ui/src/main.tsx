import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { windowLabel } from "./bindings";
import { renderQueue } from "./components/markdown/renderQueue";
import { RootView } from "./root";
import "./theme/index.css";

const label = windowLabel();
// Answers are what the main window is for: its renderer's worker loads the parser and the
// highlighter on a thread of its own while the page starts, so that the first answer does not
// wait for them.
if (label !== "quickask") renderQueue().prepare();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <RootView label={label} />
  </StrictMode>,
);
