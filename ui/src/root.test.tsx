import { screen } from "@testing-library/react";
import { renderView } from "./testing/render";
import { RootView } from "./root";
import { installFakeBridge } from "./testing/fakeBridge";

describe("RootView", () => {
  it("shows the quick-ask view in the window labelled quickask", () => {
    const bridge = installFakeBridge("quickask");
    renderView(<RootView label="quickask" />, { bridge });
    expect(screen.getByRole("textbox", { name: "Pergunta" })).toBeInTheDocument();
    // Only the look for a proxy's question asked before the page listened.
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["proxy_auth_question"]);
  });

  it.each(["main", "settings", ""])("shows the main application in a window labelled %j", (label) => {
    const bridge = installFakeBridge(label);
    bridge.hold("session_status");
    renderView(<RootView label={label} />, { bridge });
    expect(screen.getByText("Carregando...")).toBeInTheDocument();
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["session_status", "proxy_auth_question"]);
  });
});
