// The page's audio output: plays the samples the program hands over with
// each emulated frame, in order. It waits until it holds kStart seconds
// before it starts (and again after running dry, as in a hidden tab), and
// drops the oldest beyond kMost seconds, so the music stays with the
// picture. Samples given with the node (processorOptions.samples) are
// played from the start: an offline render of exactly those.
const kStart = 0.04;
const kMost = 0.12;

class FrameFifo extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.chunks = [];
    this.at = 0;        // in the first chunk
    this.held = 0;      // samples held
    this.playing = false;
    this.underruns = 0;
    this.played = 0;
    this.start = Math.round(kStart * sampleRate);
    const given = options && options.processorOptions && options.processorOptions.samples;
    if (given) {
      this.add(given);
      this.start = 0;
    }
    this.port.onmessage = (e) => this.add(e.data);
  }

  add(samples) {
    this.chunks.push(samples);
    this.held += samples.length;
    const most = Math.round(kMost * sampleRate);
    while (this.held - (this.chunks[0].length - this.at) >= most) {
      this.held -= this.chunks[0].length - this.at;
      this.chunks.shift();
      this.at = 0;
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!this.playing && this.held > 0 && this.held >= this.start) this.playing = true;
    let i = 0;
    while (this.playing && i < out.length && this.held > 0) {
      const chunk = this.chunks[0];
      const n = Math.min(out.length - i, chunk.length - this.at);
      out.set(chunk.subarray(this.at, this.at + n), i);
      i += n;
      this.at += n;
      this.held -= n;
      if (this.at === chunk.length) {
        this.chunks.shift();
        this.at = 0;
      }
    }
    if (i < out.length) {
      out.fill(0, i);
      if (this.playing) {
        this.playing = false;
        this.underruns++;
      }
    }
    this.played += i;
    if ((currentFrame & 16383) < out.length) {
      this.port.postMessage({held: this.held, played: this.played, underruns: this.underruns});
    }
    return true;
  }
}

registerProcessor('talldrifter-fifo', FrameFifo);
