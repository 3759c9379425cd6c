// The page around the program (talldrifter.js): the canvas, the keys, the
// audio output, fullscreen, the end and the run again. Test-only page
// parameters: keys=FRAME:CODE+,... (the program's keys by frame; the
// page's own keys are then ignored), clock=HH:MM:SS.CC (the time of day at
// the switch to mode 13h, then emulated time), audiorate=HZ (the audio
// output's rate), tap=1 (keep every sample handed to the worklet),
// hold=N (a scripted run stops at frame N of mode 13h, showing it).
'use strict';
(() => {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const note = document.getElementById('note');
  const again = document.getElementById('again');
  const view = canvas.getContext('2d', {alpha: false});
  // The frame as the card made it, one canvas pixel per frame pixel.
  const frame = document.createElement('canvas');
  const frameView = frame.getContext('2d', {alpha: false});
  // A monitor shows the frame with its border 820:621 (4:3 for the picture).
  const kAspect = 820 / 621;

  function parseClock(text) {
    const m = /^(\d\d):(\d\d):(\d\d)\.(\d\d)$/.exec(text || '');
    if (!m) return -1;
    return ((+m[1] * 60 + +m[2]) * 60 + +m[3]) * 100 + +m[4];
  }

  // Sharp scaling: whole multiples of the frame's pixels by nearest
  // neighbour, as large as fits, then the browser's linear filter to the
  // 4:3 shape that fills the stage.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    let w = stage.clientWidth, h = stage.clientHeight;
    if (w / h > kAspect) w = h * kAspect; else h = w / kAspect;
    const dw = Math.max(1, Math.round(w * ratio)), dh = Math.max(1, Math.round(h * ratio));
    const fx = Math.max(1, Math.floor(dw / frame.width)), fy = Math.max(1, Math.floor(dh / frame.height));
    if (canvas.width !== fx * frame.width || canvas.height !== fy * frame.height) {
      canvas.width = fx * frame.width;
      canvas.height = fy * frame.height;
    }
    canvas.style.width = (dw / ratio) + 'px';
    canvas.style.height = (dh / ratio) + 'px';
    present();
  }
  // The scaled picture is made once an animation frame, from all the rows
  // drawn since.
  let stale = false;
  function present() {
    const t = performance.now();
    stale = false;
    view.imageSmoothingEnabled = false;
    view.drawImage(frame, 0, 0, canvas.width, canvas.height);
    stats.present.push(performance.now() - t);
    if (stats.present.length > 20000) stats.present.splice(0, 10000);
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  // The audio output, opened when the music starts, with the worklet's
  // node when it is loaded.
  const audio = {
    context: null, node: null, pending: [], tap: params.has('tap') ? [] : null, stats: null,
    failed: false,
    open() {
      if (this.context || this.failed || !window.AudioContext) return;
      const rate = +params.get('audiorate');
      try {
        this.context = new AudioContext(rate > 0 ? {sampleRate: rate} : {});
      } catch (e) {
        this.failed = true;  // the music plays to nothing, as without a device
        return;
      }
      this.context.audioWorklet.addModule('worklet.js').then(() => {
        this.node = new AudioWorkletNode(this.context, 'talldrifter-fifo',
                                         {numberOfInputs: 0, outputChannelCount: [1]});
        this.node.port.onmessage = (e) => { this.stats = e.data; };
        this.node.connect(this.context.destination);
        // What piled up while the worklet loaded would only delay the music.
        let keep = 0.04 * this.context.sampleRate;
        const newest = [];
        while (this.pending.length && keep > 0) {
          const s = this.pending.pop();
          newest.unshift(s);
          keep -= s.length;
        }
        for (const s of newest) this.node.port.postMessage(s, [s.buffer]);
        this.pending = [];
      }).catch(() => {});
    },
    push(samples) {
      const f = new Float32Array(samples.length);
      for (let i = 0; i < f.length; i++) f[i] = samples[i] / 32768;
      if (this.tap) this.tap.push(Int16Array.from(samples));
      if (this.context && this.context.state === 'suspended') this.context.resume();
      if (this.node) this.node.port.postMessage(f, [f.buffer]);
      else this.pending.push(f);
    },
  };

  // Per animation frame: the time the program worked (from the frame's
  // start to its next wait), for the figures.
  const stats = {work: [], present: [], put: 0, due: 0, drawn: 0, lost: 0, held: false, firstFrame: 0};

  let running = false;
  let page = null;

  function makePage() {
    let frameStart = 0;
    return {
      keys: [],
      keyScript: params.get('keys') || '',
      scriptedClock: parseClock(params.get('clock')),
      holdAt: params.has('hold') ? +params.get('hold') : -1,
      nextFrame() {
        if (stale) present();
        if (frameStart) stats.work.push(performance.now() - frameStart);
        if (stats.work.length > 20000) stats.work.splice(0, 10000);
        return new Promise((resolve) => requestAnimationFrame((t) => {
          frameStart = performance.now();
          resolve(t);
        }));
      },
      draw(rows, width, height, first, count) {
        if (frame.width !== width || frame.height !== height) {
          frame.width = width;
          frame.height = height;
          layout();
        }
        const t = performance.now();
        const data = new ImageData(rows, width, count);
        frameView.putImageData(data, 0, first);
        stats.put += performance.now() - t;
        if (!stats.firstFrame) stats.firstFrame = performance.now();
        stale = true;
      },
      // Asked when the music starts: after the device key and the rate's
      // Enter, so the page has had its gesture (with "No sound" it is never
      // asked, and no audio output opens).
      audioRate() {
        audio.open();
        return audio.context ? audio.context.sampleRate : 0;
      },
      pushAudio(samples) { audio.push(samples); },
      counters(due, drawn, lost) {
        stats.due = due;
        stats.drawn = drawn;
        stats.held = lost < 0;
        if (lost >= 0) stats.lost = lost;
      },
      ended(code) {
        running = false;
        note.textContent = 'The demo has ended.';
        again.hidden = false;
        again.focus();
      },
    };
  }

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
           (e.getModifierState('CapsLock') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0);
  }
  function key(e, down) {
    if (!running) return;
    if (down && e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter') && !e.repeat) {
      toggleFullscreen();
    }
    // A key is a gesture: an output the browser held back may start now.
    if (down && audio.context && audio.context.state === 'suspended') audio.context.resume();
    page.keys.push({code: e.code, down, mods: modifiers(e)});
    // The keys are the program's, but the browser keeps its shortcuts
    // (Ctrl or Cmd with a key, reload, fullscreen, its tools).
    if (!e.ctrlKey && !e.metaKey && !['F5', 'F11', 'F12'].includes(e.code)) e.preventDefault();
  }
  window.addEventListener('keydown', (e) => key(e, true));
  window.addEventListener('keyup', (e) => key(e, false));
  // Keys held now are released elsewhere: let the program see them go.
  window.addEventListener('blur', () => { if (page) page.keys.push({blur: true}); });
  // A hidden tab gets no animation frames: the program, and with it the
  // music mixed with its frames, waits; the audio output rests meanwhile.
  document.addEventListener('visibilitychange', () => {
    if (document.hidden && page) page.keys.push({blur: true});
    if (audio.context) {
      if (document.hidden) audio.context.suspend(); else audio.context.resume();
    }
  });
  window.addEventListener('resize', layout);
  document.getElementById('fullscreen').addEventListener('click', () => {
    toggleFullscreen();
    document.activeElement.blur();  // Enter and Space are the program's, not the button's
  });

  // The music module, fetched beside the program. A missing one is the
  // program's to report ("Not a mod"), as natively.
  const moduleBytes = fetch('ZEPSND.MOD').then((r) => (r.ok ? r.arrayBuffer() : null))
    .catch(() => null).then((b) => (b ? new Uint8Array(b) : null));
  function run() {
    page = makePage();
    running = true;
    note.textContent = '';
    again.hidden = true;
    TallDrifter({
      tdPage: page,
      preRun: [(m) => {
        m.addRunDependency('ZEPSND.MOD');
        moduleBytes.then((bytes) => {
          if (bytes) m.FS.writeFile('/ZEPSND.MOD', bytes);
          m.removeRunDependency('ZEPSND.MOD');
        });
      }],
      print: (t) => console.log(t),
      printErr: (t) => console.warn(t),
    }).then((m) => { m.tdPage = page; }).catch((e) => {
      running = false;
      note.textContent = location.protocol === 'file:'
        ? 'This browser does not run the demo from a file: serve the folder over http ' +
          '(scripts/run.sh --web does), or try another browser.'
        : 'The demo could not start: ' + e;
    });
  }
  again.addEventListener('click', () => run());

  window.tdTest = {
    stats, audio,
    // The frame as drawn, RGBA, base64.
    frame() {
      const d = frameView.getImageData(0, 0, frame.width, frame.height).data;
      let s = '';
      for (let i = 0; i < d.length; i += 32768) s += String.fromCharCode.apply(null, d.subarray(i, i + 32768));
      return {width: frame.width, height: frame.height, rgba: btoa(s)};
    },
    running: () => running,
  };

  const script = document.createElement('script');
  script.src = 'talldrifter.js';
  script.onload = () => run();
  script.onerror = () => {
    note.textContent = 'This browser does not load the demo from here' +
      (location.protocol === 'file:' ? ' (a file): serve the folder over http instead.' : '.');
  };
  document.head.appendChild(script);
})();
