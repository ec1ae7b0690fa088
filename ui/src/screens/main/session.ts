import { useEffect } from "react";
import { bindings, type UserProfile } from "../../bindings";
import { markStart } from "../../components/benchSwitches";
import { Store, useStore } from "../../components/store";

/** The main window's phase: asking whether a session is kept, signing in, or signed in. */
export type Phase = "loading" | "login" | "ready";

export interface Session {
  phase: Phase;
  /** Who is signed in; kept while a session that expired waits for the sign-in. */
  me: UserProfile | null;
}

async function checkSession(): Promise<Partial<Session>> {
  try {
    const status = await bindings.sessionStatus();
    markStart("session");
    if (!status.has_session) return { phase: "login" };
    const me = await bindings.me();
    markStart("me");
    return { phase: "ready", me };
  } catch {
    return { phase: "login" };
  }
}

let early: Promise<Partial<Session>> | null = null;

/** Starts the session check as the page starts, so that its answers travel while React renders
 *  its first frame instead of after it: the main window's store takes it when it starts. */
export function startSessionCheck() {
  early ??= checkSession();
}

/** Whether someone is signed in in the main window, and who. */
export class SessionStore extends Store<Session> {
  constructor() {
    super({ phase: "loading", me: null });
  }

  /** Asks the shell whether it keeps a session, then the service whose user it is: ready with
   *  that user, or the sign-in screen when there is none or either request fails. The first start
   *  takes the check `startSessionCheck` began with the page. An aborted `signal` leaves the phase
   *  as it is. */
  start = async (signal?: AbortSignal): Promise<void> => {
    const pending = early ?? checkSession();
    early = null;
    const found = await pending;
    if (!signal?.aborted) this.set(found);
  };

  /** The sign-in screen signed `me` in. */
  signedIn = (me: UserProfile) => this.set({ phase: "ready", me });

  /** The service no longer knows the session: the sign-in screen, with the window's state kept
   *  for whoever signs in. */
  expired = () => this.set({ phase: "login" });

  /** "Sair da conta": the shell forgets the session (on its own too, should the command fail),
   *  `forget` drops what the page holds of the account, and the sign-in screen shows. */
  signOut = async (forget: () => void): Promise<void> => {
    try {
      await bindings.logout();
    } catch {
      // the page signs out regardless
    }
    forget();
    this.set({ phase: "login", me: null });
  };
}

/** The main window's session for the life of the component, started when it mounts. */
export function useSession(): [Session, SessionStore] {
  const [session, store] = useStore(() => new SessionStore());
  useEffect(() => {
    const stop = new AbortController();
    void store.start(stop.signal);
    return () => stop.abort();
  }, [store]);
  return [session, store];
}
