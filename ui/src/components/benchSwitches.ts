/**
 * What the benchmarks (bench/README.md) ask of the page, in one place: the switches in the page
 * address that turn one of its rendering choices off, so that a benchmark measures the page both
 * ways in one run, and the performance marks it reads. The address is read once, when the page
 * loads; a page opened without switches behaves as it ships.
 */
export interface BenchSwitches {
  /** `?markdown=full`: every answer is rendered whole on each change instead of block by block,
   *  the way a plain renderer would. B5 and S1–S3 (`bench/markdown_stream.py`). */
  renderAnswersWhole: boolean;
  /** `?answers=eager`: every answer of an opened conversation is rendered as Markdown at once
   *  and kept, however far from view. S5 (`bench/long_conversation.py`), with `history=whole`. */
  answersEager: boolean;
  /** `?answers=near`: even an opened conversation's last answer waits until it is scrolled near
   *  before it becomes Markdown. S5. */
  lastAnswerWhenNear: boolean;
  /** `?history=whole`: an opened conversation shows all its messages in its first frame, not its
   *  last ones first. S5, alone and with `answers=eager`. */
  historyWhole: boolean;
}

/** The switches a page address's query (`location.search`) turns on. */
export function readBenchSwitches(search: string): BenchSwitches {
  const query = new URLSearchParams(search);
  return {
    renderAnswersWhole: query.get("markdown") === "full",
    answersEager: query.get("answers") === "eager",
    lastAnswerWhenNear: query.get("answers") === "near",
    historyWhole: query.get("history") === "whole",
  };
}

/** The switches of this page's address. */
export const BENCH_SWITCHES: Readonly<BenchSwitches> = Object.freeze(readBenchSwitches(window.location.search));

/**
 * A performance mark for a stage a benchmark times: `conversation-requested` and
 * `conversation-received` around the command that opens a conversation split S5's time to open
 * one. Only the latest mark of each name is kept, so a long session does not pile them up.
 */
export function markStage(name: string) {
  performance.clearMarks(name);
  performance.mark(name);
}

/**
 * A stage of the main page's start, as a console line "velunor:page <stage> <epoch ms>" that B2
 * (`bench/desktop.sh`) puts beside the shell's own stages in its breakdown of the start.
 */
export function markStart(stage: string) {
  console.info(`velunor:page ${stage} ${Math.round(performance.timeOrigin + performance.now())}`);
}

/**
 * The mark of a view's first paint (`velunor:home-painted`), and a console line
 * "<name> <epoch ms>" that B2 (`bench/desktop.sh`) reads from the browser's log; the shell copies
 * console lines only when VELUNOR_CONSOLE is set. The shell also builds the hidden quick-ask
 * window once a `velunor:…-painted` mark exists.
 */
export function markPainted(name: string) {
  performance.mark(name);
  console.info(`${name} ${Math.round(performance.timeOrigin + performance.now())}`);
}
