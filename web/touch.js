// Touch devices: the PC's keys on the screen (Esc, Enter, Backspace, Tab, F1 to F10, the
// arrows and paging keys, and Alt as a sticky modifier), the device's own keyboard for
// letters and digits (open while the lesson waits for typed text), and taps as clicks: a
// tap a left click, a long press a right click.
import { Modifier, MouseAction } from './protocol.js';

const LONG_PRESS_MS = 500;
// The waits in which the student types text.
const TYPING_WAITS = new Set(['answer', 'line', 'program']);

export function touchOnly() {
  return navigator.maxTouchPoints > 0 && matchMedia('(pointer: coarse)').matches &&
    !matchMedia('(any-pointer: fine)').matches;
}

export class TouchControls {
  // sendKey(modifiers, code, key), sendTyped(text), sendMouse(action, button, x, y, held),
  // pixelAt(clientX, clientY) -> {x, y}.
  constructor({ sendKey, sendTyped, sendMouse, pixelAt, monitor }) {
    this.sendKey = sendKey;
    this.sendTyped = sendTyped;
    this.sendMouse = sendMouse;
    this.pixelAt = pixelAt;
    this.panel = document.getElementById('pckeys');
    this.input = document.getElementById('typing');
    this.altButton = document.getElementById('alt');
    this.toggle = document.getElementById('show-keys');
    this.alt = false;
    this.typing = false;

    this.toggle.addEventListener('click', () => this.show(this.panel.hidden));
    if (touchOnly()) this.show(true);

    for (const button of this.panel.querySelectorAll('button')) {
      // Pressing a key must not take the focus from the typing field (its keyboard stays).
      button.addEventListener('pointerdown', (e) => e.preventDefault());
      button.addEventListener('mousedown', (e) => e.preventDefault());
      button.addEventListener('click', () => this.press(button));
    }
    this.listenToTyping();
    this.listenToTouches(monitor);
    document.addEventListener('zel-wait', (e) => this.onWait(e.detail.what));
  }

  show(on) {
    this.panel.hidden = !on;
    this.toggle.setAttribute('aria-pressed', String(on));
  }

  setAlt(on) {
    this.alt = on;
    this.altButton.setAttribute('aria-pressed', String(on));
  }

  // Sends a key, with ALT when the sticky Alt is on (which it then lets go).
  key(code, key) {
    const modifiers = this.alt ? Modifier.LeftAlt : 0;
    this.setAlt(false);
    this.sendKey(modifiers, code, key);
  }

  press(button) {
    if (button.dataset.sticky === 'alt') return this.setAlt(!this.alt);
    if (button.id === 'abc') return this.openKeyboard();
    this.key(button.dataset.key, button.dataset.key);
  }

  // Characters from the device's keyboard; with Alt, a letter or digit is that key's ALT.
  typed(text) {
    if (!text) return;
    if (this.alt) {
      const ch = text[0];
      if (/^[a-z]$/i.test(ch)) this.key('Key' + ch.toUpperCase(), ch);
      else if (/^[0-9]$/.test(ch)) this.key('Digit' + ch, ch);
      else this.setAlt(false);
      text = text.slice(1);
      if (!text) return;
    }
    this.sendTyped(text);
  }

  listenToTyping() {
    const input = this.input;
    const named = new Set(['Enter', 'Backspace', 'Tab', 'Escape', 'ArrowUp', 'ArrowDown', 'ArrowLeft',
      'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Delete', 'Insert']);
    input.addEventListener('keydown', (e) => {
      if (!named.has(e.key) && !/^F[0-9]+$/.test(e.key)) return;  // characters come as input
      e.preventDefault();
      this.key(e.code || e.key, e.key);
    });
    // Keyboards that send no key events for these (many soft keyboards).
    input.addEventListener('beforeinput', (e) => {
      if (e.inputType === 'insertLineBreak') {
        e.preventDefault();
        this.key('Enter', 'Enter');
      } else if (e.inputType === 'deleteContentBackward' && !input.value) {
        e.preventDefault();
        this.key('Backspace', 'Backspace');
      }
    });
    const flush = () => {
      const text = input.value;
      input.value = '';
      this.typed(text);
    };
    input.addEventListener('input', (e) => { if (!e.isComposing) flush(); });
    input.addEventListener('compositionend', flush);
  }

  openKeyboard() {
    this.input.focus({ preventScroll: true });
  }

  onWait(what) {
    const typing = TYPING_WAITS.has(what);
    if (typing === this.typing && typing === (document.activeElement === this.input)) return;
    this.typing = typing;
    if (this.panel.hidden) return;  // a desktop: the keyboard is the real one
    if (typing) this.openKeyboard();
    else this.input.blur();
  }

  listenToTouches(monitor) {
    let press = null;
    const click = (button, at) => {
      const bit = button === 0 ? 1 : 2;
      this.sendMouse(MouseAction.Press, button, at.x, at.y, bit);
      this.sendMouse(MouseAction.Release, button, at.x, at.y, 0);
    };
    monitor.addEventListener('pointerdown', (e) => {
      if (e.pointerType !== 'touch') return;
      e.preventDefault();
      const at = this.pixelAt(e.clientX, e.clientY);
      this.sendMouse(MouseAction.Move, 0, at.x, at.y, 0);
      press = { id: e.pointerId, at, timer: setTimeout(() => {
        click(2, press.at);
        press.long = true;
      }, LONG_PRESS_MS) };
    });
    monitor.addEventListener('pointermove', (e) => {
      if (e.pointerType !== 'touch' || !press || press.id !== e.pointerId) return;
      press.at = this.pixelAt(e.clientX, e.clientY);
    });
    const end = (e, cancelled) => {
      if (e.pointerType !== 'touch' || !press || press.id !== e.pointerId) return;
      clearTimeout(press.timer);
      if (!press.long && !cancelled) click(0, press.at);
      press = null;
    };
    monitor.addEventListener('pointerup', (e) => end(e, false));
    monitor.addEventListener('pointercancel', (e) => end(e, true));
  }
}
