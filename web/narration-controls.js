// DeckNarration: the Narration group of the Slide Show tab and the timing editor. It brings a track into
// the deck (an audio file, or a recording from the microphone), removes it, keeps the note that says what
// the deck does with its audio, and lets a person play the track and mark where each slide comes up. Cues
// are written one command per mark, so an accident after thirty marks loses nothing. Text from the deck
// is set as text.
// Needs Narration.
'use strict';

const DeckNarration = (() => {
  const errText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));
  const log = (...a) => console.warn('[quorvine]', ...a);
  const PROGRESS_DONE = 'Every slide has a cue. The deck follows the audio.';

  const MODAL = `
<div class="modal-dialog narration-dialog" role="dialog" aria-modal="true" aria-labelledby="narration-title">
  <div class="modal-header">
    <h2 id="narration-title">Time the slides</h2>
    <button type="button" id="cue-close" class="modal-close" aria-label="Close">\u00d7</button>
  </div>
  <div class="modal-body">
    <div class="cue-transport">
      <button type="button" id="cue-play">Play</button>
      <input type="range" id="cue-scrub" min="0" max="1000" value="0" aria-label="Position in the track">
      <span id="cue-position">0:00</span> / <span id="cue-length">--:--</span>
    </div>
    <p id="cue-progress" class="cue-progress"></p>
    <div id="cue-list" class="cue-list"></div>
  </div>
  <div class="modal-footer">
    <button type="button" id="cue-clear-all">Clear all cues</button>
    <button type="button" id="cue-mark" class="primary">Mark slide 1</button>
    <button type="button" id="cue-done">Done</button>
  </div>
</div>`;

  // ctx: {invoke, toast(message, kind), confirmDialog(message, {title, ok}), currentIndex(), totalSlides()}
  let ctx = null;
  const rec = { recorder: null, chunks: [], stream: null, format: null, done: null };
  const timing = { audio: null, url: null, copy: null, next: 0, modal: null };
  let track = null;

  const $ = (id) => document.getElementById(id);
  const say = (message, kind) => {
    if (ctx && typeof ctx.toast === 'function') ctx.toast(message, kind || 'info');
  };
  const invoke = (cmd, args) => ctx.invoke(cmd, args);
  const recording = () => rec.recorder !== null;

  function show(id, on) {
    const b = $(id);
    if (b) b.hidden = !on;
  }

  // ---- the note and the buttons ----

  async function hasOwnTimings() {
    try {
      const s = await invoke('get_show_setup');
      const own = Array.isArray(s.advances) && s.advances.some((a) => a != null);
      return own || (s.advance === 'timed' && s.default_seconds != null);
    } catch (_) {
      return false;
    }
  }

  function drawButtons() {
    const has = !!(track && track.file);
    show('narration-import', !has && !recording());
    show('narration-record', !has && !recording());
    show('narration-stop', recording());
    show('narration-time', has && !recording());
    show('narration-remove', has && !recording());
    show('btn-file-export-audio', has);
  }

  async function refresh() {
    if (!ctx) return;
    try {
      track = await invoke('get_narration');
    } catch (_) {
      track = null;
    }
    drawButtons();
    const note = $('narration-note');
    if (!note) return;
    if (recording()) {
      note.textContent = 'Recording. Stop when you are done.';
      return;
    }
    if (!track || !track.file) {
      note.textContent = '';
      return;
    }
    const hasAdvance = await hasOwnTimings();
    const length = typeof track.duration_seconds === 'number' ? Narration.clock(track.duration_seconds) + '. ' : '';
    note.textContent = length + Narration.describe({ ...track, hasAdvance });
  }

  // ---- measuring ----

  // The back end never decodes audio: the page measures, and only a finite length above 0 counts.
  function durationOf(blob) {
    return new Promise((resolve) => {
      const url = URL.createObjectURL(blob);
      const audio = new Audio();
      const done = (v) => {
        audio.removeAttribute('src');
        URL.revokeObjectURL(url);
        resolve(v);
      };
      audio.preload = 'metadata';
      audio.addEventListener('loadedmetadata', () => done(Number.isFinite(audio.duration) && audio.duration > 0 ? audio.duration : null));
      audio.addEventListener('error', () => done(null));
      audio.src = url;
    });
  }

  const asBytes = (v) => (v instanceof Uint8Array ? v : new Uint8Array(v || []));
  const MIME = Object.freeze({
    webm: 'audio/webm', ogg: 'audio/ogg', opus: 'audio/ogg', wav: 'audio/wav', mp3: 'audio/mpeg', m4a: 'audio/mp4', aac: 'audio/aac',
  });
  const typeOf = (file) => MIME[String(file).split('.').pop().toLowerCase()] || 'audio/mpeg';

  // ---- adding, recording and removing ----

  async function addAudio() {
    try {
      const name = await invoke('import_asset', { kind: 'audio' });
      if (!name) return;
      // The deck has a track even when measuring fails.
      await invoke('set_narration', { file: name, durationSeconds: null });
      try {
        const bytes = asBytes(await invoke('read_narration_bytes'));
        const seconds = await durationOf(new Blob([bytes], { type: typeOf(name) }));
        if (seconds !== null) await invoke('set_narration', { file: name, durationSeconds: seconds });
      } catch (e) {
        log("could not read the track's length:", e);
      }
      say('Audio added. Time the slides to let it drive the deck.', 'success');
    } catch (e) {
      say(errText(e), 'error');
    }
    await refresh();
  }

  async function record() {
    if (recording()) return;
    const format = Narration.recordingFormat(typeof MediaRecorder === 'undefined' ? null : MediaRecorder);
    if (!format) {
      say('This system cannot record audio in a format decks can play.', 'error');
      return;
    }
    let stream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: false });
    } catch (_) {
      say('Vine needs permission to use the microphone.', 'error');
      return;
    }
    let recorder;
    try {
      recorder = new MediaRecorder(stream, { mimeType: format.mime });
    } catch (e) {
      for (const t of stream.getTracks()) t.stop();
      say(errText(e), 'error');
      return;
    }
    rec.recorder = recorder;
    rec.stream = stream;
    rec.format = format;
    rec.chunks = [];
    let finished;
    rec.done = new Promise((resolve) => {
      finished = resolve;
    });
    recorder.addEventListener('dataavailable', (e) => {
      if (e.data && e.data.size > 0) rec.chunks.push(e.data);
    });
    // By any route (the button, the deck being left, the engine ending it): saved into this deck.
    recorder.addEventListener('stop', () => {
      saveRecording().then(finished, finished);
    });
    recorder.start();
    await refresh();
    say('Recording.');
  }

  async function saveRecording() {
    const { stream, format } = rec;
    const blob = new Blob(rec.chunks, { type: format.mime });
    // The microphone indicator goes out even when saving fails.
    if (stream) for (const t of stream.getTracks()) t.stop();
    rec.recorder = null;
    rec.stream = null;
    rec.chunks = [];
    try {
      const bytes = new Uint8Array(await blob.arrayBuffer());
      const name = await invoke('save_recording', { bytes, ext: format.ext });
      const seconds = await durationOf(blob);
      await invoke('set_narration', { file: name, durationSeconds: seconds });
      say('Recording saved. Time the slides to let it drive the deck.', 'success');
    } catch (e) {
      say(errText(e), 'error');
    }
    await refresh();
  }

  function stopRecording() {
    if (!recording()) return Promise.resolve();
    const done = rec.done;
    try {
      if (rec.recorder.state !== 'inactive') rec.recorder.stop();
    } catch (e) {
      say(errText(e), 'error');
    }
    return done;
  }

  async function removeAudio() {
    let cued = 0;
    try {
      const n = await invoke('get_narration');
      cued = (n.cues || []).filter((c) => c !== null && c !== undefined).length;
    } catch (_) {
      cued = 0;
    }
    const yes = cued > 0
      ? await ctx.confirmDialog('The cues are positions in this recording and cannot be reused with another.',
        { title: 'Remove the audio and ' + cued + (cued === 1 ? ' cue?' : ' cues?'), ok: 'Remove' })
      : await ctx.confirmDialog('', { title: 'Remove the audio from this deck?', ok: 'Remove' });
    if (!yes) return;
    try {
      await invoke('clear_narration');
      say('Audio removed.', 'success');
    } catch (e) {
      say(errText(e), 'error');
    }
    await refresh();
  }

  // After the Hidden switch changed the open slide.
  async function hiddenChanged(index, hidden) {
    if (!ctx || !track || !track.file) return;
    await refresh();
    const cue = track && Array.isArray(track.cues) ? track.cues[index] : null;
    if (typeof cue !== 'number') return;
    say(hidden
      ? 'Hidden. Its narration from ' + Narration.clock(cue) + ' is skipped; use Time Slides to retime the track.'
      : 'Showing again. Its narration from ' + Narration.clock(cue) + ' plays with it.');
  }

  // ---- the timing editor ----

  function modal() {
    if (timing.modal) return timing.modal;
    const m = $('narration-modal');
    if (!m) return null;
    m.innerHTML = MODAL;
    m.classList.add('hidden');
    m.hidden = true;
    const el = (id) => m.querySelector('#' + id);
    el('cue-close').addEventListener('click', closeTiming);
    el('cue-done').addEventListener('click', closeTiming);
    el('cue-play').addEventListener('click', togglePlay);
    el('cue-mark').addEventListener('click', mark);
    el('cue-clear-all').addEventListener('click', clearAll);
    el('cue-scrub').addEventListener('input', () => {
      const a = timing.audio;
      if (a && Number.isFinite(a.duration)) a.currentTime = (Number(el('cue-scrub').value) / 1000) * a.duration;
    });
    m.addEventListener('keydown', onTimingKey, true);
    timing.modal = m;
    return m;
  }

  const open = () => timing.modal && !timing.modal.hidden;
  const el = (id) => timing.modal.querySelector('#' + id);
  const length = () => (timing.audio && Number.isFinite(timing.audio.duration) ? timing.audio.duration : timing.copy && timing.copy.duration);

  function onTimingKey(e) {
    if (!open()) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      closeTiming();
      return;
    }
    const t = e.target;
    const typing = t && (t.tagName === 'INPUT' && t.type !== 'range' || t.tagName === 'TEXTAREA' || t.isContentEditable);
    if (e.key === ' ' && !typing) {
      e.preventDefault();
      e.stopPropagation();
      mark();
    }
  }

  async function openTiming() {
    if (!modal()) return;
    let n;
    try {
      n = await invoke('get_narration');
    } catch (e) {
      say(errText(e), 'error');
      return;
    }
    if (!n || !n.file) {
      say('Add audio before timing the slides.', 'error');
      return;
    }
    const total = Array.isArray(n.cues) ? n.cues.length : 0;
    const titles = [];
    for (let i = 0; i < total; i += 1) {
      try {
        const info = await invoke('get_slide_info', { index: i });
        titles.push(info && typeof info.title === 'string' ? info.title : 'Slide ' + (i + 1));
      } catch (_) {
        titles.push('Slide ' + (i + 1));
      }
    }
    const copy = {
      cues: n.cues.slice(), ends: (n.ends || []).slice(), hidden: (n.hidden || []).slice(), titles,
      duration: typeof n.duration_seconds === 'number' ? n.duration_seconds : null,
    };
    let bytes;
    try {
      bytes = asBytes(await invoke('read_narration_bytes'));
    } catch (e) {
      say('The audio could not be read: ' + errText(e), 'error');
      return;
    }
    timing.copy = copy;
    timing.next = Narration.firstToMark(copy.cues, copy.hidden);
    timing.url = URL.createObjectURL(new Blob([bytes], { type: typeOf(n.file) }));
    const audio = new Audio();
    audio.preload = 'auto';
    audio.src = timing.url;
    audio.addEventListener('timeupdate', drawTransport);
    audio.addEventListener('loadedmetadata', () => {
      drawTransport();
      drawList();
    });
    audio.addEventListener('ended', () => {
      el('cue-play').textContent = 'Play';
    });
    timing.audio = audio;
    drawList();
    drawTransport();
    timing.modal.classList.remove('hidden');
    timing.modal.hidden = false;
    el('cue-mark').focus();
  }

  function closeTiming() {
    if (timing.audio) {
      timing.audio.pause();
      timing.audio.removeAttribute('src');
    }
    // The object address holds a copy of the whole track.
    if (timing.url) URL.revokeObjectURL(timing.url);
    timing.audio = null;
    timing.url = null;
    timing.copy = null;
    if (!timing.modal) return;
    timing.modal.classList.add('hidden');
    timing.modal.hidden = true;
    el('cue-play').textContent = 'Play';
  }

  function togglePlay() {
    const a = timing.audio;
    if (!a) return;
    if (a.paused) {
      const p = a.play();
      if (p && typeof p.catch === 'function') p.catch((e) => say(errText(e), 'error'));
      el('cue-play').textContent = 'Pause';
    } else {
      a.pause();
      el('cue-play').textContent = 'Play';
    }
  }

  function drawTransport() {
    if (!timing.modal || !timing.audio) return;
    const a = timing.audio;
    const d = length();
    el('cue-position').textContent = Narration.clock(a.currentTime);
    el('cue-length').textContent = typeof d === 'number' && Number.isFinite(d) ? Narration.clock(d) : '--:--';
    if (Number.isFinite(a.duration) && a.duration > 0) el('cue-scrub').value = String(Math.round((a.currentTime / a.duration) * 1000));
  }

  function node(tag, className, text) {
    const n = document.createElement(tag);
    if (className) n.className = className;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function drawList() {
    const c = timing.copy;
    if (!c) return;
    const list = el('cue-list');
    list.textContent = '';
    const d = length();
    c.cues.forEach((cue, i) => {
      const hidden = c.hidden[i] === true;
      const hasCue = typeof cue === 'number';
      const row = node('div', 'cue-row' + (i === timing.next ? ' cue-next' : '') + (hidden ? ' cue-hidden' : ''));
      row.dataset.index = String(i);
      row.append(node('span', 'cue-number', String(i + 1)), node('span', 'cue-title', c.titles[i]));
      const box = node('input', 'cue-at');
      box.type = 'text';
      box.value = hasCue ? Narration.clock(cue) : '';
      box.placeholder = hidden ? 'skipped' : 'not set';
      box.title = 'When this slide comes up, as m:ss';
      box.addEventListener('change', () => typedCue(i, box));
      const end = node('input', 'cue-end');
      end.type = 'text';
      const own = c.ends[i];
      end.value = typeof own === 'number' ? Narration.clock(own) : '';
      const derived = Narration.segmentEnd(c.cues, i, d);
      end.placeholder = derived === null ? 'end' : Narration.clock(derived);
      end.title = "Where this slide's audio stops. Leave empty to run to the next cue.";
      end.disabled = !hasCue;
      end.addEventListener('change', () => typedEnd(i, end));
      const play = node('button', 'cue-play-from', '\u25b6');
      play.type = 'button';
      play.title = "Play from this slide's cue";
      play.disabled = !hasCue;
      play.addEventListener('click', () => playFrom(i));
      const clear = node('button', 'cue-clear', '\u00d7');
      clear.type = 'button';
      clear.title = 'Clear this cue';
      clear.addEventListener('click', () => writeCue(i, null));
      row.append(box, end, play, clear);
      list.appendChild(row);
    });
    const shown = c.cues.filter((_, i) => c.hidden[i] !== true);
    const cued = shown.filter((v) => typeof v === 'number').length;
    el('cue-progress').textContent = cued < shown.length
      ? cued + ' of ' + shown.length + ' timed. The deck follows the audio once every slide has a cue.'
      : PROGRESS_DONE;
    const markBtn = el('cue-mark');
    markBtn.textContent = 'Mark slide ' + (Math.min(timing.next, c.cues.length - 1) + 1);
    markBtn.disabled = timing.next >= c.cues.length;
  }

  function playFrom(i) {
    const a = timing.audio;
    const cue = timing.copy && timing.copy.cues[i];
    if (!a || typeof cue !== 'number') return;
    a.currentTime = cue;
    if (a.paused) togglePlay();
  }

  async function writeCue(i, seconds) {
    const c = timing.copy;
    try {
      await invoke('set_slide_cue', { index: i, seconds });
      // The back end refuses an end without a cue, so a cleared cue takes its end with it.
      if (seconds === null && typeof c.ends[i] === 'number') {
        await invoke('set_slide_cue_end', { index: i, seconds: null });
        c.ends[i] = null;
      }
      c.cues[i] = seconds;
      return true;
    } catch (e) {
      say(errText(e), 'error');
      return false;
    } finally {
      drawList();
      refresh();
    }
  }

  async function writeEnd(i, seconds) {
    try {
      await invoke('set_slide_cue_end', { index: i, seconds });
      timing.copy.ends[i] = seconds;
    } catch (e) {
      say(errText(e), 'error');
    }
    drawList();
    refresh();
  }

  function typedCue(i, box) {
    if (box.value.trim() === '') return writeCue(i, null);
    const s = Narration.readClock(box.value);
    if (s === null) {
      say('A cue is a time like 1:45.', 'error');
      drawList();
      return undefined;
    }
    return writeCue(i, s);
  }

  function typedEnd(i, box) {
    if (box.value.trim() === '') return writeEnd(i, null);
    const s = Narration.readClock(box.value);
    if (s === null) {
      say('An end is a time like 1:45.', 'error');
      drawList();
      return undefined;
    }
    return writeEnd(i, s);
  }

  async function mark() {
    const c = timing.copy;
    if (!c || !timing.audio || timing.next >= c.cues.length) return;
    const i = timing.next;
    // A hidden slide's cue would never be reached: marking steps over them.
    timing.next = Narration.nextToMark(i, c.hidden, c.cues.length);
    if (!(await writeCue(i, timing.audio.currentTime))) timing.next = i;
    drawList();
  }

  async function clearAll() {
    const c = timing.copy;
    if (!c) return;
    const yes = await ctx.confirmDialog('The audio stays; only the timings go.', { title: 'Clear every cue?', ok: 'Clear' });
    if (!yes) return;
    for (let i = 0; i < c.cues.length; i += 1) if (typeof c.cues[i] === 'number') await writeCue(i, null);
    timing.next = 0;
    drawList();
  }

  // ---- start-up ----

  function init(context) {
    ctx = context;
    const on = (id, fn) => {
      if (typeof Ribbon !== 'undefined' && typeof Ribbon.handle === 'function') Ribbon.handle(id, fn);
      else if ($(id)) $(id).addEventListener('click', fn);
    };
    on('narration-import', addAudio);
    on('narration-record', record);
    on('narration-stop', stopRecording);
    on('narration-remove', removeAudio);
    drawButtons();
    refresh();
  }

  function initTimingEditor(context) {
    ctx = ctx || context;
    if (typeof Ribbon !== 'undefined' && typeof Ribbon.handle === 'function') Ribbon.handle('narration-time', openTiming);
    else if ($('narration-time')) $('narration-time').addEventListener('click', openTiming);
  }

  return Object.freeze({
    init, initTimingEditor, refresh, hiddenChanged, stopRecording, openTiming, closeTiming, durationOf,
    get recording() {
      return recording();
    },
  });
})();
