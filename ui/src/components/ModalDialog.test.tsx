import { screen } from "@testing-library/react";
import { useState } from "react";
import { renderView } from "../testing/render";
import { ModalDialog } from "./ModalDialog";

/** A page with a button that opens a dialog of three controls, the second marked to take the
 *  focus first; a second dialog can open over the first. */
function Page({ onOverlay }: { onOverlay?: () => void }) {
  const [open, setOpen] = useState(false);
  const [over, setOver] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        abrir
      </button>
      {open && (
        <ModalDialog labelledBy="t" onEscape={() => setOpen(false)} onOverlayClick={onOverlay}>
          <h2 id="t">Título</h2>
          <button type="button">um</button>
          <input aria-label="dois" data-autofocus />
          <button type="button" onClick={() => setOver(true)}>
            três
          </button>
        </ModalDialog>
      )}
      {over && (
        <ModalDialog labelledBy="t2" onEscape={() => setOver(false)}>
          <h2 id="t2">Por cima</h2>
          <button type="button">só</button>
        </ModalDialog>
      )}
    </>
  );
}

describe("ModalDialog", () => {
  it("is a modal dialog named by its title, with the focus on the marked control", async () => {
    const { user } = renderView(<Page />);
    await user.click(screen.getByRole("button", { name: "abrir" }));
    const dialog = screen.getByRole("dialog", { name: "Título" });
    expect(dialog).toHaveAttribute("aria-modal", "true");
    expect(screen.getByRole("textbox", { name: "dois" })).toHaveFocus();
  });

  it("keeps Tab and Shift+Tab inside, going round its controls", async () => {
    const { user } = renderView(<Page />);
    await user.click(screen.getByRole("button", { name: "abrir" }));
    const seen: string[] = [];
    for (let i = 0; i < 4; i++) {
      await user.tab();
      seen.push(document.activeElement?.textContent || document.activeElement?.getAttribute("aria-label") || "");
    }
    expect(seen).toEqual(["três", "um", "dois", "três"]);
    await user.tab({ shift: true });
    await user.tab({ shift: true });
    await user.tab({ shift: true });
    expect(screen.getByRole("button", { name: "três" })).toHaveFocus();
  });

  it("closes on Escape and gives the focus back to what had it", async () => {
    const { user } = renderView(<Page />);
    await user.click(screen.getByRole("button", { name: "abrir" }));
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByRole("button", { name: "abrir" })).toHaveFocus();
  });

  it("answers Escape only in the topmost dialog, and hands the focus back one level at a time", async () => {
    const { user } = renderView(<Page />);
    await user.click(screen.getByRole("button", { name: "abrir" }));
    await user.click(screen.getByRole("button", { name: "três" }));
    expect(screen.getByRole("button", { name: "só" })).toHaveFocus();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Por cima" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Título" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "três" })).toHaveFocus();
  });

  it("brings a focus that wandered outside back in", async () => {
    const { user } = renderView(<Page />);
    await user.click(screen.getByRole("button", { name: "abrir" }));
    screen.getByRole("button", { name: "abrir", hidden: true }).focus();
    expect(screen.getByRole("dialog").contains(document.activeElement)).toBe(true);
  });

  it("passes a click on the overlay on, and keeps clicks inside to itself", async () => {
    const onOverlay = vi.fn();
    const { user } = renderView(<Page onOverlay={onOverlay} />);
    await user.click(screen.getByRole("button", { name: "abrir" }));
    await user.click(screen.getByRole("heading", { name: "Título" }));
    expect(onOverlay).not.toHaveBeenCalled();
    await user.click(screen.getByTestId("modal-overlay"));
    expect(onOverlay).toHaveBeenCalledOnce();
  });
});
