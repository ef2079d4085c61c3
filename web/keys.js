// The page's keys as the console takes them: each key press goes out with its place
// (KeyboardEvent.code) and its meaning (KeyboardEvent.key), and the console turns them
// into PC keys as the window does (by place for ALT, the layout's characters in code
// page 437). Only the modifier keys themselves stay here.
import { Modifier } from './protocol.js';

const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock',
  'ScrollLock', 'OS', 'Hyper', 'Super', 'Dead', 'Unidentified', 'Process', 'Compose']);
// Keys left to the browser: its own fullscreen and developer tools.
const BROWSER_KEYS = new Set(['F11', 'F12']);

export class KeyReader {
  constructor(send, onFullscreen) {
    this.send = send;
    this.onFullscreen = onFullscreen;
    this.leftAlt = false;
    this.rightAlt = false;
  }

  modifiers(e) {
    let m = 0;
    if (e.shiftKey) m |= Modifier.Shift;
    if (e.ctrlKey) m |= Modifier.Ctrl;
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    if (altGraph || (this.rightAlt && e.altKey)) m |= Modifier.RightAlt;
    else if (e.altKey) m |= Modifier.LeftAlt;
    if (e.getModifierState && e.getModifierState('NumLock')) m |= Modifier.NumLock;
    return m;
  }

  // Returns whether the page took the key.
  keyDown(e) {
    if (e.code === 'AltLeft') this.leftAlt = true;
    if (e.code === 'AltRight') this.rightAlt = true;
    if (e.metaKey || BROWSER_KEYS.has(e.key) || e.isComposing) return false;
    if (MODIFIER_KEYS.has(e.key)) return e.key === 'Alt';  // Alt alone would open the menu
    const m = this.modifiers(e);
    if (e.key === 'Enter' && (m & (Modifier.LeftAlt | Modifier.RightAlt))) {
      this.onFullscreen();
      return true;
    }
    this.send(m, e.code, e.key);
    return true;
  }

  keyUp(e) {
    if (e.code === 'AltLeft') this.leftAlt = false;
    if (e.code === 'AltRight') this.rightAlt = false;
  }
}
