import { useEffect, useId, useRef, useState } from "react";
import { ChevronDownIcon, CloseIcon } from "./icons";

export interface SelectOption {
  value: string;
  label: string;
  /** Options of one group follow each other; a header names the group. */
  group?: string;
}

/**
 * A drop-down check list. The chips under the button show every selected value, also those the
 * options no longer offer, so nothing selected is ever hidden from the user. The list stays open
 * while values are toggled; a click outside it or Escape closes it.
 */
export function MultiSelect({
  label,
  options,
  selected,
  onToggle,
  danger = false,
  hint,
}: {
  label: string;
  options: SelectOption[];
  selected: readonly string[];
  onToggle: (value: string) => void;
  danger?: boolean;
  hint?: string;
}) {
  const [open, setOpen] = useState(false);
  const labelId = useId();
  const panelId = useId();
  const toggle = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLUListElement>(null);

  useEffect(() => {
    if (!open) return;
    const closeOnEscape = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      // A keyboard inside the list would be left on nothing: it goes back to the button.
      if (panel.current?.contains(document.activeElement)) toggle.current?.focus();
      setOpen(false);
    };
    window.addEventListener("keydown", closeOnEscape);
    return () => window.removeEventListener("keydown", closeOnEscape);
  }, [open]);

  const chosen = new Set(selected);
  const summary =
    selected.length === 0
      ? "Selecionar..."
      : `${selected.length} ${selected.length === 1 ? "selecionado" : "selecionados"}`;

  let lastGroup: string | undefined;
  const lines = options.flatMap((option) => {
    const header =
      option.group && option.group !== lastGroup ? (
        <li
          key={`group:${option.group}`}
          role="presentation"
          className="px-3 pt-2 pb-1 text-[10px] tracking-wider text-v-muted uppercase"
        >
          {option.group}
        </li>
      ) : null;
    if (option.group) lastGroup = option.group;
    const line = (
      <li key={option.value}>
        <label className="flex cursor-pointer items-center gap-2 px-3 py-1.5 transition hover:bg-v-surface1">
          <input
            type="checkbox"
            checked={chosen.has(option.value)}
            onChange={() => onToggle(option.value)}
            className={danger ? "accent-v-danger" : "accent-v-cyan"}
          />
          <span className="font-mono text-xs">{option.label}</span>
        </label>
      </li>
    );
    return header ? [header, line] : [line];
  });

  return (
    <div role="group" aria-labelledby={labelId}>
      <div className="field-label tracking-wider uppercase">
        <span id={labelId}>{label}</span>
        {hint && <span className="ml-2 tracking-normal normal-case opacity-70">({hint})</span>}
      </div>
      <div className="relative">
        <button
          ref={toggle}
          type="button"
          aria-expanded={open}
          aria-controls={panelId}
          onClick={() => setOpen((was) => !was)}
          className="flex w-full items-center justify-between rounded-lg border border-v-border bg-v-surface1 px-3 py-2 text-left text-sm transition hover:border-v-cyan"
        >
          <span className={selected.length === 0 ? "text-v-muted" : undefined}>{summary}</span>
          <ChevronDownIcon />
        </button>

        {open && (
          <>
            <div data-testid="multiselect-backdrop" className="fixed inset-0 z-40" onClick={() => setOpen(false)} />
            <ul
              ref={panel}
              role="list"
              id={panelId}
              aria-label={label}
              className="absolute top-full right-0 left-0 z-50 mt-1 max-h-64 overflow-y-auto rounded-lg border border-v-border bg-v-surface2 py-1 shadow-2xl"
            >
              {lines}
            </ul>
          </>
        )}
      </div>
      {selected.length > 0 && (
        <ul role="list" aria-label={`${label}: selecionados`} className="mt-2 flex flex-wrap gap-1.5">
          {selected.map((value) => (
            <li
              key={value}
              className={`flex items-center gap-1 rounded-full py-0.5 pr-1 pl-2.5 font-mono text-[11px] ${
                danger ? "bg-v-danger/15 text-v-danger" : "bg-v-cyan/15 text-v-cyan-light"
              }`}
            >
              {value}
              <button
                type="button"
                aria-label={`Remover ${value}`}
                title={`Remover ${value}`}
                onClick={() => onToggle(value)}
                className="rounded-full p-0.5 opacity-70 transition hover:opacity-100"
              >
                <CloseIcon size={12} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
