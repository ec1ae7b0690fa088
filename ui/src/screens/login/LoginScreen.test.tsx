import { act, fireEvent, screen } from "@testing-library/react";
import { DEFAULT_BASE, WEBSITE_URL } from "../../bindings";
import { installFakeBridge, type FakeBridge } from "../../testing/fakeBridge";
import { renderView } from "../../testing/render";
import { LoginScreen } from "./LoginScreen";

const KNOWN = "https://svc.test";
const USER = { name: "Ana Lima", email: "ana@empresa.com.br" };

async function setup(configure: (bridge: FakeBridge) => void = (b) => b.answer("session_status", { has_session: false, base: KNOWN })) {
  const bridge = installFakeBridge();
  configure(bridge);
  const onLoggedIn = vi.fn();
  const rendered = renderView(<LoginScreen onLoggedIn={onLoggedIn} />, { bridge });
  await act(async () => {}); // let the status call land
  return { ...rendered, onLoggedIn };
}

async function fillAndSubmit(user: ReturnType<typeof renderView>["user"], email = "  ana@empresa.com.br ", password = " s3nha ") {
  await user.type(screen.getByLabelText("E-mail"), email);
  await user.type(screen.getByLabelText("Senha"), password);
  await user.click(screen.getByRole("button", { name: "Entrar" }));
}

async function showAddress(user: ReturnType<typeof renderView>["user"]) {
  await user.click(screen.getByRole("button", { name: "Configurações avançadas" }));
  return screen.getByLabelText("URL da API") as HTMLInputElement;
}

describe("LoginScreen", () => {
  it("signs in with the trimmed e-mail and the password as typed, without resending a known address", async () => {
    const { bridge, user, onLoggedIn } = await setup((b) => {
      b.answer("session_status", { has_session: false, base: KNOWN }).answer("login", USER);
    });
    expect(screen.getByLabelText("E-mail")).toHaveFocus();

    await fillAndSubmit(user);

    expect(bridge.argsOf("set_base")).toEqual([]);
    expect(bridge.argsOf("login")).toStrictEqual([{ email: "ana@empresa.com.br", password: " s3nha " }]);
    expect(onLoggedIn).toHaveBeenCalledWith(USER);
  });

  it("shows the shell's address in the field and does not resend it when only blanks around it changed", async () => {
    const { bridge, user } = await setup((b) => {
      b.answer("session_status", { has_session: false, base: KNOWN }).answer("login", USER);
    });
    const field = await showAddress(user);
    expect(field).toHaveValue(KNOWN);
    expect(field).toHaveFocus(); // the button that had the focus is gone
    await user.type(field, "   ");

    await fillAndSubmit(user);
    expect(bridge.argsOf("set_base")).toEqual([]);
  });

  it("sends the built-in address first when the shell's address is not known", async () => {
    const { bridge, user } = await setup((b) => {
      b.fail("session_status", "sem ponte").answer("set_base", null).answer("login", USER);
    });

    await fillAndSubmit(user);

    expect(bridge.calls.map((c) => c.cmd)).toEqual(["session_status", "set_base", "login"]);
    expect(bridge.argsOf("set_base")).toStrictEqual([{ base: DEFAULT_BASE }]);
  });

  it("sends a changed address trimmed, once: a retry after a failed sign-in does not send it again", async () => {
    const { bridge, user } = await setup((b) => {
      b.answer("session_status", { has_session: false, base: KNOWN })
        .answer("set_base", null)
        .fail("login", { status: 401, message: "E-mail ou senha incorretos" });
    });
    const field = await showAddress(user);
    await user.clear(field);
    await user.type(field, "  https://outro.test/  ");

    await fillAndSubmit(user);
    expect(await screen.findByRole("alert")).toHaveTextContent("E-mail ou senha incorretos");
    await user.click(screen.getByRole("button", { name: "Entrar" }));

    expect(bridge.argsOf("set_base")).toStrictEqual([{ base: "https://outro.test/" }]);
    expect(bridge.argsOf("login")).toHaveLength(2);
  });

  it("shows a failed address change and attempts no sign-in", async () => {
    const { bridge, user, onLoggedIn } = await setup((b) => {
      b.answer("session_status", { has_session: false, base: KNOWN }).fail("set_base", "argumento inválido: base");
    });
    const field = await showAddress(user);
    await user.clear(field);
    await user.type(field, "https://outro.test");

    await fillAndSubmit(user);

    expect(screen.getByRole("alert")).toHaveTextContent("argumento inválido: base");
    expect(bridge.argsOf("login")).toEqual([]);
    expect(onLoggedIn).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Entrar" })).toBeEnabled();
  });

  it("ignores a second submit while the first is under way", async () => {
    const { bridge, user, onLoggedIn } = await setup();
    const login = bridge.hold("login");

    await fillAndSubmit(user);
    const button = screen.getByRole("button", { name: "Entrando..." });
    expect(button).toBeDisabled();
    fireEvent.submit(button.closest("form")!); // Enter in a field
    expect(bridge.argsOf("login")).toHaveLength(1);

    await login.resolve(USER);
    expect(onLoggedIn).toHaveBeenCalledTimes(1);
  });

  it("shows the first-access notice for an unverified account, with a link to the web site", async () => {
    const { bridge, user, onLoggedIn } = await setup((b) => {
      b.answer("session_status", { has_session: false, base: KNOWN })
        .answer("login", { status: "verify_email" })
        .answer("plugin:opener|open_url", null);
    });

    await fillAndSubmit(user);

    expect(onLoggedIn).not.toHaveBeenCalled();
    // The notice is the only alert: no error box beside it.
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Primeiro acesso detectado. Conclua a verificação e a criação da sua senha pelo site da Velunor e depois volte aqui.",
    );
    await user.click(screen.getByRole("button", { name: "Abrir o site" }));
    expect(bridge.argsOf("plugin:opener|open_url")).toStrictEqual([{ url: WEBSITE_URL }]);

    // the next attempt starts with the notice hidden
    bridge.answer("login", USER);
    await user.click(screen.getByRole("button", { name: "Entrar" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
