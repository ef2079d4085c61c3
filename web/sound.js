// The PC speaker: each tone a square wave, one after another. Queued tones follow those
// still sounding; a beep sounds at once over them.
const VOLUME = 0.08;

export class Speaker {
  constructor() {
    this.ctx = null;
    this.out = null;
    this.end = 0;  // when the queued tones end, in the context's time
  }

  context() {
    if (!this.ctx) {
      this.ctx = new AudioContext();
      this.out = this.ctx.createGain();
      this.out.gain.value = VOLUME;
      this.out.connect(this.ctx.destination);
    }
    if (this.ctx.state === 'suspended') this.ctx.resume().catch(() => {});
    return this.ctx;
  }

  // tones: [{freq, sound, silence}] in Hz and seconds; how: 0 queued, 1 a beep.
  play(how, tones) {
    const ctx = this.context();
    const now = ctx.currentTime;
    let t = how === 1 ? now : Math.max(now, this.end);
    for (const tone of tones) {
      if (tone.freq > 0 && tone.sound > 0) {
        const osc = ctx.createOscillator();
        osc.type = 'square';
        osc.frequency.setValueAtTime(tone.freq, t);
        osc.connect(this.out);
        osc.start(t);
        osc.stop(t + tone.sound);
      }
      t += tone.sound + tone.silence;
    }
    if (how === 0) this.end = t;
  }
}

export function readTones(v) {
  const how = v.getUint8(1);
  const count = v.getUint16(2, true);
  const tones = [];
  for (let i = 0, at = 4; i < count && at + 12 <= v.byteLength; i++, at += 12) {
    tones.push({
      freq: v.getFloat32(at, true),
      sound: v.getFloat32(at + 4, true),
      silence: v.getFloat32(at + 8, true),
    });
  }
  return { how, tones };
}
