// DeckScreenshot: Insert > Screenshot. Where the desktop's own dialog chooses (the portal), the tile goes straight
// to it; where the back end lists windows and screens, a picker shows them and a chosen screen can be cropped.
// The picture is kept in the deck's images and placed on the slide as Insert > Image places one.
'use strict';

const DeckScreenshot = (() => {
  // The deck's largest picture (5 MiB) as Base64 text; a member so that a check can lower it.
  const limits = { url: Math.floor((5 * 1024 * 1024 * 4) / 3) };
  const JPEG_QUALITY = 0.9;
  const JPEG_SCALES = [1, 0.75, 0.5];
  // A drag smaller than this either way is a click, not a part chosen.
  const MIN_DRAG = 4;

  const SHEET = `
#screenshot-modal .screenshot-dialog { width: min(94vw, 900px); }
#screenshot-modal .shot-group h3 { font-size: 13px; font-weight: 600; margin: 4px 0 8px; }
#screenshot-modal .shot-cards { display: grid; grid-template-columns: repeat(auto-fill, minmax(180px, 1fr)); gap: 10px; margin-bottom: 12px; }
#screenshot-modal .shot-card { display: flex; flex-direction: column; gap: 4px; padding: 6px; text-align: left; border-radius: 6px; border: 1px solid rgba(127, 127, 127, 0.4); background: transparent; color: inherit; cursor: pointer; }
#screenshot-modal .shot-card img { width: 100%; aspect-ratio: 16 / 10; object-fit: contain; background: rgba(127, 127, 127, 0.15); }
#screenshot-modal .shot-card small { opacity: 0.75; }
#screenshot-modal .shot-crop { position: relative; display: inline-block; overflow: hidden; user-select: none; touch-action: none; cursor: crosshair; }
#screenshot-modal .shot-crop img { display: block; max-height: 60vh; max-width: 100%; pointer-events: none; }
#screenshot-modal .shot-rect { position: absolute; border: 1px dashed #fff; box-shadow: 0 0 0 9999px rgba(0, 0, 0, 0.5); pointer-events: none; }
#screenshot-modal .shot-error { color: #c53030; }
`;
  const DIALOG = `
<div class="modal-dialog screenshot-dialog" role="dialog" aria-modal="true" aria-labelledby="screenshot-title">
  <div class="modal-header"><h2 id="screenshot-title">Screenshot</h2><button type="button" class="modal-close shot-close" aria-label="Close">\u00d7</button></div>
  <div class="modal-body"><div class="shot-view"></div><p class="modal-note shot-error" role="alert"></p></div>
  <div class="modal-footer shot-buttons"></div>
</div>`;

  const ui = { modal: null, busy: false, sources: [] };
  const q = (sel) => ui.modal.querySelector(sel);

  function invoke(cmd, args) {
    if (typeof DeckIO !== 'undefined' && DeckIO && typeof DeckIO.invoke === 'function') return DeckIO.invoke(cmd, args);
    const s = globalThis.QuorShell;
    if (s && s.core && typeof s.core.invoke === 'function') return Promise.resolve(s.core.invoke(cmd, args == null ? {} : args));
    return Promise.reject(new Error('there is no back end to take it'));
  }

  function build() {
    if (ui.modal) return;
    const sheet = document.createElement('style');
    sheet.textContent = SHEET;
    document.head.appendChild(sheet);
    const modal = document.createElement('div');
    modal.id = 'screenshot-modal';
    modal.className = 'modal hidden';
    modal.innerHTML = DIALOG;
    document.body.appendChild(modal);
    ui.modal = modal;
    q('.shot-close').addEventListener('click', close);
    modal.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        close();
      }
    });
  }
  function show() {
    build();
    ui.modal.classList.remove('hidden');
  }
  function close() {
    if (ui.modal) ui.modal.classList.add('hidden');
  }
  function say(text) {
    show();
    q('.shot-error').textContent = text;
  }

  // One step at a time: a click while one runs is ignored, and a failure is said in the dialog.
  async function step(fn) {
    if (ui.busy) return;
    ui.busy = true;
    try {
      if (ui.modal) q('.shot-error').textContent = '';
      await fn();
    } catch (e) {
      say('Could not take the screenshot: ' + (e && typeof e.message === 'string' ? e.message : String(e)));
    } finally {
      ui.busy = false;
    }
  }

  const take = (kind, id) => invoke('screenshot_take', { kind, id });

  // ---- keeping and placing the picture ----

  function decoded(url) {
    return new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => (img.naturalWidth > 0 ? resolve(img) : reject(new Error('the screenshot could not be read')));
      img.onerror = () => reject(new Error('the screenshot could not be read'));
      img.src = url;
    });
  }

  // The picture as a data URL the deck can keep: as it is when small enough, else a JPEG, made smaller until it fits.
  async function keepable(url) {
    if (typeof url !== 'string' || !url.startsWith('data:image/')) throw new Error('the screenshot could not be read');
    if (url.length <= limits.url) return url;
    const img = await decoded(url);
    for (const scale of JPEG_SCALES) {
      const canvas = document.createElement('canvas');
      canvas.width = Math.max(1, Math.round(img.naturalWidth * scale));
      canvas.height = Math.max(1, Math.round(img.naturalHeight * scale));
      const g = canvas.getContext('2d');
      // A JPEG has no transparency: what was clear becomes white, not black.
      g.fillStyle = '#ffffff';
      g.fillRect(0, 0, canvas.width, canvas.height);
      g.drawImage(img, 0, 0, canvas.width, canvas.height);
      const jpeg = canvas.toDataURL('image/jpeg', JPEG_QUALITY);
      if (jpeg.length <= limits.url) return jpeg;
    }
    throw new Error('the screenshot is too large to keep in the deck');
  }

  async function insertPicture(url) {
    const kept = await keepable(url);
    const name = await invoke('save_screenshot', { dataUrl: kept });
    const place = globalThis.DeckInsertPicture;
    if (typeof place !== 'function') throw new Error('the editor cannot take a picture here');
    place(name, 'Screenshot');
    close();
  }

  // ---- the picker ----

  function button(text, onClick, primary) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    if (primary) b.className = 'primary';
    b.addEventListener('click', onClick);
    return b;
  }

  function card(source, title, detail, onChoose) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'shot-card';
    b.dataset.kind = source.kind;
    b.dataset.id = String(source.id);
    const img = document.createElement('img');
    img.alt = '';
    if (typeof source.thumb === 'string' && source.thumb !== '') img.src = source.thumb;
    const name = document.createElement('span');
    name.className = 'shot-title';
    name.textContent = title;
    const small = document.createElement('small');
    small.textContent = detail;
    b.append(img, name, small);
    b.addEventListener('click', onChoose);
    return b;
  }

  function group(heading, cards) {
    const g = document.createElement('section');
    g.className = 'shot-group';
    const h = document.createElement('h3');
    h.textContent = heading;
    const list = document.createElement('div');
    list.className = 'shot-cards';
    list.append(...cards);
    g.append(h, list);
    return g;
  }

  const textOr = (v, fallback) => (typeof v === 'string' && v.trim() !== '' ? v : fallback);

  function showPicker(sources) {
    ui.sources = Array.isArray(sources) ? sources : [];
    show();
    const view = q('.shot-view');
    view.textContent = '';
    q('.shot-buttons').textContent = '';
    const windows = ui.sources.filter((s) => s && s.kind === 'window');
    const screens = ui.sources.filter((s) => s && s.kind === 'screen');
    if (windows.length) {
      view.appendChild(group('Windows', windows.map((w) => card(w, textOr(w.title, 'Window'), textOr(w.app, ''), () => step(async () => {
        const url = await take('window', w.id);
        if (url) await insertPicture(url);
      })))));
    }
    view.appendChild(group('Screens: choose one, then drag out the part you want', screens.map((s) => card(s, textOr(s.title, 'Screen'),
      `${s.width} × ${s.height}`, () => step(async () => {
        // Out of the way, so the editor is not in its own picture.
        close();
        const url = await take('screen', s.id);
        if (url) showCrop(url);
      })))));
    if (!windows.length && !screens.length) {
      const none = document.createElement('p');
      none.className = 'modal-note';
      none.textContent = 'No windows or screens could be taken.';
      view.appendChild(none);
    }
  }

  // ---- the crop view ----

  function showCrop(url) {
    show();
    const view = q('.shot-view');
    view.textContent = '';
    const note = document.createElement('p');
    note.className = 'modal-note';
    note.textContent = 'Drag across the part of the screen to keep, or insert all of it.';
    const frame = document.createElement('div');
    frame.className = 'shot-crop';
    const img = document.createElement('img');
    img.alt = 'The screen taken';
    img.src = url;
    const rectEl = document.createElement('div');
    rectEl.className = 'shot-rect';
    rectEl.hidden = true;
    frame.append(img, rectEl);
    view.append(note, frame);

    const buttons = q('.shot-buttons');
    buttons.textContent = '';
    let chosen = null;
    const part = button('Insert the part chosen', () => step(() => insertPart(img, chosen)), true);
    part.disabled = true;
    buttons.append(button('Back', () => showPicker(ui.sources)), button('Insert the whole screen', () => step(() => insertPicture(url))), part);

    let start = null;
    const at = (e) => {
      const r = img.getBoundingClientRect();
      return {
        x: Math.min(r.width, Math.max(0, e.clientX - r.left)),
        y: Math.min(r.height, Math.max(0, e.clientY - r.top)),
      };
    };
    const draw = (a, b) => {
      const box = { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(b.x - a.x), h: Math.abs(b.y - a.y) };
      Object.assign(rectEl.style, { left: box.x + 'px', top: box.y + 'px', width: box.w + 'px', height: box.h + 'px' });
      rectEl.hidden = false;
      return box;
    };
    frame.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      // Captured, so the drag may leave the picture and still be followed.
      if (typeof frame.setPointerCapture === 'function') {
        try {
          frame.setPointerCapture(e.pointerId);
        } catch {
          // A synthetic pointer has no capture to take.
        }
      }
      start = at(e);
      chosen = null;
      part.disabled = true;
      draw(start, start);
    });
    frame.addEventListener('pointermove', (e) => {
      if (start) draw(start, at(e));
    });
    const finish = (e) => {
      if (!start) return;
      const box = draw(start, at(e));
      start = null;
      if (box.w < MIN_DRAG || box.h < MIN_DRAG) {
        rectEl.hidden = true;
        chosen = null;
      } else chosen = box;
      part.disabled = chosen === null;
      frame.dataset.chosen = chosen ? [box.x, box.y, box.w, box.h].map((v) => Math.round(v * 100) / 100).join(',') : '';
    };
    frame.addEventListener('pointerup', finish);
    frame.addEventListener('pointercancel', finish);
  }

  // The rectangle from the shown size to the picture's own, copied at full resolution.
  async function insertPart(img, box) {
    if (!box) return;
    const f = img.naturalWidth / img.getBoundingClientRect().width;
    const sx = Math.round(box.x * f);
    const sy = Math.round(box.y * f);
    const w = Math.max(1, Math.round(box.w * f));
    const h = Math.max(1, Math.round(box.h * f));
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    canvas.getContext('2d').drawImage(img, sx, sy, w, h, 0, 0, w, h);
    await insertPicture(canvas.toDataURL('image/png'));
  }

  // ---- the tile ----

  function open() {
    return step(async () => {
      if (ui.modal) q('.shot-error').textContent = '';
      const answer = await invoke('screenshot_sources');
      if (answer && answer.mode === 'portal') {
        const url = await take('portal', 0);
        if (url) await insertPicture(url);
        return;
      }
      showPicker(answer && answer.sources);
    });
  }

  return Object.freeze({ open, limits, keepable });
})();
