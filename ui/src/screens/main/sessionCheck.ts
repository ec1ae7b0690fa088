import { bindings, type UserProfile } from "../../bindings";
import { markStart } from "../../components/benchSwitches";

/** The main window's phase: asking whether a session is kept, signing in, or signed in. */
export type Phase = "loading" | "login" | "ready";

export interface Session {
  phase: Phase;
  /** Who is signed in; kept while a session that expired waits for the sign-in. */
  me: UserProfile | null;
}

/** Asks the shell whether it keeps a session and the service whose user it is, both at once: ready
 *  with that user, or the sign-in screen when there is no session (without waiting for the user's
 *  record, which the service then refuses) or either request fails. Asked one after the other,
 *  the second waited for the page's thread to take the first answer, tens of milliseconds while
 *  the page starts. */
export async function checkSession(): Promise<Partial<Session>> {
  const asked = bindings.sessionStatus();
  const user = bindings.me();
  user.catch(() => {}); // refused when nobody is signed in: not wanted then
  try {
    const status = await asked;
    markStart("session");
    if (!status.has_session) return { phase: "login" };
    const me = await user;
    markStart("me");
    return { phase: "ready", me };
  } catch {
    return { phase: "login" };
  }
}

let early: Promise<Partial<Session>> | null = null;
// What `early` found, once it has.
let earlyFound: Partial<Session> | null = null;

/** Starts the session check as the page starts (once), and returns it. This module imports no
 *  React, so the page's entry can run it before the rest of its code is evaluated: the answers
 *  travel meanwhile. */
export function startSessionCheck(): Promise<Partial<Session>> {
  if (!early) {
    const check = checkSession().then((found) => {
      if (early === check) earlyFound = found;
      return found;
    });
    early = check;
  }
  return early;
}

/** What the check `startSessionCheck` began has found, while it is not yet taken: a store made
 *  once it has can start from it, without a first frame that asks. */
export function settledSessionCheck(): Partial<Session> | null {
  return earlyFound;
}

/** The check `startSessionCheck` began, once; a fresh one after that, or when none was begun. */
export function takeSessionCheck(): Promise<Partial<Session>> {
  const pending = early ?? checkSession();
  early = null;
  earlyFound = null;
  return pending;
}
