import { screen } from "@testing-library/react";
import { SHELL_EVENTS } from "../bindings/shellCommands.generated";
import { installFakeBridge, type FakeBridge } from "../testing/fakeBridge";
import { renderView } from "../testing/render";
import { ProxyQuestionDialog } from "./ProxyQuestionDialog";

const TITLE = "O proxy pede usuário e senha";

function shell(pending: unknown = null): FakeBridge {
  return installFakeBridge()
    .answer("proxy_auth_question", pending)
    .answer("answer_proxy_auth", true)
    .answer("cancel_proxy_auth", true);
}

const ask = (bridge: FakeBridge, question: number, refused = false) =>
  bridge.deliver(SHELL_EVENTS.proxyAuth, { question, proxy: "proxy.empresa:3128", refused });

describe("ProxyQuestionDialog", () => {
  it("asks for a user name and password, names the proxy and answers the question it showed", async () => {
    const bridge = shell();
    const { user } = renderView(<ProxyQuestionDialog />, { bridge });
    await ask(bridge, 4);

    const dialog = screen.getByRole("dialog", { name: TITLE });
    expect(dialog).toHaveTextContent("proxy.empresa:3128");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(screen.getByLabelText("Usuário")).toHaveFocus();
    expect(screen.getByLabelText("Senha")).toHaveAttribute("type", "password");

    await user.type(screen.getByLabelText("Usuário"), "ana");
    await user.type(screen.getByLabelText("Senha"), "s3nha{Enter}");
    expect(bridge.argsOf("answer_proxy_auth")).toEqual([{ question: 4, username: "ana", password: "s3nha" }]);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("says when the proxy refused, and keeps the user name for the next try", async () => {
    const bridge = shell();
    const { user } = renderView(<ProxyQuestionDialog />, { bridge });
    await ask(bridge, 1);
    await user.type(screen.getByLabelText("Usuário"), "ana");
    await user.type(screen.getByLabelText("Senha"), "errada");
    await user.click(screen.getByRole("button", { name: "Entrar" }));

    await ask(bridge, 2, true);
    expect(screen.getByRole("alert")).toHaveTextContent("O proxy recusou o usuário e a senha");
    expect(screen.getByLabelText("Usuário")).toHaveValue("ana");
    expect(screen.getByLabelText("Senha")).toHaveValue("");
    expect(screen.getByLabelText("Senha")).toHaveFocus();
  });

  it.each([
    ["the button", async (user: ReturnType<typeof renderView>["user"]) => user.click(screen.getByRole("button", { name: "Cancelar" }))],
    ["Escape", async (user: ReturnType<typeof renderView>["user"]) => user.keyboard("{Escape}")],
  ])("cancels with %s, and a question it settled does not come back", async (_, cancel) => {
    const bridge = shell();
    const { user } = renderView(<ProxyQuestionDialog />, { bridge });
    await ask(bridge, 7);
    await cancel(user);
    expect(bridge.argsOf("cancel_proxy_auth")).toEqual([{ question: 7 }]);
    expect(bridge.calls.map((c) => c.cmd)).not.toContain("answer_proxy_auth");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();

    await ask(bridge, 7);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("picks up a question asked before the page listened", async () => {
    const bridge = shell({ question: 3, proxy: "10.0.0.1:8080", refused: true });
    renderView(<ProxyQuestionDialog />, { bridge });
    expect(await screen.findByRole("dialog", { name: TITLE })).toHaveTextContent("10.0.0.1:8080");
    expect(screen.getByRole("alert")).toBeInTheDocument();
  });

  it("keeps the newer question when an older one arrives late", async () => {
    const bridge = installFakeBridge().answer("answer_proxy_auth", true);
    const pending = bridge.hold("proxy_auth_question");
    renderView(<ProxyQuestionDialog />, { bridge });
    await ask(bridge, 9, true);
    await pending.resolve({ question: 8, proxy: "velho:1", refused: false });
    expect(screen.getByRole("dialog", { name: TITLE })).toHaveTextContent("proxy.empresa:3128");
    expect(screen.getByRole("alert")).toBeInTheDocument();
  });
});
