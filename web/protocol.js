// The messages between the page and the lesson's console (console/frontends/remote_protocol.h
// describes them): one kind byte and its payload, numbers little-endian.
export const Kind = Object.freeze({
  Mode: 0x01, Palette: 0x02, Region: 0x03, Cursor: 0x04, Blink: 0x05, Sound: 0x06,
  Wait: 0x07, Text: 0x08, Ended: 0x10,
  Key: 0x81, Mouse: 0x82, Size: 0x83, Typed: 0x84,
});

export const Modifier = Object.freeze({ Shift: 1, Ctrl: 2, LeftAlt: 4, RightAlt: 8, NumLock: 16 });

const encoder = new TextEncoder();
const MAX_KEY_PART = 32;
const MAX_TYPED = 64;

// KeyboardEvent.code and .key, as bytes that fit the message.
function part(text) {
  const bytes = encoder.encode(text);
  return bytes.length <= MAX_KEY_PART ? bytes : new Uint8Array(0);
}

export function keyMessage(modifiers, code, key) {
  const c = part(code);
  const k = part(key);
  const m = new Uint8Array(3 + c.length + k.length);
  m[0] = Kind.Key;
  m[1] = modifiers;
  m[2] = c.length;
  m.set(c, 3);
  m.set(k, 3 + c.length);
  return m;
}

export const MouseAction = Object.freeze({ Move: 0, Press: 1, Release: 2 });

export function mouseMessage(action, button, x, y, held) {
  const m = new Uint8Array(8);
  const v = new DataView(m.buffer);
  m[0] = Kind.Mouse;
  m[1] = action;
  m[2] = button === 2 ? 2 : 0;
  v.setUint16(3, x, true);
  v.setUint16(5, y, true);
  m[7] = held & 3;
  return m;
}

export function sizeMessage(width, height) {
  const m = new Uint8Array(5);
  const v = new DataView(m.buffer);
  m[0] = Kind.Size;
  v.setUint16(1, Math.min(65535, Math.max(0, Math.round(width))), true);
  v.setUint16(3, Math.min(65535, Math.max(0, Math.round(height))), true);
  return m;
}

// Text typed on a device keyboard, in parts that each fit a message.
export function typedMessages(text) {
  const out = [];
  let chunk = '';
  for (const ch of text) {
    if (encoder.encode(chunk + ch).length > MAX_TYPED) {
      out.push(chunk);
      chunk = '';
    }
    chunk += ch;
  }
  if (chunk) out.push(chunk);
  return out.map((t) => {
    const bytes = encoder.encode(t);
    const m = new Uint8Array(1 + bytes.length);
    m[0] = Kind.Typed;
    m.set(bytes, 1);
    return m;
  });
}
