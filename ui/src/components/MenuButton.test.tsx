import { screen } from "@testing-library/react";
import { renderView } from "../testing/render";
import { MenuButton } from "./MenuButton";

function menu() {
  const picked: string[] = [];
  const entries = ["Exportar", "Imprimir", "Renomear"].map((label) => ({ label, onSelect: () => picked.push(label) }));
  const rendered = renderView(
    <>
      <MenuButton label="Opções" icon="⋮" entries={entries} />
      <button type="button">Depois</button>
    </>,
  );
  const button = screen.getByRole("button", { name: "Opções" });
  return { ...rendered, picked, button };
}

const focusedEntry = () => (document.activeElement as HTMLElement).textContent;

describe("MenuButton", () => {
  it("opens from the keyboard on the first entry (the last with the up arrow) and moves round its entries", async () => {
    const { user, button } = menu();
    expect(button).toHaveAttribute("aria-haspopup", "menu");
    expect(button).toHaveAttribute("aria-expanded", "false");
    await user.tab();
    await user.keyboard("{Enter}");
    expect(button).toHaveAttribute("aria-expanded", "true");
    expect(screen.getByRole("menu", { name: "Opções" })).toBeInTheDocument();
    expect(focusedEntry()).toBe("Exportar");
    await user.keyboard("{ArrowDown}{ArrowDown}");
    expect(focusedEntry()).toBe("Renomear");
    await user.keyboard("{ArrowDown}");
    expect(focusedEntry()).toBe("Exportar");
    await user.keyboard("{ArrowUp}");
    expect(focusedEntry()).toBe("Renomear");
    await user.keyboard("{Home}");
    expect(focusedEntry()).toBe("Exportar");
    await user.keyboard("{End}");
    expect(focusedEntry()).toBe("Renomear");

    await user.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(button).toHaveFocus();
    await user.keyboard("{ArrowUp}");
    expect(focusedEntry()).toBe("Renomear");
    await user.keyboard("{Escape}{ArrowDown}");
    expect(focusedEntry()).toBe("Exportar");
  });

  it.each([
    ["Enter", "{ArrowDown}{Enter}"],
    ["Space", "{ArrowDown} "],
  ])("picks the focused entry with %s, closes and gives the focus back to the button", async (_, keys) => {
    const { user, button, picked } = menu();
    button.focus();
    await user.keyboard(`{Enter}${keys}`);
    expect(picked).toEqual(["Imprimir"]);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(button).toHaveFocus();
  });

  it("closes without picking on Tab, which goes on, and on a click elsewhere", async () => {
    const { user, button, picked } = menu();
    await user.click(button);
    expect(screen.getAllByRole("menuitem").map((e) => e.textContent)).toEqual(["Exportar", "Imprimir", "Renomear"]);
    await user.click(screen.getByTestId("menu-backdrop"));
    expect(screen.queryByRole("menu")).toBeNull();

    await user.click(button);
    await user.tab();
    expect(screen.queryByRole("menu")).toBeNull();
    expect(picked).toEqual([]);
  });
});
