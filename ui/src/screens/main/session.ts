import { useEffect } from "react";
import { bindings, type UserProfile } from "../../bindings";
import { Store, useStore } from "../../components/store";
import { settledSessionCheck, takeSessionCheck, type Session } from "./sessionCheck";

export { startSessionCheck, type Phase, type Session } from "./sessionCheck";

/** Whether someone is signed in in the main window, and who. */
export class SessionStore extends Store<Session> {
  // What the check begun with the page had found when this store was made, if it had.
  private readonly foundFirst: Partial<Session> | null;

  constructor() {
    const found = settledSessionCheck();
    super({ phase: "loading", me: null, ...found });
    this.foundFirst = found;
  }

  /** Asks the shell whether it keeps a session, then the service whose user it is: ready with
   *  that user, or the sign-in screen when there is none or either request fails. The first start
   *  takes the check `startSessionCheck` began with the page; a store made once that check had
   *  found its answer began with it. An aborted `signal` leaves the phase as it is. */
  start = async (signal?: AbortSignal): Promise<void> => {
    const found = await takeSessionCheck();
    if (!signal?.aborted && found !== this.foundFirst) this.set(found);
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
