import type { UserProfile } from "../../bindings";
import { PageFrame } from "../../components/PageFrame";
import type { ViewKey } from "../../components/NavRail";
import { useFirstPaintMark } from "../../components/firstPaint";

/** The first view after sign-in. The account summary fills it in a later step. */
export function HomeView({
  me,
  onNavigate,
  onNewChat,
}: {
  me: UserProfile | null;
  onNavigate: (view: ViewKey) => void;
  onNewChat: () => void;
}) {
  useFirstPaintMark("velunor:home-painted");
  const first = (me?.name || "").trim().split(/\s+/)[0] || (me?.email ?? "").split("@")[0];
  return (
    <PageFrame title="Início" subtitle={first ? `Olá, ${first}.` : undefined}>
      <div className="mt-6 flex gap-3">
        <button type="button" onClick={onNewChat} className="btn-primary px-4 py-2 text-sm">
          Nova conversa
        </button>
        <button type="button" onClick={() => onNavigate("usage")} className="btn-secondary px-4 py-2 text-sm">
          Ver uso
        </button>
      </div>
    </PageFrame>
  );
}
