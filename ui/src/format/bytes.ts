const KB = 1024;
const MB = 1024 * 1024;

/** A byte count as a short text: "512 B", "2 KB" (whole kilobytes), "5.1 MB" (one decimal). */
export function formatBytes(n: number): string {
  if (n < KB) return `${n} B`;
  if (n < MB) return `${Math.round(n / KB)} KB`;
  return `${(n / MB).toFixed(1)} MB`;
}
