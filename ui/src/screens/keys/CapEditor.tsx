import { useRef, type FormEvent } from "react";
import { CheckIcon, CloseIcon } from "../../components/icons";

/** The weekly cap of one key, edited in its row: Enter or ✓ saves, Escape or ✕ cancels. */
export function CapEditor({
  text,
  onChange,
  onSave,
  onCancel,
}: {
  text: string;
  onChange: (text: string) => void;
  /** `unreadable`: the number field holds text it cannot read (it then reports an empty value). */
  onSave: (unreadable: boolean) => void;
  onCancel: () => void;
}) {
  const field = useRef<HTMLInputElement>(null);

  function submit(event: FormEvent) {
    event.preventDefault();
    onSave(field.current?.validity.badInput ?? false);
  }

  return (
    <form
      noValidate
      aria-label="Teto semanal"
      onSubmit={submit}
      onKeyDown={(e) => e.key === "Escape" && onCancel()}
      className="flex items-center gap-1.5"
    >
      <span className="text-xs text-v-muted">US$</span>
      <input
        ref={field}
        type="number"
        min={0}
        step={0.01}
        placeholder="sem teto"
        aria-label="Teto semanal em dólares"
        autoFocus
        value={text}
        onChange={(e) => onChange(e.target.value)}
        className="text-field w-20 px-2 py-1"
      />
      <button type="submit" aria-label="Salvar teto" title="Salvar teto" className="btn-primary p-1.5">
        <CheckIcon size={14} />
      </button>
      <button
        type="button"
        aria-label="Cancelar"
        title="Cancelar"
        onClick={onCancel}
        className="rounded-lg p-1.5 text-v-muted transition hover:text-v-ink"
      >
        <CloseIcon size={14} />
      </button>
    </form>
  );
}
