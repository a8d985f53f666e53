// The narration and the facilitator slide in a plain browser, on the page's in-memory deck: recording from
// a fake microphone, a refused microphone, the timing editor's marks and typed cues, removing the audio,
// the show following the track, and editing a facilitator slide beside its audience slide.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

const SLIDE = (n) => `<!DOCTYPE html>\n<html>\n<head>\n<style>\nh1 { color: #123456; }\n</style>\n</head>\n<body>\n<h1>Heading ${n}</h1>\n</body>\n</html>`;
const DECK = (count) => ({ title: 'Talk', slides: Array.from({ length: count }, (_, i) => ({ title: `T${i + 1}`, html: SLIDE(i + 1) })) });

// A mono 8 kHz WAV of `seconds` of a quiet tone, as bytes.
function wav(seconds) {
  const rate = 8000;
  const samples = Math.round(rate * seconds);
  const out = Buffer.alloc(44 + samples * 2);
  out.write('RIFF', 0);
  out.writeUInt32LE(36 + samples * 2, 4);
  out.write('WAVEfmt ', 8);
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36);
  out.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i += 1) out.writeInt16LE(Math.round(800 * Math.sin((2 * Math.PI * 440 * i) / rate)), 44 + i * 2);
  return [...out];
}

async function openDeck(page, deck) {
  await page.evaluate(async (d) => {
    const info = DeckIO.seed(d);
    await Editor.openEditor(info);
    document.getElementById('editor').hidden = false;
  }, deck);
}

// The deck gets a track of `seconds`, with its length stored, and the controls are redrawn.
async function addTrack(page, seconds, cues) {
  await page.evaluate(async ({ bytes, seconds: s, cues: c }) => {
    const name = await DeckIO.invoke('save_recording', { bytes, ext: 'wav' });
    await DeckIO.invoke('set_narration', { file: name, durationSeconds: s });
    for (const [index, at] of c) await DeckIO.invoke('set_slide_cue', { index, seconds: at });
    await DeckNarration.refresh();
  }, { bytes: wav(seconds), seconds, cues: cues || [] });
}

const toasts = (page) => page.evaluate(() => [...document.querySelectorAll('#toast-container .toast')].map((t) => t.textContent));
const shown = (page, ids) => page.evaluate((list) => list.map((id) => !document.getElementById(id).hidden), ids);
const press = (page, id) => page.evaluate((i) => document.getElementById(i).click(), id);
const waitToast = (page, text) => page.waitForFunction((t) => [...document.querySelectorAll('#toast-container .toast')]
  .some((el) => el.textContent === t), text);
const narration = (page) => page.evaluate(() => DeckIO.invoke('get_narration'));
const CONTROLS = ['narration-import', 'narration-record', 'narration-stop', 'narration-time', 'narration-remove', 'btn-file-export-audio'];

test('narration and facilitator slides', async (t) => {
  const b = await openBrowser({ args: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
    '--autoplay-policy=no-user-gesture-required'] });
  const fresh = async (count) => {
    const page = await b.page('index.html');
    await page.waitForFunction(() => typeof Editor !== 'undefined' && typeof DeckNarration !== 'undefined');
    await openDeck(page, DECK(count || 3));
    return page;
  };
  try {
    await t.test('record, stop and save: the recording becomes the deck\'s track', async () => {
      const page = await fresh();
      assert.deepStrictEqual(await shown(page, CONTROLS), [true, true, false, false, false, false]);
      await press(page, 'narration-record');
      await page.waitForFunction(() => DeckNarration.recording && !document.getElementById('narration-stop').hidden);
      assert.strictEqual(await page.textContent('#narration-note'), 'Recording. Stop when you are done.');
      assert.deepStrictEqual(await shown(page, CONTROLS), [false, false, true, false, false, false]);
      await press(page, 'narration-stop');
      await waitToast(page, 'Recording saved. Time the slides to let it drive the deck.');
      const n = await narration(page);
      assert.match(n.file, /^audio\/narration-[a-z0-9]{8}\.webm$/);
      const bytes = await page.evaluate(() => DeckIO.invoke('read_narration_bytes'));
      assert.ok(bytes.length > 0, 'the recording holds sound');
      await page.waitForFunction(() => !document.getElementById('narration-time').hidden);
      assert.deepStrictEqual(await shown(page, CONTROLS), [false, false, false, true, true, true]);
      assert.match(await page.textContent('#narration-note'), /The audio plays and the slides stay until you move them\. 3 slides have no cue\.$/);
      await page.close();
    });

    await t.test('a recording under way is saved into its own deck before another deck opens', async () => {
      const page = await fresh();
      await press(page, 'narration-record');
      await page.waitForFunction(() => DeckNarration.recording);
      await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
      const answer = await page.evaluate(async () => {
        await DeckIO.invoke('create_scratch_presentation', {});
        return { recording: DeckNarration.recording, track: (await DeckIO.invoke('get_narration')).file };
      });
      // The recording ended and was saved before the switch, so it is not in the deck opened now.
      assert.deepStrictEqual(answer, { recording: false, track: null });
      assert.ok((await toasts(page)).includes('Recording saved. Time the slides to let it drive the deck.'));
      await page.close();
    });

    await t.test('a refused microphone says so and leaves the controls as they were', async () => {
      const page = await fresh();
      await page.evaluate(() => {
        navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
      });
      await press(page, 'narration-record');
      await waitToast(page, 'Vine needs permission to use the microphone.');
      assert.deepStrictEqual(await shown(page, CONTROLS), [true, true, false, false, false, false]);
      assert.strictEqual((await narration(page)).file, null);
      await page.close();
    });

    await t.test('the timing editor: marks step over a hidden slide, typed cues, clearing, and removing the audio', async () => {
      const page = await fresh(4);
      await page.evaluate(() => DeckIO.invoke('set_slide_hidden', { index: 2, hidden: true }));
      await addTrack(page, 4);
      assert.strictEqual(await page.textContent('#narration-note'), '0:04. The audio plays and the slides stay until you move them. 3 slides have no cue.');
      await press(page, 'narration-time');
      await page.waitForFunction(() => !document.getElementById('narration-modal').hidden);
      const rows = () => page.evaluate(() => [...document.querySelectorAll('#cue-list .cue-row')].map((r) => ({
        cls: r.className, cue: r.querySelector('.cue-at').value, placeholder: r.querySelector('.cue-at').placeholder,
        end: r.querySelector('.cue-end').placeholder,
      })));
      let r = await rows();
      assert.deepStrictEqual(r.map((x) => x.cls), ['cue-row cue-next', 'cue-row', 'cue-row cue-hidden', 'cue-row']);
      assert.deepStrictEqual(r.map((x) => x.placeholder), ['not set', 'not set', 'skipped', 'not set']);
      assert.strictEqual(await page.textContent('#cue-progress'), '0 of 3 timed. The deck follows the audio once every slide has a cue.');

      // Space marks at the playhead: slides 1 and 2, then straight to 4 over the hidden slide 3.
      await page.focus('#cue-mark');
      await page.keyboard.press(' ');
      await page.waitForFunction(() => document.getElementById('cue-mark').textContent === 'Mark slide 2');
      await page.evaluate(() => { document.querySelector('#cue-list').closest('.modal-dialog').querySelector('#cue-scrub').focus(); });
      await page.keyboard.press(' ');
      await page.waitForFunction(() => document.getElementById('cue-mark').textContent === 'Mark slide 4');
      let n = await narration(page);
      assert.deepStrictEqual(n.cues, [0, 0, null, null]);

      // A typed cue folds minutes without a 0-59 limit; a negative one is refused and the box goes back.
      await page.fill('#cue-list .cue-row:nth-child(4) .cue-at', '1:75');
      await page.press('#cue-list .cue-row:nth-child(4) .cue-at', 'Enter');
      await page.waitForFunction(() => document.getElementById('cue-progress').textContent.startsWith('Every slide has a cue'));
      await page.fill('#cue-list .cue-row:nth-child(2) .cue-at', '-5');
      await page.press('#cue-list .cue-row:nth-child(2) .cue-at', 'Enter');
      await waitToast(page, 'A cue is a time like 1:45.');
      n = await narration(page);
      assert.deepStrictEqual(n.cues, [0, 0, null, 135]);
      r = await rows();
      assert.strictEqual(r[1].cue, '0:00');

      // An end, then clearing its cue clears both.
      await page.fill('#cue-list .cue-row:nth-child(4) .cue-at', '1');
      await page.press('#cue-list .cue-row:nth-child(4) .cue-at', 'Enter');
      await page.waitForFunction(() => document.querySelector('#cue-list .cue-row:nth-child(4) .cue-at').value === '0:01');
      assert.strictEqual((await rows())[3].end, '0:04', 'the derived end runs to the track\'s length');
      await page.fill('#cue-list .cue-row:nth-child(4) .cue-end', '3');
      await page.press('#cue-list .cue-row:nth-child(4) .cue-end', 'Enter');
      await page.waitForFunction(async () => (await DeckIO.invoke('get_narration')).ends[3] === 3);
      await page.click('#cue-list .cue-row:nth-child(4) .cue-clear');
      await page.waitForFunction(async () => (await DeckIO.invoke('get_narration')).cues[3] === null);
      n = await narration(page);
      assert.deepStrictEqual([n.cues[3], n.ends[3]], [null, null]);

      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.getElementById('narration-modal').hidden);
      await page.evaluate(() => DeckIO.invoke('set_slide_cue', { index: 3, seconds: 2 }));
      await press(page, 'narration-remove');
      await page.waitForFunction(() => !document.getElementById('confirm-modal').hidden);
      assert.strictEqual(await page.textContent('#confirm-title'), 'Remove the audio and 3 cues?');
      assert.strictEqual(await page.textContent('#confirm-message'), 'The cues are positions in this recording and cannot be reused with another.');
      await page.click('#confirm-ok');
      await waitToast(page, 'Audio removed.');
      n = await narration(page);
      assert.deepStrictEqual([n.file, n.cues], [null, [null, null, null, null]]);
      await page.close();
    });

    await t.test('hiding a slide with a cue says what becomes of its narration', async () => {
      const page = await fresh();
      await addTrack(page, 4, [[0, 0], [1, 65], [2, 70]]);
      await page.evaluate(() => Editor.loadSlide(1));
      await page.evaluate(() => {
        const box = document.getElementById('show-hide-slide');
        box.checked = true;
        box.dispatchEvent(new Event('change'));
      });
      await waitToast(page, 'Hidden. Its narration from 1:05 is skipped; use Time Slides to retime the track.');
      await page.waitForFunction(() => document.getElementById('narration-note').textContent.endsWith('1 hidden slide has its narration skipped.'));
      await page.evaluate(() => {
        const box = document.getElementById('show-hide-slide');
        box.checked = false;
        box.dispatchEvent(new Event('change'));
      });
      await waitToast(page, 'Showing again. Its narration from 1:05 plays with it.');
      await page.close();
    });

    await t.test('a timed show follows the track and steps over a hidden slide\'s section', async () => {
      const page = await fresh(4);
      await page.evaluate(() => DeckIO.invoke('set_slide_hidden', { index: 2, hidden: true }));
      await addTrack(page, 4, [[0, 0], [1, 1], [2, 2], [3, 3]]);
      assert.strictEqual(await page.textContent('#narration-note'), '0:04. The slides follow the audio. 1 hidden slide has its narration skipped.');
      await page.evaluate(() => enterViewerFromEditor(0));
      await page.waitForFunction(() => !document.getElementById('narration-prompt').hidden);
      assert.strictEqual(await page.textContent('#narration-prompt span'), 'This deck has audio. One hidden slide has its narration skipped.');
      const seen = await page.evaluate(() => new Promise((resolve) => {
        const order = [];
        const poll = setInterval(() => {
          const i = Viewer.currentIndex;
          if (order[order.length - 1] !== i) order.push(i);
          const a = NarrationPlayback.audio;
          if (!a || a.paused && a.currentTime > 3.5 || a.ended) {
            clearInterval(poll);
            resolve(order);
          }
        }, 20);
        document.getElementById('narration-play').click();
      }));
      assert.deepStrictEqual(seen, [0, 1, 3]);
      assert.strictEqual(await page.evaluate(() => Viewer.currentIndex), 3, 'the last slide stays up');
      await page.evaluate(() => Viewer.leaveToEditor());
      assert.strictEqual(await page.evaluate(() => NarrationPlayback.audio), null);
      await page.close();
    });

    await t.test('a facilitator slide is edited beside the audience slide and never saved into it', async () => {
      const page = await fresh();
      const before = await page.evaluate(() => JSON.parse(DeckIO.digest()).slides[0]);
      assert.deepStrictEqual(await shown(page, ['facilitator-add', 'facilitator-edit', 'facilitator-remove', 'facilitator-band']),
        [true, false, false, false]);
      await press(page, 'facilitator-add');
      await page.waitForFunction(() => Editor.editingFacilitator);
      assert.deepStrictEqual(await shown(page, ['facilitator-add', 'facilitator-edit', 'facilitator-remove', 'facilitator-band']),
        [false, true, true, true]);
      assert.deepStrictEqual(await page.evaluate(() => ['slide-title', 'slide-notes'].map((id) => document.getElementById(id).disabled)),
        [true, true]);
      assert.strictEqual(await page.getAttribute('#facilitator-edit', 'title'), 'Back to the audience slide');
      await page.evaluate(() => {
        Editor.setCMValue('body', Editor.getCMValue('body') + '\n<p>Ask about the budget</p>');
        Editor.markDirty();
      });
      await page.keyboard.press('Control+s');
      await waitToast(page, 'Facilitator slide saved');
      const raw = await page.evaluate(() => DeckIO.invoke('get_facilitator_slide_raw', { index: 0 }));
      assert.match(raw.html, /Ask about the budget/);
      const after = await page.evaluate(() => JSON.parse(DeckIO.digest()).slides[0]);
      assert.deepStrictEqual({ ...after, facilitator: false }, { ...before, facilitator: false });
      assert.doesNotMatch(await page.evaluate(() => DeckIO.invoke('get_slide_raw', { index: 0 }).then((s) => s.html)), /budget/);

      // Moving to another slide saves the companion's edit into the companion and lands on the audience slide.
      await page.evaluate(() => {
        Editor.setCMValue('body', Editor.getCMValue('body') + '\n<p>And the timeline</p>');
        Editor.markDirty();
      });
      await page.evaluate(() => Editor.loadSlide(1));
      assert.strictEqual(await page.evaluate(() => Editor.editingFacilitator), false);
      assert.match((await page.evaluate(() => DeckIO.invoke('get_facilitator_slide_raw', { index: 0 }))).html, /And the timeline/);
      assert.doesNotMatch(await page.evaluate(() => DeckIO.invoke('get_slide_raw', { index: 0 }).then((r) => r.html)), /timeline/);
      await page.evaluate(() => Editor.loadSlide(0));
      assert.deepStrictEqual(await shown(page, ['facilitator-add', 'facilitator-edit', 'facilitator-band']), [false, true, false]);
      assert.strictEqual(await page.getAttribute('#facilitator-edit', 'title'), 'Edit the facilitator slide instead of the audience one');

      await press(page, 'facilitator-remove');
      await page.waitForFunction(() => !document.getElementById('confirm-modal').hidden);
      assert.strictEqual(await page.textContent('#confirm-title'), 'Delete the facilitator slide?');
      await page.click('#confirm-ok');
      await waitToast(page, 'Facilitator slide removed');
      assert.strictEqual(await page.evaluate(() => DeckIO.invoke('get_facilitator_slide_raw', { index: 0 })), null);
      assert.deepStrictEqual(await toasts(page).then((all) => all.filter((x) => /Failed/.test(x))), []);
      await page.close();
    });
  } finally {
    await b.close();
  }
});
