/** The event an answer's element sends up once it shows the end of a finished answer; until then
 *  it holds an element with the attribute data-answer-pending. */
export const ANSWER_RENDERED = "answer-rendered";
