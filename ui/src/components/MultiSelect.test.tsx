import { screen } from "@testing-library/react";
import { renderView } from "../testing/render";
import { MultiSelect } from "./MultiSelect";

describe("MultiSelect from the keyboard", () => {
  it("opens with Enter, toggles with Space, and Escape closes it with the focus back on its button", async () => {
    const onToggle = vi.fn();
    const { user } = renderView(
      <MultiSelect label="Provedores" options={[{ value: "a", label: "a" }, { value: "b", label: "b" }]} selected={[]} onToggle={onToggle} />,
    );
    const button = screen.getByRole("button", { name: "Selecionar..." });
    button.focus();
    await user.keyboard("{Enter}");
    await user.tab();
    expect(screen.getByRole("checkbox", { name: "a" })).toHaveFocus();
    await user.keyboard(" ");
    expect(onToggle).toHaveBeenCalledWith("a");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("checkbox")).toBeNull();
    expect(button).toHaveFocus();
  });
});
