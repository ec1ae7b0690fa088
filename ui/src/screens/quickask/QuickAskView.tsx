import letterMark from "../../assets/velunor-v.png";

/** The quick-ask window's content. The prompt and its streamed answer arrive in a later step. */
export function QuickAskView() {
  return (
    <div className="flex h-full flex-col overflow-hidden rounded-2xl border border-v-border bg-v-bg/[0.98] shadow-2xl">
      <div className="flex h-[90px] items-center gap-3 px-5">
        <img src={letterMark} alt="Velunor" draggable={false} className="h-7 w-auto" />
        <span className="flex-1 text-base text-v-muted">Pergunta rápida</span>
        <span className="rounded border border-v-border px-1.5 py-0.5 text-[0.65rem] text-v-muted">Esc</span>
      </div>
    </div>
  );
}
