// ViewLayout: the arithmetic of the canvas view: where the slide frame sits in its pane at a zoom and on a
// device screen, the zoom steps, ruler ticks, the grid and snapping. Pure functions.
'use strict';

const ViewLayout = (() => {
  const DEVICES = Object.freeze({
    desktop: null,
    tablet: Object.freeze({ width: 820, height: 1180, label: 'Tablet' }),
    mobile: Object.freeze({ width: 390, height: 844, label: 'Mobile' }),
  });
  const ZOOM_STEPS = Object.freeze([25, 33, 50, 67, 75, 100, 125, 150, 200, 300, 400]);
  const ZOOM_MIN = ZOOM_STEPS[0];
  const ZOOM_MAX = ZOOM_STEPS[ZOOM_STEPS.length - 1];
  const RESPONSIVE_DESIGN = Object.freeze({ width: 1920, height: 1080 });
  const PAD = 16;
  // A percentage under this would make a frame too small to point at.
  const MIN_SCALE = 0.05;

  const PREF_DEFAULTS = Object.freeze({
    sidebar: true, notes: true, thumbnails: true, inspector: true, console: false,
    ruler: false, grid: false, guides: false, snap: false, safe: false,
  });

  // The first major spacing (in page units) that spans 60 px is used; a fifth of it when that still spans 6 px.
  const MAJOR_UNITS = Object.freeze([1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000]);
  const MAJOR_MIN_PX = 60;
  const MINOR_MIN_PX = 6;

  const isFixed = (size) => !!size && size.mode === 'fixed' && size.width > 0 && size.height > 0;

  function frameBox(pane, size, device, zoom) {
    const pw = Math.max(1, Number(pane && pane.width) || 0);
    const ph = Math.max(1, Number(pane && pane.height) || 0);
    const screenSize = DEVICES[device] || null;
    const fit = zoom && zoom.fit;
    if (!isFixed(size) && !screenSize && fit === 'slide') {
      return { screen: null, frame: { width: pw, height: ph }, pct: Math.round((pw / RESPONSIVE_DESIGN.width) * 100), fills: true };
    }
    const design = screenSize || (isFixed(size) ? size : RESPONSIVE_DESIGN);
    const roomW = Math.max(1, pw - 2 * PAD);
    const roomH = Math.max(1, ph - 2 * PAD);
    let scale;
    if (fit === 'width') scale = roomW / design.width;
    else if (fit === 'slide') scale = Math.min(roomW / design.width, roomH / design.height);
    else {
      const pct = Number(zoom && zoom.pct);
      scale = Math.max(MIN_SCALE, (Number.isFinite(pct) ? pct : 100) / 100);
    }
    const outer = { width: Math.round(design.width * scale), height: Math.round(design.height * scale) };
    const pct = Math.round(scale * 100);
    if (!screenSize) return { screen: null, frame: outer, pct, fills: false };
    if (!isFixed(size)) return { screen: outer, frame: { ...outer }, pct, fills: true };
    const aspect = size.width / size.height;
    const frame = outer.width / outer.height > aspect
      ? { width: Math.round(outer.height * aspect), height: outer.height }
      : { width: outer.width, height: Math.round(outer.width / aspect) };
    return { screen: outer, frame, pct, fills: frame.width === outer.width && frame.height === outer.height };
  }

  function stepZoom(pct, dir) {
    const p = Number(pct);
    if (dir > 0) return ZOOM_STEPS.find((s) => s > p + 0.5) ?? ZOOM_MAX;
    const below = ZOOM_STEPS.filter((s) => s < p - 0.5);
    return below.length ? below[below.length - 1] : ZOOM_MIN;
  }

  // The zoom select: the steps, plus the percentage shown when it is not one of them.
  function zoomOptions(pct) {
    const shown = Math.round(Number(pct));
    const values = [...ZOOM_STEPS];
    if (Number.isFinite(shown) && !values.includes(shown)) values.push(shown);
    values.sort((a, b) => a - b);
    return values.map((v) => ({ value: v, label: v + '%' }));
  }

  function rulerTicks(px, units) {
    const perUnit = units > 0 ? px / units : 0;
    const major = MAJOR_UNITS.find((u) => u * perUnit >= MAJOR_MIN_PX) ?? MAJOR_UNITS[MAJOR_UNITS.length - 1];
    const minor = (major / 5) * perUnit >= MINOR_MIN_PX ? major / 5 : major / 2;
    const ticks = [];
    for (let i = 0; i * minor <= units + 1e-9; i += 1) {
      const v = i * minor;
      const q = v / major;
      const isMajor = Math.abs(q - Math.round(q)) < 1e-6;
      const tick = { at: Math.round(v * perUnit * 10) / 10, major: isMajor };
      if (isMajor) tick.label = String(Math.round(v));
      ticks.push(tick);
    }
    return { major, minor, ticks };
  }

  // The page units the rulers stand for: across, the page width (fixed, else the device's, else 1920);
  // down, that width in the frame's proportion.
  function rulerUnits(size, device, frame) {
    const screenSize = DEVICES[device] || null;
    const across = isFixed(size) ? size.width : screenSize ? screenSize.width : RESPONSIVE_DESIGN.width;
    const w = Math.max(1, frame.width);
    return { across, down: Math.round((across * frame.height) / w) };
  }

  const gridStep = (frameWidth) => Math.max(4, frameWidth / 32);

  // rect: {x, y, width, height} of the element at the gesture's start, in frame pixels. centre: the frame's
  // size when the centre guides are on, else null. Answers the adjusted offsets.
  function snapDelta(kind, dir, rect, dx, dy, step, centre) {
    const onGrid = (v) => Math.round(v / step) * step;
    let outX = dx;
    let outY = dy;
    if (!(step > 0)) return { dx, dy };
    if (kind === 'move') {
      outX = onGrid(rect.x + dx) - rect.x;
      outY = onGrid(rect.y + dy) - rect.y;
      if (centre) {
        const midX = centre.width / 2;
        const midY = centre.height / 2;
        if (Math.abs(rect.x + dx + rect.width / 2 - midX) <= step / 2) outX = midX - rect.width / 2 - rect.x;
        if (Math.abs(rect.y + dy + rect.height / 2 - midY) <= step / 2) outY = midY - rect.height / 2 - rect.y;
      }
    } else if (kind === 'resize') {
      const d = String(dir || '');
      if (d.includes('e')) outX = onGrid(rect.x + rect.width + dx) - (rect.x + rect.width);
      else if (d.includes('w')) outX = onGrid(rect.x + dx) - rect.x;
      if (d.includes('s')) outY = onGrid(rect.y + rect.height + dy) - (rect.y + rect.height);
      else if (d.includes('n')) outY = onGrid(rect.y + dy) - rect.y;
    }
    return { dx: outX, dy: outY };
  }

  // Stored switches over the defaults; anything unreadable or of the wrong type leaves the default.
  function readPrefs(text) {
    const prefs = { ...PREF_DEFAULTS };
    let stored = null;
    try {
      stored = typeof text === 'string' ? JSON.parse(text) : text;
    } catch {
      stored = null;
    }
    if (stored && typeof stored === 'object') {
      for (const k of Object.keys(PREF_DEFAULTS)) if (typeof stored[k] === 'boolean') prefs[k] = stored[k];
    }
    return prefs;
  }

  // The console pane keeps the latest lines only.
  const CONSOLE_MAX = 500;
  function consoleCount(lines) {
    const n = lines.filter((l) => l && l.level === 'error').length;
    if (n === 0) return '';
    return n + (n === 1 ? ' error' : ' errors');
  }

  return Object.freeze({
    DEVICES, ZOOM_STEPS, ZOOM_MIN, ZOOM_MAX, RESPONSIVE_DESIGN, PAD, PREF_DEFAULTS, CONSOLE_MAX,
    frameBox, stepZoom, zoomOptions, rulerTicks, rulerUnits, gridStep, snapDelta, readPrefs, consoleCount,
  });
})();
