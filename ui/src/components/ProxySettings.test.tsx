import { screen, waitFor } from "@testing-library/react";
import type { ProxyChoice } from "../bindings";
import { installFakeBridge, type FakeBridge } from "../testing/fakeBridge";
import { renderView } from "../testing/render";
import { ProxySettings, proxyInForce } from "./ProxySettings";

/** A shell that keeps the saved choice and says the manual proxy, or the desktop's, is in force. */
function shell(saved: ProxyChoice = { mode: "system", address: "" }): FakeBridge {
  let choice = saved;
  return installFakeBridge()
    .answer("get_proxy", () => ({
      ...choice,
      via: choice.mode === "manual" ? choice.address.replace(/^[a-z0-9]+:\/\//, "") : choice.mode === "none" ? "" : "proxy.empresa:3128",
    }))
    .answer("set_proxy", (args: ProxyChoice) => {
      if (args.mode === "manual" && !args.address.includes("://")) {
        throw "Endereço de proxy inválido: falta o esquema (http://, socks5://…) em " + args.address;
      }
      choice = args;
      return null;
    });
}

const radio = (name: string) => screen.getByRole("radio", { name });

describe("ProxySettings", () => {
  it.each([
    [null, ""],
    ["", "Conexão direta"],
    ["proxy.empresa:3128", "Conectando via proxy.empresa:3128"],
  ])("says of the proxy in force %j: %j", (via, said) => {
    expect(proxyInForce(via)).toBe(said);
  });

  it("shows the saved choice and the proxy in force, and saves the desktop's or none at once", async () => {
    const bridge = shell();
    const { user } = renderView(<ProxySettings />, { bridge });
    expect(await screen.findByText("Conectando via proxy.empresa:3128")).toBeInTheDocument();
    expect(radio("Usar o proxy do sistema")).toBeChecked();

    await user.click(radio("Sem proxy"));
    expect(await screen.findByText("Conexão direta")).toBeInTheDocument();
    expect(bridge.argsOf("set_proxy")).toStrictEqual([{ mode: "none", address: "" }]);
  });

  it("refuses a malformed manual address with the shell's message and saves a good one", async () => {
    const bridge = shell();
    const { user } = renderView(<ProxySettings />, { bridge });
    await screen.findByText("Conectando via proxy.empresa:3128");
    await user.click(radio("Manual"));
    expect(bridge.argsOf("set_proxy")).toHaveLength(0); // nothing saved before there is an address

    const field = screen.getByLabelText("Endereço do proxy");
    await user.type(field, "proxy.empresa:3128{Enter}");
    expect(await screen.findByText(/^Endereço de proxy inválido: /)).toBeInTheDocument();

    await user.clear(field);
    await user.type(field, " socks5://127.0.0.1:1080 ");
    await user.click(screen.getByRole("button", { name: "Salvar" }));
    expect(await screen.findByText("Conectando via 127.0.0.1:1080")).toBeInTheDocument();
    await waitFor(() =>
      expect(bridge.argsOf("set_proxy").at(-1)).toStrictEqual({ mode: "manual", address: "socks5://127.0.0.1:1080" }),
    );
  });
});
