// Narration: which slide a moment of the track shows, where sections end, what the show does on a time
// update, the note's sentence, the clock and its reader, and the recording format.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const N = loadScripts(['narration.js']).get('Narration');
const plain = (v) => (v === null || v === undefined ? v : JSON.parse(JSON.stringify(v)));

test('slideAt: the latest cue at or before the moment, hidden slides passed over', () => {
  const rows = [
    [[0, 10, 20], 15, undefined, 1],
    [[0, 10, 20], 15, [false, true, false], 0],
    // Silence before the first cue shows the first shown slide.
    [[5, 10], 2, undefined, 0],
    [[5, 10], 2, [true, false], 1],
    [[10, 10, 30], 12, undefined, 0],
    [[20, 0, 10], 12, undefined, 2],
    [[0, null, 5], 6, undefined, 2],
    [[0, 10], NaN, undefined, 0],
    [[], 3, undefined, 0],
    [null, 3, undefined, 0],
  ];
  for (const [cues, at, hidden, want] of rows) assert.strictEqual(N.slideAt(cues, at, hidden), want, JSON.stringify([cues, at, hidden]));
});

test('segmentEnd: the next cue in time, capped by the slide\'s own end', () => {
  const rows = [
    [[10, 30, 20], 0, 60, undefined, 20],
    [[10, 30, 20], 0, 60, [15, null, null], 15],
    [[10, 30, 20], 0, 60, [25, null, null], 20],
    [[10, 30, 20], 1, 60, undefined, 60],
    [[10, 30, 20], 1, NaN, undefined, null],
    [[10, 30, 20], 1, 20, undefined, null],
    [[10, 30], 1, undefined, [null, 40], 40],
    // An end not after the cue is no end; an equal cue does not end the section.
    [[10, 10, 20], 0, 60, [5, null, null], 20],
    [[null, 10], 0, 60, undefined, null],
  ];
  for (const [cues, i, track, ends, want] of rows) assert.strictEqual(N.segmentEnd(cues, i, track, ends), want, JSON.stringify([cues, i, track, ends]));
});

test('nextPlayed, skippedSections and untimedSlides', () => {
  assert.strictEqual(N.nextPlayed([0, 5, 9, 12], [false, false, true, false], 1), 3);
  assert.strictEqual(N.nextPlayed([0, 5, 9], [false, false, true], 1), -1);
  assert.strictEqual(N.nextPlayed([0, null, 9], undefined, 0), 2);
  assert.deepStrictEqual(plain(N.skippedSections([0, 5, null, 7], [false, true, true, true])), [1, 3]);
  assert.deepStrictEqual(plain(N.skippedSections([0, 5], undefined)), []);
  assert.deepStrictEqual(plain(N.untimedSlides([0, null, null, 4], [false, true, false, false])), [2]);
});

test('follow: moving the show by the track', () => {
  const timed = { cues: [0, 10, 20, 30], hidden: [false, false, true, false], ends: [null, null, null, null] };
  const rows = [
    ['within a section', timed, 0, 4, 40, { action: 'none' }],
    ['past slide 1 the hidden section is jumped over', timed, 1, 20.1, 40, { action: 'show', index: 3, seek: 30 }],
    ['straight through, the next cue is where the last ended', { cues: [0, 10], hidden: [false, false] }, 0, 10.01, 40,
      { action: 'show', index: 1, seek: null }],
    // A time update a quarter of a second after the cue: seeking back would break the sound.
    ['straight through, an update well past the cue plays on', { cues: [0, 10], hidden: [false, false] }, 0, 10.25, 40,
      { action: 'show', index: 1, seek: null }],
    ['past the next slide\'s own stretch too, the track goes to its cue', { cues: [0, 10, 20] }, 0, 25, 40,
      { action: 'show', index: 1, seek: 10 }],
    ['scrubbed back', timed, 3, 5, 40, { action: 'show', index: 0, seek: null }],
    ['only hidden slides after', { cues: [0, 10, 20], hidden: [false, false, true] }, 1, 20, 40, { action: 'pause' }],
    ['an own end ends the section early', { cues: [0, 10], hidden: [false, false], ends: [4, null] }, 0, 4, 40,
      { action: 'show', index: 1, seek: 10 }],
    // Reached by its link, a hidden slide stays up through its own section, then the show moves on.
    ['a hidden slide by its link, inside its section', timed, 2, 25, 40, { action: 'none' }],
    ['a hidden slide by its link, at its end', timed, 2, 30, 40, { action: 'show', index: 3, seek: null }],
    ['a hidden slide by its link, scrubbed before it', timed, 2, 3, 40, { action: 'show', index: 0, seek: null }],
  ];
  for (const [name, n, current, at, duration, want] of rows) assert.deepStrictEqual(plain(N.follow(n, current, at, duration)), want, name);
});

test('isTimed and describe', () => {
  const rows = [
    [{ file: null, cues: [0] }, false, ''],
    [{ file: 'a.webm', cues: [0, 5] }, true, 'The slides follow the audio.'],
    [{ file: 'a.webm', cues: [0, 5], hidden: [false, true] }, true, 'The slides follow the audio. 1 hidden slide has its narration skipped.'],
    [{ file: 'a.webm', cues: [0, 5, 6], hidden: [false, true, true] }, true,
      'The slides follow the audio. 2 hidden slides have their narration skipped.'],
    [{ file: 'a.webm', cues: [0, null], hasAdvance: true }, false,
      'The slides are on their own timings and are not following the audio. Time the deck to let the audio drive it.'],
    [{ file: 'a.webm', cues: [0, null] }, false, 'The audio plays and the slides stay until you move them. 1 slide has no cue.'],
    [{ file: 'a.webm', cues: [null, null] }, false, 'The audio plays and the slides stay until you move them. 2 slides have no cue.'],
    // Every slide hidden, or no slides: not timed, and nothing is missing a cue.
    [{ file: 'a.webm', cues: [0], hidden: [true] }, false, 'The audio plays and the slides stay until you move them.'],
    [{ file: 'a.webm', cues: [] }, false, 'The audio plays and the slides stay until you move them.'],
  ];
  for (const [s, timed, sentence] of rows) {
    assert.strictEqual(N.isTimed(s), timed, JSON.stringify(s));
    assert.strictEqual(N.describe(s), sentence, JSON.stringify(s));
  }
});

test('clock writes m:ss or h:mm:ss, and its reader folds parts by 60', () => {
  const written = [[59.6, '1:00'], [3723, '1:02:03'], [5, '0:05'], [760, '12:40'], [NaN, '0:00'], [-4, '0:00'], [null, '0:00']];
  for (const [s, text] of written) assert.strictEqual(N.clock(s), text, String(s));
  const read = [
    ['90', 90], ['1:30', 90], ['0:01:30', 90], ['1:75', 135], [' 2.5 ', 2.5], ['1:02:03', 3723], ['.5', 0.5],
    ['-5', null], ['', null], ['  ', null], ['1::2', null], ['a', null], ['1:-2', null], ['1e3', null], [null, null],
  ];
  for (const [text, seconds] of read) assert.strictEqual(N.readClock(text), seconds, JSON.stringify(text));
});

test('marking starts at the first shown slide without a cue and steps over hidden ones', () => {
  assert.strictEqual(N.firstToMark([0, null, null], [false, false, false]), 1);
  assert.strictEqual(N.firstToMark([0, 5], [false, false]), 0);
  // Every slide cued and slide 0 hidden: marking starts where the show does.
  assert.strictEqual(N.firstToMark([0, 5, 9], [true, false, false]), 1);
  assert.strictEqual(N.nextToMark(1, [false, false, true, false], 4), 3);
  assert.strictEqual(N.nextToMark(2, [false, false, false, true], 4), 4);
  assert.strictEqual(N.nextToMark(3, [false, false, false, false], 4), 4);
});

test('recordingFormat takes the first container the recorder supports', () => {
  const only = (...types) => ({ isTypeSupported: (t) => types.includes(t) });
  assert.deepStrictEqual(plain(N.recordingFormat(only('audio/webm', 'audio/ogg;codecs=opus'))), { mime: 'audio/webm', ext: 'webm' });
  assert.deepStrictEqual(plain(N.recordingFormat(only('audio/mp4'))), { mime: 'audio/mp4', ext: 'm4a' });
  assert.strictEqual(N.recordingFormat(only('audio/wav')), null);
  assert.strictEqual(N.recordingFormat(null), null);
  assert.strictEqual(N.recordingFormat({}), null);
  assert.strictEqual(N.recordingFormat({ isTypeSupported() { throw new Error('no'); } }), null);
});
