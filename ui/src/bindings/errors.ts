import type { ConsentRequest, LoginResult } from "./records";

// Rejections come in two shapes: a ServiceError object {status, message, detail?} from service
// commands, and a plain message text from the shell's own commands (hotkey, bridge refusals).

function field(error: unknown, name: string): { has: boolean; value: unknown } {
  if (error !== null && typeof error === "object" && name in error) {
    return { has: true, value: (error as Record<string, unknown>)[name] };
  }
  return { has: false, value: undefined };
}

/** The text to show for a failure: its `message` when it has one, else the error itself as text. */
export function errorMessage(error: unknown): string {
  const message = field(error, "message");
  return message.has ? String(message.value) : String(error);
}

/** The HTTP status of a failure; 0 for a failure that carries none (a plain message). */
export function errorStatus(error: unknown): number {
  const status = field(error, "status");
  return status.has ? Number(status.value) : 0;
}

/** The consent request carried by a 409 from a chat send, or undefined for any other failure. */
export function getConsentRequest(error: unknown): ConsentRequest | undefined {
  if (errorStatus(error) !== 409) return undefined;
  const detail = field(error, "detail").value;
  if (detail === null || typeof detail !== "object") return undefined;
  return (detail as { needs_consent?: unknown }).needs_consent === true ? (detail as ConsentRequest) : undefined;
}

/** True when the sign-in answer says the account has not finished its first access. */
export function isVerifyEmail(result: LoginResult | null | undefined): boolean {
  return field(result, "status").value === "verify_email";
}
