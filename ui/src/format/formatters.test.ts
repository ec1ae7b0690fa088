import { formatDateTime, formatDayMinute } from "./dateTime";
import { firstName } from "./firstName";
import { formatBrl, formatUsd, formatUsdFine, formatUsdMilli, formatUsdWhole, parseAmount, roundCents } from "./money";
import { formatCount, formatInt } from "./numbers";

const NBSP = "\u00a0";

describe("money", () => {
  it.each([
    [1234.5, "US$ 1,234.50"],
    [0, "US$ 0.00"],
    [12.3456, "US$ 12.35"],
    [1234567.891, "US$ 1,234,567.89"],
  ])("formatUsd(%s) → %s", (amount, text) => expect(formatUsd(amount)).toBe(text));

  it.each([
    [12, "US$ 12.00"],
    [0.125, "US$ 0.125"],
    [3.14159, "US$ 3.1416"],
    [1234.5, "US$ 1,234.50"],
  ])("formatUsdFine(%s) → %s", (amount, text) => expect(formatUsdFine(amount)).toBe(text));

  it.each([
    [12.3456, "US$ 12.346"],
    [12.5, "US$ 12.50"],
    [0, "US$ 0.00"],
    [0.0004, "US$ 0.00"],
    [1234.5678, "US$ 1,234.568"],
  ])("formatUsdMilli(%s) → %s", (amount, text) => expect(formatUsdMilli(amount)).toBe(text));

  it.each([
    [1234.5, `R$${NBSP}1.234,50`],
    [0, `R$${NBSP}0,00`],
    [66.663, `R$${NBSP}66,66`],
  ])("formatBrl(%s) → %s", (amount, text) => expect(formatBrl(amount)).toBe(text));

  it.each([
    [250, "250"],
    [99.6, "100"],
    [2000, "2,000"],
  ])("formatUsdWhole(%s) → %s", (amount, text) => expect(formatUsdWhole(amount)).toBe(text));

  it.each([
    ["", false, null],
    ["   ", false, null],
    [" 12.5 ", false, 12.5],
    ["0", false, 0],
    ["-5", false, undefined],
    ["abc", false, undefined],
    // Infinity would travel as JSON null, which removes a cap instead of setting one.
    ["1e400", false, undefined],
    ["Infinity", false, undefined],
    // A number field reports text it cannot read as an empty value.
    ["", true, undefined],
  ])("parseAmount(%j, unreadable %s) → %s", (text, unreadable, amount) =>
    expect(parseAmount(text, unreadable)).toBe(amount),
  );

  it.each([
    [100 / 5.1, 19.61],
    [20 * 5.1, 102],
    [0.125, 0.13],
    [2.5, 2.5],
    [0, 0],
  ])("roundCents(%s) → %s", (amount, rounded) => expect(roundCents(amount)).toBe(rounded));
});

describe("counts", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    [1000, "1.0K"],
    [1234, "1.2K"],
    [999999, "1000.0K"],
    [1000000, "1.00M"],
    [1500000, "1.50M"],
  ])("formatCount(%s) → %s", (count, text) => expect(formatCount(count)).toBe(text));

  it.each([
    [1234, "1.234"],
    [0, "0"],
    [1234567, "1.234.567"],
    [null, "—"],
    [undefined, "—"],
  ])("formatInt(%s) → %s", (value, text) => expect(formatInt(value)).toBe(text));
});

describe("formatDateTime", () => {
  beforeEach(() => vi.stubEnv("TZ", "America/Sao_Paulo"));
  afterEach(() => vi.unstubAllEnvs());

  it("shows the pt-BR date and 24-hour time with seconds in the computer's time zone", () => {
    expect(formatDateTime("2026-03-05T14:07:09Z")).toBe("05/03/2026, 11:07:09");
    expect(formatDateTime("2026-12-31T23:30:00-03:00")).toBe("31/12/2026, 23:30:00");
  });

  it("shows a text that is no date as it came", () => {
    expect(formatDateTime("ontem")).toBe("ontem");
  });
});

describe("formatDayMinute", () => {
  beforeEach(() => vi.stubEnv("TZ", "America/Sao_Paulo"));
  afterEach(() => vi.unstubAllEnvs());

  it.each([
    ["2026-12-18T00:40:59Z", "17/12/2026 21:40"],
    ["2026-01-05T09:03:00-03:00", "05/01/2026 09:03"],
    ["ontem", ""],
  ])("%s → %s", (iso, text) => expect(formatDayMinute(iso)).toBe(text));
});

describe("firstName", () => {
  it.each([
    [{ name: "Marina Azevedo Souza", email: "m@x.com" }, "Marina"],
    [{ name: "Ana", email: "a@x.com" }, "Ana"],
    [{ name: "", email: "joao.silva@empresa.com.br" }, "joao.silva"],
    [{ name: null, email: "ze@x.com" }, "ze"],
    [{ email: "semnome@x.com" }, "semnome"],
  ])("greets %o as %s", (user, greeting) => expect(firstName(user)).toBe(greeting));
});
