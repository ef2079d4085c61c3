// The page for a screen reader: the lines the console sends (what the lesson shows, in
// reading order, with a word on what the student is asked to do) go into a live region
// that the reader speaks as they arrive, and the answer being typed into a field that
// it reads back. While the lesson waits for typed text that field has the focus; keys
// pressed there reach the lesson as they do on the screen (the page's key handler takes
// them, the field itself never changes).

// The lines kept in the live region; older ones are let go.
const MAX_LINES = 500;
// The waits in which the student types text.
const TYPING_WAITS = new Set(['answer', 'line']);

export const TextPart = Object.freeze({ Lines: 0, Typed: 1 });

export class ReaderText {
  constructor({ log, answer, monitor }) {
    this.log = log;
    this.answer = answer;
    this.monitor = monitor;
    document.addEventListener('zel-wait', (e) => this.onWait(e.detail.what));
  }

  take(part, text) {
    if (part === TextPart.Typed) {
      this.answer.value = text;
      return;
    }
    if (part !== TextPart.Lines) return;
    const lines = text.split('\n');
    lines.pop();  // the text ends with a line feed
    for (const line of lines) {
      if (!line) continue;  // a cleared screen: nothing to read
      const p = document.createElement('p');
      p.textContent = line;
      this.log.append(p);
    }
    while (this.log.childElementCount > MAX_LINES) this.log.firstElementChild.remove();
  }

  // The answer field takes the focus from the screen while text is typed, and gives it
  // back after; a focus elsewhere (the device's keyboard, a button) stays where it is.
  onWait(what) {
    const typing = TYPING_WAITS.has(what);
    const focused = document.activeElement;
    if (typing && focused === this.monitor) this.answer.focus({ preventScroll: true });
    else if (!typing && focused === this.answer) this.monitor.focus({ preventScroll: true });
  }
}
