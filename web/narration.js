// Narration: the rules of a deck's audio track, shared by the show, the timing editor and the editor's
// note so that none of them holds an opinion of its own. When every shown slide has a cue the track is the
// show's clock: each slide owns the stretch from its cue to the next cue in time, and a hidden slide keeps
// its cue, so it still marks where its section ends. Pure.
'use strict';

const Narration = (() => {
  // Below the interval of the audio element's time updates: a seek closer than this is no seek.
  const TRACK_SEEK_EPSILON = 0.05;
  // In order of preference; the first the system's recorder takes is used.
  const RECORDING_FORMATS = Object.freeze([
    Object.freeze({ mime: 'audio/webm;codecs=opus', ext: 'webm' }),
    Object.freeze({ mime: 'audio/webm', ext: 'webm' }),
    Object.freeze({ mime: 'audio/mp4;codecs=mp4a.40.2', ext: 'm4a' }),
    Object.freeze({ mime: 'audio/mp4', ext: 'm4a' }),
    Object.freeze({ mime: 'audio/ogg;codecs=opus', ext: 'ogg' }),
  ]);

  const list = (v) => (Array.isArray(v) ? v : []);
  const isCue = (v) => typeof v === 'number' && Number.isFinite(v) && v >= 0;
  const isHidden = (hidden, i) => Array.isArray(hidden) && hidden[i] === true;

  // Where to seek for a slide, or null: a slide without a cue leaves the track playing.
  function seekFor(cues, index) {
    const c = list(cues)[index];
    return isCue(c) ? c : null;
  }

  function slideAt(cues, seconds, hidden) {
    const cs = list(cues);
    if (cs.length === 0 || typeof seconds !== 'number' || !Number.isFinite(seconds)) return 0;
    let best = -1;
    for (let i = 0; i < cs.length; i += 1) {
      if (isHidden(hidden, i) || !Number.isFinite(cs[i]) || cs[i] > seconds) continue;
      // Of several with the same cue, the first: the one playback reaches first.
      if (best < 0 || cs[i] > cs[best]) best = i;
    }
    if (best >= 0) return best;
    if (Array.isArray(hidden)) {
      const shown = cs.findIndex((_, i) => !isHidden(hidden, i));
      if (shown >= 0) return shown;
    }
    return 0;
  }

  function segmentEnd(cues, index, trackSeconds, ends) {
    const cue = seekFor(cues, index);
    if (cue === null) return null;
    // The next cue in time, not the cue of the next slide; an equal cue does not end the section.
    let end = null;
    for (const c of list(cues)) if (Number.isFinite(c) && c > cue && (end === null || c < end)) end = c;
    if (end === null && typeof trackSeconds === 'number' && Number.isFinite(trackSeconds) && trackSeconds > cue) end = trackSeconds;
    const own = list(ends)[index];
    if (typeof own === 'number' && Number.isFinite(own) && own > cue) return end === null ? own : Math.min(own, end);
    return end;
  }

  function nextPlayed(cues, hidden, index) {
    const cs = list(cues);
    for (let i = index + 1; i < cs.length; i += 1) if (!isHidden(hidden, i) && isCue(cs[i])) return i;
    return -1;
  }

  function skippedSections(cues, hidden) {
    if (!Array.isArray(hidden)) return [];
    return list(cues).map((c, i) => (isHidden(hidden, i) && isCue(c) ? i : -1)).filter((i) => i >= 0);
  }

  function untimedSlides(cues, hidden) {
    return list(cues).map((c, i) => (!isHidden(hidden, i) && !Number.isFinite(c) ? i : -1)).filter((i) => i >= 0);
  }

  function isTimed(state) {
    const s = state || {};
    if (!s.file) return false;
    const cues = list(s.cues);
    if (!cues.some((_, i) => !isHidden(s.hidden, i))) return false;
    return untimedSlides(cues, s.hidden).length === 0;
  }

  function describe(state) {
    const s = state || {};
    if (!s.file) return '';
    if (isTimed(s)) {
      const skipped = skippedSections(s.cues, s.hidden).length;
      if (skipped === 0) return 'The slides follow the audio.';
      return 'The slides follow the audio. '
        + (skipped === 1 ? '1 hidden slide has its narration skipped.' : skipped + ' hidden slides have their narration skipped.');
    }
    if (s.hasAdvance) {
      return 'The slides are on their own timings and are not following the audio. Time the deck to let the audio drive it.';
    }
    const missing = untimedSlides(s.cues, s.hidden).length;
    if (missing > 0) {
      return 'The audio plays and the slides stay until you move them. '
        + missing + (missing === 1 ? ' slide has no cue.' : ' slides have no cue.');
    }
    return 'The audio plays and the slides stay until you move them.';
  }

  const two = (n) => String(n).padStart(2, '0');

  function clock(seconds) {
    const whole = typeof seconds === 'number' && seconds > 0 && Number.isFinite(seconds) ? Math.round(seconds) : 0;
    const h = Math.floor(whole / 3600);
    const m = Math.floor((whole % 3600) / 60);
    const s = whole % 60;
    return h > 0 ? h + ':' + two(m) + ':' + two(s) : m + ':' + two(s);
  }

  // What a person types in a cue box: "90", "1:30" and "0:01:30" all give 90. Each part folds in times
  // 60 with no 0-59 limit (1:75 is 135), so a typed total is never refused for being written oddly.
  function readClock(text) {
    if (typeof text !== 'string') return null;
    const t = text.trim();
    if (t === '') return null;
    let total = 0;
    for (const part of t.split(':')) {
      if (!/^(\d+(\.\d*)?|\.\d+)$/.test(part)) return null;
      total = total * 60 + Number(part);
    }
    return Number.isFinite(total) ? total : null;
  }

  function recordingFormat(Recorder) {
    if (!Recorder || typeof Recorder.isTypeSupported !== 'function') return null;
    for (const f of RECORDING_FORMATS) {
      try {
        if (Recorder.isTypeSupported(f.mime)) return f;
      } catch (_) {
        return null;
      }
    }
    return null;
  }

  // The first slide the timing editor marks: the first shown slide still without a cue, else the first
  // shown slide (a hidden one would never be reached, so a cue on it is of no use).
  function firstToMark(cues, hidden) {
    const untimed = untimedSlides(cues, hidden);
    if (untimed.length) return untimed[0];
    const shown = list(cues).findIndex((_, i) => !isHidden(hidden, i));
    return shown >= 0 ? shown : 0;
  }

  // After a mark: the next slide, stepping over hidden ones; the slide count once past the last.
  function nextToMark(index, hidden, total) {
    let i = index + 1;
    while (i < total && isHidden(hidden, i)) i += 1;
    return Math.min(i, total);
  }

  // What the show does on a time update of a track that drives it: {action: 'none'}, {action: 'pause'}, or
  // {action: 'show', index, seek} (seek: where to move the track first, or null). `current` is the slide
  // on screen; `duration` the track's own length.
  function follow(n, current, position, duration) {
    const cues = list(n && n.cues);
    const hidden = n && n.hidden;
    const end = segmentEnd(cues, current, duration, n && n.ends);
    if (end !== null && position >= end) {
      const next = nextPlayed(cues, hidden, current);
      // What is left belongs to slides this show does not present.
      if (next < 0) return { action: 'pause' };
      const cue = cues[next];
      // Time updates come up to a quarter of a second apart, so a track playing straight on is usually a
      // little past the next cue by now: inside the next slide's own stretch the sound plays on unbroken.
      // Only a jump over a hidden slide's stretch, or out of a section that ended early, seeks.
      const nextEnd = segmentEnd(cues, next, duration, n && n.ends);
      const inside = position > cue - TRACK_SEEK_EPSILON && (nextEnd === null || position < nextEnd);
      return { action: 'show', index: next, seek: inside ? null : cue };
    }
    // A hidden slide reached by its link stays up through its own section; its end moves the show on.
    if (isHidden(hidden, current) && seekFor(cues, current) !== null && position >= cues[current]) {
      return { action: 'none' };
    }
    const wanted = slideAt(cues, position, hidden);
    if (wanted !== current && wanted >= 0 && wanted < cues.length) return { action: 'show', index: wanted, seek: null };
    return { action: 'none' };
  }

  return Object.freeze({
    TRACK_SEEK_EPSILON, RECORDING_FORMATS, seekFor, slideAt, segmentEnd, nextPlayed, skippedSections, untimedSlides,
    isTimed, describe, clock, readClock, recordingFormat, firstToMark, nextToMark, follow,
  });
})();
