// NarrationPlayback on a stand-in viewer and audio element: what a time update does to the show and to the
// track when the show can take the move and when it is still settling the last one.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

class FakeAudio {
  constructor() {
    this.currentTime = 0;
    this.duration = 30;
    this.paused = true;
    this.seeking = false;
    this.handlers = {};
    this.seeks = [];
  }

  addEventListener(type, fn) {
    (this.handlers[type] ||= []).push(fn);
  }

  removeEventListener(type, fn) {
    this.handlers[type] = (this.handlers[type] || []).filter((f) => f !== fn);
  }

  fire(type) {
    for (const fn of this.handlers[type] || []) fn({ type, target: this });
  }

  play() {
    this.paused = false;
    return Promise.resolve();
  }

  pause() {
    this.paused = true;
  }

  removeAttribute() {}

  load() {}
}

// A page with a show on slide `current` whose every slide has a cue (0, 10, 20 on a 30 s track).
async function showWithTrack(current, hidden = [false, false, false]) {
  const audios = [];
  const viewer = {
    on: true,
    currentIndex: current,
    takesMoves: true,
    moves: [],
    impl: null,
    setNarration(impl) {
      this.impl = impl;
    },
    showSlide(index, options) {
      this.moves.push([index, options && options.fromTrack === true]);
      if (!this.takesMoves) return Promise.resolve(false);
      this.currentIndex = index;
      return Promise.resolve(true);
    },
  };
  const answers = {
    get_narration: { file: 'audio/talk.wav', cues: [0, 10, 20], hidden, ends: [null, null, null],
      timed: true, autoplay: true },
    read_narration_bytes: new Uint8Array(8),
    get_show_setup: { hidden: [], advance: 'manual' },
  };
  const ctx = loadScripts(['narration.js', 'narration-playback.js'], {
    Viewer: viewer,
    DeckIO: { invoke: (cmd) => (cmd in answers ? Promise.resolve(answers[cmd]) : Promise.reject(new Error(cmd))) },
    document: { readyState: 'complete', getElementById: () => null, addEventListener() {} },
    Audio: function Audio() {
      const a = new FakeAudio();
      audios.push(a);
      return a;
    },
    Blob: class {},
    URL: { createObjectURL: () => 'blob:track', revokeObjectURL() {} },
  });
  await viewer.impl.load({});
  assert.strictEqual(audios.length, 1, 'the track was loaded');
  return { ctx, viewer, audio: audios[0] };
}

test('a time update past a section\'s end moves the show only when it takes moves, and leaves the track alone otherwise', async () => {
  // [the show takes moves, slide 2 hidden, position of the update, moves asked for, where the track is after it]
  const rows = [
    // Straight on into the next slide's stretch: the sound plays on.
    [true, false, 10.3, [[1, true]], 10.3],
    [true, false, 10.02, [[1, true]], 10.02],
    // Over the hidden slide's stretch to slide 3's cue.
    [true, true, 10.3, [[2, true]], 20],
    // Still settling: nothing is asked for and the track plays on from where it is; the next update asks.
    [false, true, 10.3, [], 10.3],
  ];
  for (const [takes, hidden, at, moves, after] of rows) {
    const { viewer, audio } = await showWithTrack(0, [false, hidden, false]);
    viewer.takesMoves = takes;
    audio.currentTime = at;
    audio.fire('timeupdate');
    const what = JSON.stringify({ takes, hidden, at });
    assert.deepStrictEqual(viewer.moves, moves, what);
    assert.strictEqual(audio.currentTime, after, what);
  }
});

test('a move refused while the show settles is asked for again by the next time update', async () => {
  const { viewer, audio } = await showWithTrack(0, [false, true, false]);
  viewer.takesMoves = false;
  audio.currentTime = 10.3;
  audio.fire('timeupdate');
  viewer.takesMoves = true;
  audio.currentTime = 10.55;
  audio.fire('timeupdate');
  assert.deepStrictEqual(viewer.moves, [[2, true]]);
  assert.strictEqual(viewer.currentIndex, 2);
  assert.strictEqual(audio.currentTime, 20, 'the track is sought to the section the show now shows');
});
