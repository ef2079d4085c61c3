// The lesson page: opens a session for the lesson the address names, shows what the
// console sends, and sends the student's keys, mouse and the page's size.
import { Display, text } from './display.js';
import { KeyReader } from './keys.js';
import { Kind, MouseAction, keyMessage, mouseMessage, sizeMessage, typedMessages } from './protocol.js';
import { ReaderText } from './reader.js';
import { Speaker, readTones } from './sound.js';
import { TouchControls } from './touch.js';

const $ = (id) => document.getElementById(id);
const monitor = $('monitor');
const display = new Display($('screen'), $('blink'), $('cursor'));
const speaker = new Speaker();
const reader = new ReaderText({ log: $('transcript'), answer: $('answer'), monitor });
const params = new URLSearchParams(location.search);
const lesson = `${params.get('course') ?? ''}/${params.get('lesson') ?? ''}`;

// What the page has received and when it last painted, for the tests and benchmarks.
const stats = { bytes: 0, messages: 0, paints: 0, lastPaint: 0, lastKey: 0, keyToPaint: [], wait: '', waits: 0 };
window.zelStats = stats;

let socket = null;
let ended = false;
let endText = '';
let pending = Promise.resolve();

function send(message) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(message);
}

function setStatus(s) { $('status').textContent = s; }

function showEnd(message) {
  ended = true;
  $('end-text').textContent = message;
  $('end').hidden = false;
  $('restart').focus();
  setStatus(message);
}

function painted() {
  stats.paints++;
  stats.lastPaint = performance.now();
  if (stats.lastKey) {
    stats.keyToPaint.push(stats.lastPaint - stats.lastKey);
    if (stats.keyToPaint.length > 1000) stats.keyToPaint.shift();
    stats.lastKey = 0;
  }
}

async function handle(v) {
  switch (v.getUint8(0)) {
    case Kind.Mode: display.setMode(v); break;
    case Kind.Palette: display.setPalette(v); break;
    case Kind.Region: {
      const paint = await display.decodeRegion(v);
      paint();
      painted();
      break;
    }
    case Kind.Cursor: display.setCursor(v); break;
    case Kind.Blink: display.setBlink(v); break;
    case Kind.Sound: {
      const { how, tones } = readTones(v);
      speaker.play(how, tones);
      break;
    }
    case Kind.Wait:
      stats.wait = text(v, 2);
      stats.waits++;
      document.dispatchEvent(new CustomEvent('zel-wait', { detail: { watch: v.getUint8(1), what: stats.wait } }));
      break;
    case Kind.Text: reader.take(v.getUint8(1), text(v, 2)); break;
    case Kind.Ended:
      endText = text(v, 2);
      break;
    default: break;  // a kind this page does not show
  }
}

function connect() {
  ended = false;
  endText = '';
  $('end').hidden = true;
  setStatus(`Connecting to ${lesson}…`);
  const url = new URL('/session' + location.search, location.href);
  url.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
  socket = new WebSocket(url);
  socket.binaryType = 'arraybuffer';
  socket.onopen = () => {
    setStatus(lesson);
    sendSize();
    monitor.focus();
  };
  socket.onmessage = (e) => {
    stats.bytes += e.data.byteLength;
    stats.messages++;
    const v = new DataView(e.data);
    pending = pending.then(() => handle(v)).catch((err) => {
      console.error(err);
      socket.close();
    });
  };
  socket.onclose = () => {
    pending = pending.then(() => showEnd(endText || 'The connection to the lesson was lost.'));
  };
}

function sendSize() {
  const r = monitor.getBoundingClientRect();
  send(sizeMessage(r.width, r.height));
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else monitor.requestFullscreen().catch(() => {});
}

const keys = new KeyReader((modifiers, code, key) => sendKey(modifiers, code, key), toggleFullscreen);

document.addEventListener('keydown', (e) => {
  if (ended || e.target.closest?.('#end, #bar, .keep-keys')) return;
  if (keys.keyDown(e)) e.preventDefault();
});
document.addEventListener('keyup', (e) => keys.keyUp(e));

// The mouse: where it stands in display pixels, and its buttons.
let held = 0;
let moveQueued = null;
function buttonBit(button) { return button === 0 ? 1 : button === 2 ? 2 : 0; }
monitor.addEventListener('pointermove', (e) => {
  if (e.pointerType === 'touch') return;
  const at = display.pixelAt(e.clientX, e.clientY);
  if (moveQueued) {
    moveQueued = at;
    return;
  }
  moveQueued = at;
  requestAnimationFrame(() => {
    send(mouseMessage(MouseAction.Move, 0, moveQueued.x, moveQueued.y, held));
    moveQueued = null;
  });
});
monitor.addEventListener('pointerdown', (e) => {
  if (e.pointerType === 'touch' || buttonBit(e.button) === 0) return;
  speaker.context();
  monitor.focus();
  held |= buttonBit(e.button);
  const at = display.pixelAt(e.clientX, e.clientY);
  send(mouseMessage(MouseAction.Press, e.button, at.x, at.y, held));
  e.preventDefault();
});
monitor.addEventListener('pointerup', (e) => {
  if (e.pointerType === 'touch' || buttonBit(e.button) === 0) return;
  held &= ~buttonBit(e.button);
  const at = display.pixelAt(e.clientX, e.clientY);
  send(mouseMessage(MouseAction.Release, e.button, at.x, at.y, held));
  e.preventDefault();
});
monitor.addEventListener('contextmenu', (e) => e.preventDefault());

// Leaving the page ends the session at once, even when the browser keeps the page.
window.addEventListener('pagehide', () => { if (socket) socket.close(); });
window.addEventListener('pageshow', (e) => { if (e.persisted) connect(); });

new ResizeObserver(() => sendSize()).observe(monitor);
$('fullscreen').addEventListener('click', toggleFullscreen);
$('restart').addEventListener('click', connect);

function sendKey(modifiers, code, key) {
  stats.lastKey = performance.now();
  speaker.context();  // a key press lets the page sound
  send(keyMessage(modifiers, code, key));
}

new TouchControls({
  sendKey,
  sendTyped: (t) => {
    stats.lastKey = performance.now();
    for (const m of typedMessages(t)) send(m);
  },
  sendMouse: (action, button, x, y, held) => {
    speaker.context();
    send(mouseMessage(action, button, x, y, held));
  },
  pixelAt: (x, y) => display.pixelAt(x, y),
  monitor,
});

connect();
