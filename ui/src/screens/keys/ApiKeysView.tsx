import { PageFrame } from "../../components/PageFrame";

/** The personal API keys. Listing and creating keys arrive in a later step. */
export function ApiKeysView() {
  return <PageFrame title="API Keys" width="lg" />;
}
