import { errorMessage, errorStatus, getConsentRequest, isVerifyEmail } from "./errors";

const consent = {
  needs_consent: true,
  current_model: "a/b",
  ocr_model: "c/d",
  attachments: [{ id: 1, file_name: "f.pdf", size_bytes: 10, estimate: { brl_low: 0.1, brl_high: 0.2 } }],
};

describe("errorMessage", () => {
  it.each([
    [{ status: 401, message: "Não autenticado" }, "Não autenticado"],
    [{ status: 0, message: "Falha de conexão: recusada", detail: null }, "Falha de conexão: recusada"],
    ["Atalho inválido: ctrl+", "Atalho inválido: ctrl+"],
    [{ message: 42 }, "42"],
    [new Error("quebrou"), "quebrou"],
    [null, "null"],
    [undefined, "undefined"],
    [{ status: 500 }, "[object Object]"],
  ])("reads %j as %j", (error, text) => {
    expect(errorMessage(error)).toBe(text);
  });
});

describe("errorStatus", () => {
  it.each([
    [{ status: 401, message: "x" }, 401],
    [{ status: "409", message: "x" }, 409],
    ["plain message", 0],
    [null, 0],
    [{ message: "no status" }, 0],
  ])("reads %j as %d", (error, status) => {
    expect(errorStatus(error)).toBe(status);
  });
});

describe("getConsentRequest", () => {
  it("gives the detail of a 409 that asks for consent", () => {
    expect(getConsentRequest({ status: 409, message: "x", detail: consent })).toBe(consent);
  });

  it.each([
    ["needs_consent false", { status: 409, message: "x", detail: { ...consent, needs_consent: false } }],
    ["needs_consent absent", { status: 409, message: "x", detail: { ocr_model: "c/d" } }],
    ["no detail", { status: 409, message: "x" }],
    ["a text detail", { status: 409, message: "x", detail: "Conflito" }],
    ["a null detail", { status: 409, message: "x", detail: null }],
    ["another status", { status: 400, message: "x", detail: consent }],
    ["a plain message", "409"],
  ])("gives nothing for %s", (_, error) => {
    expect(getConsentRequest(error)).toBeUndefined();
  });
});

describe("isVerifyEmail", () => {
  it.each([
    [{ status: "verify_email", email: "a@b.c" }, true],
    [{ name: "Ana", email: "a@b.c" }, false],
    [{ status: "ok" }, false],
    [null, false],
  ])("%j → %s", (result, expected) => {
    expect(isVerifyEmail(result as never)).toBe(expected);
  });
});
