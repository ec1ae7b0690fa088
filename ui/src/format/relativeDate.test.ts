import { relativeDate } from "./relativeDate";

const NOW = Date.parse("2025-03-31T10:00:00Z");
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const H = 3_600_000;
const D = 24 * H;

describe("relativeDate", () => {
  it.each([
    ["23 hours ago, though yesterday by the calendar", ago(23 * H), "hoje"],
    ["just now", ago(0), "hoje"],
    ["in the future", ago(-5 * D), "hoje"],
    ["exactly one day ago", ago(D), "ontem"],
    ["47 hours ago", ago(47 * H), "ontem"],
    ["five days ago", ago(5 * D + H), "5 d"],
    ["29 days ago", ago(29 * D), "29 d"],
    ["30 days ago", ago(30 * D), "01 de mar."],
    ["a year ago", "2024-01-15T12:00:00Z", "15 de jan."],
  ])("%s → %s", (_, iso, expected) => {
    expect(relativeDate(iso, NOW)).toBe(expected);
  });

  it("gives an empty text for something that is no date", () => {
    expect(relativeDate("", NOW)).toBe("");
    expect(relativeDate("ontem", NOW)).toBe("");
  });
});
