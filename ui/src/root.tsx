import { ProxyQuestionDialog } from "./components/ProxyQuestionDialog";
import { MainApp } from "./screens/main/MainApp";
import { QuickAskView } from "./screens/quickask/QuickAskView";

/** The root view of a window, chosen by its label: the quick-ask view for "quickask", the main
 *  application for every other label. Either window may be asked a proxy's question, over
 *  whatever it shows. */
export function RootView({ label }: { label: string }) {
  return (
    <>
      {label === "quickask" ? <QuickAskView /> : <MainApp />}
      <ProxyQuestionDialog />
    </>
  );
}
