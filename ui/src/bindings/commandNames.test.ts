import { SHELL_COMMANDS } from "./shellCommands.generated";

// The fake bridge answers any command, so a binding that names a command the shell lacks would
// pass every other page test and fail only in the real program. This reads the bindings' own
// source and checks each invoked name against the list the shell's build writes from its table.

// Commands the page binds before the shell answers them. Keep this empty once they exist.
const EXPECTED_MISSING: readonly string[] = [];

const sources = import.meta.glob<string>(["./*.ts", "!./*.test.ts", "!./shellCommands.generated.ts"], {
  query: "?raw",
  import: "default",
  eager: true,
});

/** Every command name a source passes to `invoke`, with or without a type argument. */
function invokedCommands(source: string): string[] {
  const names = [...source.matchAll(/\binvoke(?:<[^(]*?>)?\(\s*(["'`])([^"'`]+)\1/g)].map((m) => m[2]);
  return [...new Set(names)];
}

describe("the commands the bindings invoke", () => {
  const invoked = Object.values(sources).flatMap(invokedCommands);

  it("finds the bindings' calls", () => {
    expect(invoked).toEqual(expect.arrayContaining(["api_get", "chat_stream", "plugin:window|set_size"]));
    expect(invokedCommands(`invoke<Array<X>>("a", {}); invoke('b'); invoke(\`c\`)`)).toEqual(["a", "b", "c"]);
  });

  it("are all answered by the shell", () => {
    const missing = invoked.filter((name) => !SHELL_COMMANDS.includes(name) && !EXPECTED_MISSING.includes(name));
    expect(missing).toEqual([]);
  });

  it("lists as expected-missing only what the shell still lacks", () => {
    expect(EXPECTED_MISSING.filter((name) => SHELL_COMMANDS.includes(name))).toEqual([]);
  });
});
