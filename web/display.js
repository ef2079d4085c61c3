// The PC's screen on three canvases: the display's pixels, exactly as the console has
// them; the blinking cells' background; the text cursor. The two last blink by CSS.
const decoder = new TextDecoder();

async function inflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

export class Display {
  constructor(screen, blink, cursor) {
    this.screen = screen;
    this.blink = blink;
    this.cursor = cursor;
    this.ctx = screen.getContext('2d', { alpha: false });
    this.blinkCtx = blink.getContext('2d');
    this.cursorCtx = cursor.getContext('2d');
    this.palette = new Uint8Array(256 * 3);
    this.mode = 0;
    this.columns = 80;
    this.rows = 25;
    this.blink.classList.add('off');
    this.cursor.classList.add('off');
  }

  setMode(v) {
    const width = v.getUint16(1, true);
    const height = v.getUint16(3, true);
    this.mode = v.getUint8(5);
    this.columns = v.getUint8(6);
    this.rows = v.getUint8(7);
    for (const c of [this.screen, this.blink, this.cursor]) {
      c.width = width;
      c.height = height;
    }
  }

  setPalette(v) {
    const count = Math.min(256, v.getUint16(1, true));
    for (let i = 0; i < count * 3 && 3 + i < v.byteLength; i++) this.palette[i] = v.getUint8(3 + i);
  }

  color(index) {
    const p = this.palette;
    return `rgb(${p[index * 3]}, ${p[index * 3 + 1]}, ${p[index * 3 + 2]})`;
  }

  // Decodes a region; the returned function paints it, so that regions are painted in
  // the order they came however long each takes to inflate.
  async decodeRegion(v) {
    const x = v.getUint16(1, true);
    const y = v.getUint16(3, true);
    const w = v.getUint16(5, true);
    const h = v.getUint16(7, true);
    const indices = await inflate(new Uint8Array(v.buffer, v.byteOffset + 9, v.byteLength - 9));
    if (w === 0 || h === 0 || indices.length !== w * h) throw new Error('a region of the wrong size');
    const image = new ImageData(w, h);
    const rgba = image.data;
    const p = this.palette.slice();
    for (let i = 0; i < indices.length; i++) {
      const c = indices[i] * 3;
      rgba[i * 4] = p[c];
      rgba[i * 4 + 1] = p[c + 1];
      rgba[i * 4 + 2] = p[c + 2];
      rgba[i * 4 + 3] = 255;
    }
    return () => this.ctx.putImageData(image, x, y);
  }

  setCursor(v) {
    const ctx = this.cursorCtx;
    ctx.clearRect(0, 0, this.cursor.width, this.cursor.height);
    const visible = v.getUint8(1) !== 0;
    this.cursor.classList.toggle('off', !visible);
    if (!visible) return;
    ctx.fillStyle = this.color(v.getUint8(10));
    ctx.fillRect(v.getUint16(2, true), v.getUint16(4, true), v.getUint16(6, true), v.getUint16(8, true));
  }

  setBlink(v) {
    const ctx = this.blinkCtx;
    ctx.clearRect(0, 0, this.blink.width, this.blink.height);
    const w = v.getUint16(1, true);
    const h = v.getUint16(3, true);
    const count = v.getUint16(5, true);
    this.blink.classList.toggle('off', count === 0);
    for (let i = 0, at = 7; i < count && at + 5 <= v.byteLength; i++, at += 5) {
      ctx.fillStyle = this.color(v.getUint8(at + 4));
      ctx.fillRect(v.getUint16(at, true), v.getUint16(at + 2, true), w, h);
    }
  }

  // The display pixel under a point of the page.
  pixelAt(clientX, clientY) {
    const r = this.screen.getBoundingClientRect();
    const x = Math.floor(((clientX - r.left) / r.width) * this.screen.width);
    const y = Math.floor(((clientY - r.top) / r.height) * this.screen.height);
    return {
      x: Math.max(0, Math.min(this.screen.width - 1, x)),
      y: Math.max(0, Math.min(this.screen.height - 1, y)),
    };
  }
}

export function text(v, from) {
  return decoder.decode(new Uint8Array(v.buffer, v.byteOffset + from, v.byteLength - from));
}
