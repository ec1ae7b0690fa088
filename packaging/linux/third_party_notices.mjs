// Collects the notices and license texts of the third-party code the program carries (the page's
// runtime packages, the Poppins typeface and Tailwind's base styles, nlohmann/json) into one gzip file for the package's
// documentation folder. The gzip header carries no name and no time, so the file is the same on
// every build.
//
//   node third_party_notices.mjs <ui dir> <out.gz> [<title>=<notice file>...]
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

const [uiDir, out, ...extra] = process.argv.slice(2);

// Every package the page bundles at run time, plus what its style sheet is built from.
const listed = execFileSync("npm", ["ls", "--omit=dev", "--all", "--parseable"], { cwd: uiDir, encoding: "utf8" })
  .split("\n")
  .filter(Boolean)
  .slice(1);
const built = ["@fontsource/poppins", "tailwindcss"].map((name) => join(uiDir, "node_modules", name));
const dirs = [...new Set([...listed, ...built])];

const sections = [];
for (const dir of dirs) {
  const pkg = JSON.parse(readFileSync(join(dir, "package.json"), "utf8"));
  const files = readdirSync(dir).filter((f) => /^(licen[cs]e|copying|notice)/i.test(f));
  if (!files.length) throw new Error(`${pkg.name} ${pkg.version}: no license file`);
  const texts = files.map((f) => readFileSync(join(dir, f), "utf8").trim());
  sections.push({ title: `${pkg.name} ${pkg.version} (${pkg.license})`, text: texts.join("\n\n") });
}
for (const arg of extra) {
  const [title, file] = arg.split(/=(.*)/s);
  sections.push({ title, text: readFileSync(file, "utf8").trim() });
}
sections.sort((a, b) => a.title.localeCompare(b.title));

const text = sections.map((s) => `${"=".repeat(72)}\n${s.title}\n${"=".repeat(72)}\n\n${s.text}\n`).join("\n");
writeFileSync(out, gzipSync(Buffer.from(text), { level: 9 }));
