import { PageFrame } from "../../components/PageFrame";

/** The account's model rules and monthly cap. The editor arrives in a later step. */
export function GovernanceView() {
  return <PageFrame title="Governança" width="lg" />;
}
