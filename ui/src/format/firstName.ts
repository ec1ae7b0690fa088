import type { UserProfile } from "../bindings";

/** How the user is greeted: the name's first word, or the e-mail address before its "@". */
export function firstName(user: Pick<UserProfile, "name" | "email">): string {
  const name = (user.name ?? "").trim();
  return name ? name.split(/\s+/)[0] : user.email.split("@")[0];
}
