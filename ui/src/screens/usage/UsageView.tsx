import { PageFrame } from "../../components/PageFrame";

/** The usage history. Its summary and table arrive in a later step. */
export function UsageView() {
  return <PageFrame title="Uso" width="xl" />;
}
