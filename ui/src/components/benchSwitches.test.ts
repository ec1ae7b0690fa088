import { readBenchSwitches } from "./benchSwitches";

describe("the benchmarks' page address switches", () => {
  it.each([
    ["", {}],
    ["?markdown=full", { renderAnswersWhole: true }],
    ["?markdown=blocks", {}],
    ["?answers=eager&history=whole", { answersEager: true, historyWhole: true }],
    ["?answers=near", { lastAnswerWhenNear: true }],
    ["?history=whole", { historyWhole: true }],
    ["?answers=EAGER", {}],
  ])("%j turns on %j and nothing else", (search, on) => {
    const off = { renderAnswersWhole: false, answersEager: false, lastAnswerWhenNear: false, historyWhole: false };
    expect(readBenchSwitches(search)).toEqual({ ...off, ...on });
  });
});
