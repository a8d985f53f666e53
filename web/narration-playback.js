// NarrationPlayback: the deck's audio track in a local show. It loads the track when the show starts,
// offers it (or starts it when the deck says autoplay), moves the slides by the track while every shown
// slide has a cue, seeks the track when a person moves by hand, and lets go of the audio when the show
// ends. The room display of presenter view and a joined talk play nothing.
// Needs Narration and Viewer (through Viewer.setNarration); reaches the back end through DeckIO.
'use strict';

const NarrationPlayback = (() => {
  const MIME = Object.freeze({
    webm: 'audio/webm', ogg: 'audio/ogg', opus: 'audio/ogg', wav: 'audio/wav', mp3: 'audio/mpeg', m4a: 'audio/mp4', aac: 'audio/aac',
  });

  const $ = (id) => document.getElementById(id);
  const log = (...a) => console.warn('[quorvine]', ...a);
  const invoke = (cmd, args) => DeckIO.invoke(cmd, args);

  const state = {
    audio: null,
    url: null,
    // Whether `url` is the shell's stream of the track (released there) rather than an object address.
    streamed: false,
    // {cues, hidden, ends, timed, autoplay}: the hidden flags are the narration's own, never the show setup's.
    record: null,
    // The show setup read with the track, for the prompt's sentence.
    setup: null,
    seeking: false,
    declined: false,
    // Counts loads, so that a load overtaken by a stop or another load lets go of what it read.
    run: 0,
  };

  const typeOf = (file) => MIME[String(file).split('.').pop().toLowerCase()] || 'audio/mpeg';

  function drives() {
    return !!(state.audio && state.record && state.record.timed && !state.declined);
  }

  function prompt() {
    const box = $('narration-prompt');
    return box ? { box, text: box.querySelector('span'), play: $('narration-play'), skip: $('narration-skip') } : null;
  }

  function hidePrompt() {
    const p = prompt();
    if (p) p.box.hidden = true;
  }

  // What the prompt says: timings that run the deck beside the audio first, then sections skipped.
  function offerSentence(record, setup) {
    const ownTimings = setup && (setup.advance === 'timed' || (Array.isArray(setup.advances) && setup.advances.some((a) => a != null)));
    if (!record.timed && ownTimings) return 'This deck has audio, and the slides are on their own timings instead of following it.';
    const skipped = Narration.skippedSections(record.cues, record.hidden).length;
    if (skipped === 1) return 'This deck has audio. One hidden slide has its narration skipped.';
    if (skipped > 1) return 'This deck has audio. ' + skipped + ' hidden slides have their narration skipped.';
    return 'This deck has audio.';
  }

  // A refusal (the engine wants a person's press first) leaves the choice to the person: the prompt is
  // offered again.
  function play() {
    const audio = state.audio;
    if (!audio) return;
    hidePrompt();
    state.declined = false;
    const refused = (e) => {
      log('narration refused to play:', e);
      if (state.audio === audio) offer();
    };
    try {
      const started = audio.play();
      if (started && typeof started.catch === 'function') started.catch(refused);
    } catch (e) {
      refused(e);
    }
  }

  function offer() {
    const p = prompt();
    if (!p || !state.record) return;
    if (p.text) p.text.textContent = offerSentence(state.record, state.setup);
    p.box.hidden = false;
  }

  function decline() {
    hidePrompt();
    // A timed deck now sits at the track's start and behaves as a manual one.
    state.declined = true;
  }

  function seekTrack(at) {
    const audio = state.audio;
    if (at === null || at === undefined || !audio) return;
    // Assigning the position the element already holds still tears the audio on several engines.
    if (Math.abs(audio.currentTime - at) < Narration.TRACK_SEEK_EPSILON) return;
    state.seeking = true;
    try {
      audio.currentTime = at;
    } catch (_) {
      // before the track's metadata has loaded there is nothing to seek in
    }
    // After the seek's own time update has passed.
    setTimeout(() => {
      state.seeking = false;
    }, 0);
  }

  function onTimeUpdate() {
    if (!drives() || state.seeking) return;
    const audio = state.audio;
    const step = Narration.follow(state.record, Viewer.currentIndex, audio.currentTime, audio.duration);
    if (step.action === 'pause') {
      audio.pause();
    } else if (step.action === 'show') {
      // A show still settling its last move refuses this one: the track then stays where it is (seeking it
      // anyway would pull it back to the cue on every update until the show takes the move), and the next
      // time update asks again.
      if (Viewer.takesMoves === false) return;
      seekTrack(step.seek);
      Viewer.showSlide(step.index, { auto: true, fromTrack: true });
    }
  }

  function stop() {
    state.run += 1;
    const audio = state.audio;
    if (audio) {
      audio.pause();
      audio.removeEventListener('timeupdate', onTimeUpdate);
      audio.removeEventListener('ended', hidePrompt);
      audio.removeAttribute('src');
      try {
        audio.load();
      } catch (_) {
        // an element being dropped need not reload
      }
    }
    // The object address, or the shell's stream, holds the whole track.
    if (state.url && state.streamed) releaseStream(state.url);
    else if (state.url) URL.revokeObjectURL(state.url);
    state.audio = null;
    state.url = null;
    state.streamed = false;
    state.record = null;
    state.setup = null;
    state.seeking = false;
    state.declined = false;
    hidePrompt();
  }

  // In the program the shell serves the track to the player, which streams it and starts at once; a Blob
  // would be read whole, and taken in whole by the player, before the first sound.
  const media = () => (typeof window !== 'undefined' && window.QuorShell && window.QuorShell.media) || null;

  function releaseStream(url) {
    const m = media();
    if (m) m.release(url).catch(() => {});
  }

  // The track's address: the shell's stream where there is one, else an object address of its bytes.
  async function trackAddress(file) {
    const m = media();
    if (m) {
      try {
        return { url: await m.stream('read_narration_bytes', typeOf(file)), streamed: true };
      } catch (e) {
        log('the narration track could not be streamed, reading it whole:', e);
      }
    }
    const bytes = await invoke('read_narration_bytes');
    return { url: URL.createObjectURL(new Blob([bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)], { type: typeOf(file) })), streamed: false };
  }

  async function load(context) {
    stop();
    const c = context || {};
    if (c.presenterView) return;
    const run = state.run;
    let n;
    let setup = null;
    try {
      n = await invoke('get_narration');
    } catch (_) {
      return;
    }
    if (run !== state.run || !n || typeof n.file !== 'string' || n.file === '') return;
    let track;
    try {
      track = await trackAddress(n.file);
      setup = await invoke('get_show_setup').catch(() => null);
    } catch (e) {
      log('the narration track could not be read:', e);
      return;
    }
    if (run !== state.run || !Viewer.on) {
      if (track.streamed) releaseStream(track.url);
      else URL.revokeObjectURL(track.url);
      return;
    }
    state.record = {
      cues: Array.isArray(n.cues) ? n.cues : [], hidden: Array.isArray(n.hidden) ? n.hidden : [],
      ends: Array.isArray(n.ends) ? n.ends : [], timed: n.timed === true, autoplay: n.autoplay === true,
    };
    state.url = track.url;
    state.streamed = track.streamed;
    const audio = new Audio();
    audio.preload = 'auto';
    audio.src = state.url;
    audio.addEventListener('timeupdate', onTimeUpdate);
    // The last slide stays up: nothing advances past the end and nothing loops.
    audio.addEventListener('ended', hidePrompt);
    state.audio = audio;
    // A show started from a later slide starts its audio at that slide's cue.
    if (drives()) seekTrack(Narration.seekFor(state.record.cues, Viewer.currentIndex));
    state.setup = setup;
    if (state.record.autoplay) play();
    else offer();
  }

  function seek(index) {
    if (!drives()) return;
    seekTrack(Narration.seekFor(state.record.cues, index));
  }

  function wire() {
    const p = prompt();
    if (!p) return;
    if (p.play) p.play.addEventListener('click', play);
    if (p.skip) p.skip.addEventListener('click', decline);
  }

  if (typeof Viewer !== 'undefined' && typeof Viewer.setNarration === 'function') {
    Viewer.setNarration({ load, seek, stop, drives });
    // With the editor's loader, once the page's scripts are in (the editor's start-up has run by then).
    if (typeof EditorLoader !== 'undefined') EditorLoader.whenLoaded(wire);
    else if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', wire);
    else wire();
  }

  return Object.freeze({
    offerSentence,
    get audio() {
      return state.audio;
    },
    get drives() {
      return drives();
    },
  });
})();
