import { useEffect, useState } from "react";
import { bindings } from "../../bindings";

/**
 * "Avisar quando uma resposta ficar pronta": the shell's switch for the notification sent when an
 * answer ends out of the user's sight. Reloaded at each opening of the dialog; a failed save
 * leaves the box showing what the shell still holds.
 */
export function AnswerNoticesBox() {
  const [enabled, setEnabled] = useState(true);

  useEffect(() => {
    bindings.getAnswerNotices().then(
      (on) => setEnabled(on !== false),
      () => {},
    );
  }, []);

  async function toggle() {
    try {
      await bindings.setAnswerNotices(!enabled);
      setEnabled(!enabled);
    } catch {
      // the box keeps showing the state the shell still has
    }
  }

  return (
    <label className="mt-3 flex cursor-pointer items-center gap-2 text-sm">
      <input type="checkbox" checked={enabled} onChange={() => void toggle()} className="accent-v-cyan" />
      Avisar quando uma resposta ficar pronta
    </label>
  );
}
