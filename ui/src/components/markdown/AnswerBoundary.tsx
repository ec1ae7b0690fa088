import { Component, type ReactNode } from "react";
import { PlainAnswer } from "./PlainAnswer";

interface State {
  failed: boolean;
  /** The text being rendered, or the one whose rendering failed. */
  text: string;
}

/**
 * Shows the answer as plain text when rendering it throws, so that one answer never takes the
 * window down with it (without a boundary React unmounts the whole page). The answer stays plain
 * while it grows; another answer shown in the same place gets its own chance.
 */
export class AnswerBoundary extends Component<{ text: string; children: ReactNode }, State> {
  state: State = { failed: false, text: this.props.text };

  static getDerivedStateFromProps(props: { text: string }, state: State): Partial<State> | null {
    if (!state.failed) return { text: props.text };
    return props.text.startsWith(state.text) ? null : { failed: false, text: props.text };
  }

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  render() {
    return this.state.failed ? <PlainAnswer>{this.props.text}</PlainAnswer> : this.props.children;
  }
}
