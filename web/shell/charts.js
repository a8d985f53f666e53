// Charts: the page's chart data (CSV, records, strict numbers and dates, series building) and its SVG
// renderer. The data half is pure; `render` only builds SVG nodes in its host, and every label, name and
// title reaches the drawing as text, never as markup. Colours default to the deck theme's custom
// properties, so a stored chart follows a change of theme.
'use strict';

const Charts = (() => {
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const TYPES = Object.freeze(['bar', 'column', 'line', 'area', 'pie', 'donut', 'scatter']);
  const DECK_THEME = Object.freeze({
    series: Object.freeze(['var(--qv-accent)', 'var(--qv-secondary)', 'var(--qv-muted)', 'var(--qv-foreground)']),
    text: 'var(--qv-foreground)', muted: 'var(--qv-muted)', border: 'var(--qv-border)',
  });
  const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const DAY_MS = 86400000;
  const EPOCH_DAY = 25569; // 1 January 1970 in spreadsheet day numbers
  // A lone slice would start and end at one point and draw nothing: it stops just short of the turn.
  const MAX_SWEEP = 2 * Math.PI - 1e-4;

  // ---- data ----

  function parseCsv(text, delimiter = ',') {
    const s = String(text == null ? '' : text).replace(/\r\n?/g, '\n');
    const d = String(delimiter || ',').charCodeAt(0);
    const n = s.length;
    const rows = [];
    let row = [];
    let field = '';
    let touched = false; // the field holds something, if only a quoted empty stretch
    let i = 0;
    // Runs of plain characters and whole quoted stretches are taken as slices, not one character at a time.
    while (i < n) {
      const c = s.charCodeAt(i);
      if (c === 34) {
        touched = true;
        let j = i + 1;
        for (;;) {
          const q = s.indexOf('"', j);
          if (q < 0) { field += s.slice(j); i = n; break; }
          field += s.slice(j, q);
          if (s.charCodeAt(q + 1) === 34) { field += '"'; j = q + 2; continue; }
          i = q + 1;
          break;
        }
      } else if (c === d) {
        row.push(field); field = ''; touched = false; i++;
      } else if (c === 10) {
        row.push(field); rows.push(row); row = []; field = ''; touched = false; i++;
      } else {
        let j = i + 1;
        while (j < n) {
          const k = s.charCodeAt(j);
          if (k === d || k === 10 || k === 34) break;
          j++;
        }
        field += s.slice(i, j);
        touched = true;
        i = j;
      }
    }
    if (field !== '' || touched || row.length) { row.push(field); rows.push(row); }
    while (rows.length && rows[rows.length - 1].every((cell) => cell.trim() === '')) rows.pop();
    return rows;
  }

  function toCsv(rows) {
    const cell = (v) => {
      const t = v == null ? '' : String(v);
      return /[",\n\r]/.test(t) ? `"${t.replace(/"/g, '""')}"` : t;
    };
    return (rows || []).map((r) => (r || []).map(cell).join(',')).join('\n') + '\n';
  }

  function toRecords(rows) {
    if (!rows || !rows.length) return { columns: [], records: [] };
    const columns = rows[0].map((c) => String(c == null ? '' : c).trim());
    // Plain objects filled in one key order share one shape, which keeps a large file quick to read; a
    // column named "__proto__" is defined as an own key rather than set as the prototype.
    const records = rows.slice(1).map((r) => {
      const rec = {};
      for (let i = 0; i < columns.length; i++) {
        const value = r[i] == null ? '' : String(r[i]).trim();
        if (columns[i] === '__proto__') Object.defineProperty(rec, '__proto__', { value, enumerable: true, writable: true, configurable: true });
        else rec[columns[i]] = value;
      }
      return rec;
    });
    return { columns, records };
  }

  const NUMBER = /^-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?$/;
  function toNumber(value) {
    if (value == null) return null;
    if (typeof value === 'number') return Number.isFinite(value) ? value : null;
    let t = String(value).trim();
    if (t.startsWith('+')) t = t.slice(1);
    if (t === '' || !NUMBER.test(t)) return null;
    const n = Number(t);
    return Number.isFinite(n) ? n : null;
  }

  function isoDay(text) {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(text == null ? '' : text).trim());
    if (!m) return null;
    const ms = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
    return Number.isFinite(ms) ? Math.round(ms / DAY_MS) + EPOCH_DAY : null;
  }

  function dayText(day, format) {
    const d = new Date((Math.floor(day) - EPOCH_DAY) * DAY_MS);
    const y = d.getUTCFullYear(), mo = d.getUTCMonth(), dd = d.getUTCDate();
    const f = String(format || '').toLowerCase().replace(/[\\"]/g, '');
    if (!/[ymd]/.test(f)) return `${dd} ${MONTHS[mo]} ${y}`;
    const two = (n) => String(n).padStart(2, '0').slice(-2);
    return f.replace(/y+|m+|d+/g, (run) => {
      const n = run.length;
      if (run[0] === 'y') return n >= 3 ? String(y) : two(y % 100);
      if (run[0] === 'd') return n >= 2 ? two(dd) : String(dd);
      return n >= 3 ? MONTHS[mo] : n === 2 ? two(mo + 1) : String(mo + 1);
    });
  }

  function buildSeries(records, binding) {
    const list = Array.isArray(records) ? records : (records && records.records) || [];
    const b = binding || {};
    const xCol = b.x ? String(b.x) : '';
    const yCols = Array.isArray(b.y) ? b.y.map(String).filter((c) => c !== '') : b.y ? [String(b.y)] : [];
    const labels = [];
    const series = yCols.map((name) => ({ name, values: [] }));
    let skipped = 0;
    const cell = (rec, c) => (Object.prototype.hasOwnProperty.call(rec, c) ? rec[c] : '');
    for (const rec of list) {
      const nums = yCols.map((c) => toNumber(cell(rec, c)));
      if (!nums.some((n) => n !== null)) { skipped++; continue; }
      labels.push(xCol ? String(cell(rec, xCol)) : String(labels.length + 1));
      nums.forEach((n, i) => series[i].values.push(n === null ? 0 : n));
    }
    const out = { labels, series, skipped };
    if (b.type === 'scatter' && xCol && labels.length) {
      const nums = labels.map(toNumber);
      if (nums.every((n) => n !== null)) out.x = nums;
      else {
        const days = labels.map(isoDay);
        if (days.every((n) => n !== null)) { out.x = days; out.xDates = true; }
      }
    }
    return out;
  }

  // ---- drawing ----

  let theme = DECK_THEME;
  let f = 17;
  let tooltips = false;

  const finite = (v) => typeof v === 'number' && Number.isFinite(v);
  const fmt = (v) => {
    const r = Math.round(v * 100) / 100;
    return String(r === 0 ? 0 : r);
  };
  // At most four decimals, trailing zeros dropped: the shortest text of the rounded number is exactly that
  // (a number of four decimals reads back as itself), without a pattern run on every coordinate of a large
  // chart. Past 1e21 the text would take an exponent: such a coordinate is written in full.
  const coord = (v) => {
    const r = Math.round(v * 10000) / 10000;
    if (r === 0) return '0';
    return Math.abs(r) < 1e21 ? String(r) : r.toFixed(4).replace(/\.?0+$/, '');
  };
  const seriesColour = (i) => theme.series[i % theme.series.length];

  function el(doc, name, attrs, text) {
    const node = doc.createElementNS(SVG_NS, name);
    for (const k of Object.keys(attrs || {})) node.setAttribute(k, String(attrs[k]));
    if (text !== undefined) node.textContent = String(text);
    return node;
  }
  function titled(doc, node, text) {
    if (tooltips) node.appendChild(el(doc, 'title', {}, text));
    return node;
  }
  // The opaque dots of a series, radius r. With tooltips each is a circle carrying its own; without, they are
  // one path of points with round caps as wide as a dot (a subpath of no length is drawn as its cap: a disc),
  // which looks the same, one colour and fully opaque so overlaps do not darken, and is one shape for the
  // engine to lay out and paint: a line over the tens of thousands of rows a data file may hold took seconds
  // more to draw as separate circles, and about ten times as long as one path of arcs.
  function dots(doc, g, pts, r, colour, tipOf) {
    if (tooltips) {
      for (const p of pts) if (p) g.appendChild(titled(doc, el(doc, 'circle', { cx: coord(p.x), cy: coord(p.y), r, fill: colour }), tipOf(p)));
      return;
    }
    const parts = [];
    for (const p of pts) if (p) parts.push(`M${p.xy || `${coord(p.x)},${coord(p.y)}`}h0`);
    if (parts.length) {
      g.appendChild(el(doc, 'path', { d: parts.join(''), fill: 'none', stroke: colour, 'stroke-width': 2 * r, 'stroke-linecap': 'round' }));
    }
  }
  // Bars whose rounded corners are too small to see (the thin bars of tens of thousands of rows) are drawn as
  // one path of plain rectangles per series: the same picture as a rect each (they never overlap), as one
  // shape instead of one element per bar. With tooltips every bar stays a rect carrying its own.
  const CORNER = 2;
  const UNSEEN_CORNER = 0.05;
  function barMaker(doc, g) {
    const thin = new Map();
    return {
      add(k, x, y, w, h, tipOf) {
        if (!tooltips && Math.min(CORNER, w / 2, h / 2) < UNSEEN_CORNER) {
          if (!thin.has(k)) thin.set(k, []);
          thin.get(k).push(`M${coord(x)},${coord(y)}h${coord(w)}v${coord(h)}h${coord(-w)}z`);
          return;
        }
        g.appendChild(titled(doc, el(doc, 'rect', { x: coord(x), y: coord(y), width: coord(w), height: coord(h), rx: CORNER, fill: seriesColour(k) }), tipOf()));
      },
      done() {
        for (const [k, parts] of thin) g.appendChild(el(doc, 'path', { d: parts.join(''), fill: seriesColour(k) }));
      },
    };
  }
  function label(doc, x, y, text, anchor, colour = theme.muted, size = f) {
    return el(doc, 'text', { x: coord(x), y: coord(y), 'text-anchor': anchor, 'font-size': size, fill: colour }, text);
  }

  function niceAbove(v) {
    if (!(v > 0)) return 1;
    const m = Math.pow(10, Math.floor(Math.log10(v)));
    for (const s of [1, 1.2, 1.6, 2, 2.4, 4, 5, 6, 8, 10]) if (s >= v / m - 1e-9) return s * m;
    return 10 * m;
  }

  function valueScale(values, axis = {}) {
    const shown = values.filter(finite);
    const largest = Math.max(0, ...shown);
    const least = Math.min(0, ...shown);
    let top = finite(axis.max) ? axis.max : niceAbove(largest);
    const bottom = finite(axis.min) ? axis.min : least < 0 ? -niceAbove(-least) : 0;
    if (!(top > bottom)) top = bottom + 1;
    return { top, bottom };
  }

  function stackedValues(series, n, percent, areaGaps) {
    const piles = series.map(() => new Array(n).fill(null));
    for (let i = 0; i < n; i++) {
      const gap = areaGaps && series.some((s) => !finite(s.values[i]));
      const sum = series.reduce((a, s) => a + (finite(s.values[i]) ? Math.abs(s.values[i]) : 0), 0);
      let pos = 0, neg = 0;
      series.forEach((s, k) => {
        let v = s.values[i];
        if (gap || !finite(v)) return;
        if (percent) v = sum === 0 ? 0 : (v / sum) * 100;
        if (v >= 0) { piles[k][i] = [pos, pos + v]; pos += v; } else { piles[k][i] = [neg, neg + v]; neg += v; }
      });
    }
    return piles;
  }

  function render(host, data, config) {
    const doc = host.ownerDocument;
    const cfg = config || {};
    const d = data || {};
    const given = cfg.theme || {};
    theme = {
      series: Array.isArray(given.series) && given.series.length ? given.series : DECK_THEME.series,
      text: given.text || DECK_THEME.text, muted: given.muted || DECK_THEME.muted, border: given.border || DECK_THEME.border,
    };
    f = cfg.fontSize > 0 ? cfg.fontSize : 17;
    tooltips = cfg.tooltips === true;
    try {
      drawInto(host, doc, d, cfg);
    } finally {
      theme = DECK_THEME; f = 17; tooltips = false;
    }
  }

  function drawInto(host, doc, d, cfg) {
    while (host.firstChild) host.removeChild(host.firstChild);
    const type = TYPES.includes(cfg.type) ? cfg.type : 'bar';
    const labels = (d.labels || []).map((l) => String(l == null ? '' : l));
    const series = (d.series || []).map((s) => ({ ...s, name: String(s.name == null ? '' : s.name), values: (s.values || []).map((v) => (finite(v) ? v : null)) }));
    const w = cfg.width || host.clientWidth || 640;
    const h = cfg.height || host.clientHeight || 360;
    const svg = el(doc, 'svg', { viewBox: `0 0 ${w} ${h}`, width: '100%', height: '100%', preserveAspectRatio: 'xMidYMid meet', 'font-family': 'inherit' });
    if (cfg.label) { svg.setAttribute('role', 'img'); svg.appendChild(el(doc, 'title', {}, cfg.label)); }
    const s = f / 17;
    const T = Math.round((f * 26) / 17);
    const axes = cfg.axes || {};
    const ax = axes.x || {}, ay = axes.y || {}, ay2 = axes.y2 || {};
    const mixedKinds = ['column', 'line', 'area', 'scatter'];
    const mixed = mixedKinds.includes(type) && series.some((x) => x.axis === 'secondary' || (x.kind && x.kind !== type));
    const secondary = mixed && series.some((x) => x.axis === 'secondary');
    const title = String(cfg.title == null ? '' : cfg.title).trim();
    const pad = {
      left: 64 * s + (ay.title ? 1.4 * f : 0),
      right: 16 * s + (secondary ? 52 * s + (ay2.title ? 1.4 * f : 0) : 0),
      top: title ? T + 28 * s : 14 * s,
      bottom: 38 * s + (ax.title ? 1.4 * f : 0),
    };
    if (title) svg.appendChild(el(doc, 'text', { x: coord(w / 2), y: coord(T + 6 * s), 'text-anchor': 'middle', 'font-size': T, 'font-weight': 600, fill: theme.text }, title));
    if (type === 'bar' && !mixed) {
      const longest = Math.max(0, ...labels.map((l) => l.length));
      pad.left = Math.max(pad.left, Math.min(0.4 * w, longest * f * 0.55 + 16 * s) + (ay.title ? 1.4 * f : 0));
    }
    const round = type === 'pie' || type === 'donut';
    const legendNames = round ? labels : series.map((x) => x.name + (mixed && x.axis === 'secondary' ? ' (right axis)' : ''));
    const legendSide = cfg.legend && cfg.legend !== 'none' && (series.length >= 2 || round) ? cfg.legend : null;
    const legendWidth = Math.max(0, ...legendNames.map((n) => n.length)) * 0.6 * f + 1.6 * f;
    if (legendSide === 'right') pad.right += legendWidth + 12;
    else if (legendSide === 'left') pad.left += legendWidth;
    else if (legendSide === 'top') pad.top += 1.5 * f;
    else if (legendSide === 'bottom') pad.bottom += 1.5 * f;
    const plot = { x: pad.left, y: pad.top, w: Math.max(1, w - pad.left - pad.right), h: Math.max(1, h - pad.top - pad.bottom) };
    const g = el(doc, 'g', {});
    svg.appendChild(g);
    const ctx = {
      doc, g, plot, labels, series, cfg, type, ay, ay2, ax, w, h, s, legendSide, legendWidth,
      dataX: Array.isArray(d.x) ? d.x : null, xDates: d.xDates === true,
    };

    if (round) drawPie(ctx);
    else if (mixed) drawMixed(ctx);
    else if (type === 'bar') drawBars(ctx);
    else if (type === 'column') drawColumns(ctx);
    else if (type === 'scatter') drawScatter(ctx);
    else drawLines(ctx, type === 'area');

    if (ax.title) g.appendChild(label(doc, plot.x + plot.w / 2, plot.y + plot.h + 2.9 * f, ax.title, 'middle', theme.text));
    if (ay.title) {
      const cy = plot.y + plot.h / 2;
      g.appendChild(el(doc, 'text', { x: coord(f), y: coord(cy), 'text-anchor': 'middle', 'font-size': f, fill: theme.text, transform: `rotate(-90 ${coord(f)} ${coord(cy)})` }, ay.title));
    }
    if (secondary && ay2.title) {
      const x = plot.x + plot.w + 52 * s + 0.7 * f, cy = plot.y + plot.h / 2;
      g.appendChild(el(doc, 'text', { x: coord(x), y: coord(cy), 'text-anchor': 'middle', 'font-size': f, fill: theme.text, transform: `rotate(90 ${coord(x)} ${coord(cy)})` }, ay2.title));
    }
    if (legendSide) drawLegend(ctx, legendNames);
    host.appendChild(svg);
    host.__qvChartSeries = series.map((x) => {
      const entry = { name: x.name, labels: labels.slice(), values: x.values.slice() };
      if (type === 'scatter' && (Array.isArray(x.x) || Array.isArray(d.x))) {
        entry.x = (Array.isArray(x.x) ? x.x : d.x).slice();
        if (d.xDates) entry.xDates = true;
      }
      return entry;
    });
  }

  function valueAxis(ctx, sc, percent, right) {
    const { doc, g, plot } = ctx;
    const grid = right || ctx.ay.grid !== false;
    for (let i = 0; i <= 4; i++) {
      const v = sc.bottom + (i * (sc.top - sc.bottom)) / 4;
      const y = plot.y + plot.h - (i / 4) * plot.h;
      if (!right && (grid || i === 0)) g.appendChild(el(doc, 'line', { x1: coord(plot.x), y1: coord(y), x2: coord(plot.x + plot.w), y2: coord(y), stroke: theme.border, 'stroke-width': 1 }));
      const text = fmt(v) + (percent ? '%' : '');
      g.appendChild(right ? label(doc, plot.x + plot.w + 8, y + 0.35 * f, text, 'start') : label(doc, plot.x - 8, y + 0.35 * f, text, 'end'));
    }
  }

  const yOf = (plot, sc) => (v) => plot.y + plot.h - ((v - sc.bottom) / (sc.top - sc.bottom)) * plot.h;

  function categoryLabels(ctx, positions) {
    const { doc, g, plot, labels } = ctx;
    if (!labels.length) return;
    const step = positions.length > 1 ? Math.abs(positions[1] - positions[0]) : plot.w;
    const widest = Math.max(0, ...labels.map((l) => l.length)) * 0.6 * f + 0.5 * f;
    const k = Math.max(1, Math.ceil(widest / (step || 1)));
    labels.forEach((l, i) => {
      if (i % k) return;
      g.appendChild(label(doc, positions[i], plot.y + plot.h + 1.41 * f, l, 'middle'));
    });
  }

  const bandCentres = (plot, n) => Array.from({ length: n }, (_, i) => plot.x + (i + 0.5) * (plot.w / Math.max(n, 1)));
  const pointXs = (plot, n) => Array.from({ length: n }, (_, i) => (n === 1 ? plot.x : plot.x + (i * plot.w) / (n - 1)));

  function tip(name, labelText, value) { return `${name}, ${labelText}: ${fmt(value)}`; }

  function columnScale(ctx) {
    const { series, labels, cfg } = ctx;
    const percent = cfg.stacked === 'percent';
    if (cfg.stacked === 'stacked' || percent) {
      const piles = stackedValues(series, labels.length, percent, false);
      const ends = [];
      piles.forEach((p) => p.forEach((seg) => { if (seg) ends.push(seg[0], seg[1]); }));
      return { piles, sc: percent ? { bottom: 0, top: 100 } : valueScale(ends, ctx.ay), percent };
    }
    return { piles: null, sc: valueScale(series.flatMap((x) => x.values), ctx.ay), percent: false };
  }

  function drawColumns(ctx) {
    const { doc, g, plot, series, labels } = ctx;
    const { piles, sc, percent } = columnScale(ctx);
    valueAxis(ctx, sc, percent);
    const y = yOf(plot, sc);
    const n = labels.length;
    const band = plot.w / Math.max(n, 1);
    const slots = piles ? 1 : Math.max(series.length, 1);
    const slot = (band * 0.7) / slots;
    const bars = barMaker(doc, g);
    for (let i = 0; i < n; i++) {
      series.forEach((ser, k) => {
        const seg = piles ? piles[k][i] : finite(ser.values[i]) ? [0, ser.values[i]] : null;
        if (!seg) return;
        const x = plot.x + i * band + band * 0.15 + (piles ? 0 : k) * slot;
        const y0 = y(seg[0]), y1 = y(seg[1]);
        bars.add(k, x, Math.min(y0, y1), slot, Math.abs(y1 - y0), () => tip(ser.name, labels[i], ser.values[i]));
      });
    }
    bars.done();
    categoryLabels(ctx, bandCentres(plot, n));
  }

  function drawBars(ctx) {
    const { doc, g, plot, series, labels } = ctx;
    const { piles, sc, percent } = columnScale(ctx);
    const x = (v) => plot.x + ((v - sc.bottom) / (sc.top - sc.bottom)) * plot.w;
    const grid = ctx.ay.grid !== false;
    for (let i = 0; i <= 4; i++) {
      const v = sc.bottom + (i * (sc.top - sc.bottom)) / 4;
      const px = x(v);
      if (grid || i === 0) g.appendChild(el(doc, 'line', { x1: coord(px), y1: coord(plot.y), x2: coord(px), y2: coord(plot.y + plot.h), stroke: theme.border, 'stroke-width': 1 }));
      g.appendChild(label(doc, px, plot.y + plot.h + 1.41 * f, fmt(v) + (percent ? '%' : ''), 'middle'));
    }
    const n = labels.length;
    const band = plot.h / Math.max(n, 1);
    const slots = piles ? 1 : Math.max(series.length, 1);
    const slot = (band * 0.7) / slots;
    const bars = barMaker(doc, g);
    for (let i = 0; i < n; i++) {
      g.appendChild(label(doc, plot.x - 8, plot.y + (i + 0.5) * band + 0.35 * f, labels[i], 'end'));
      series.forEach((ser, k) => {
        const seg = piles ? piles[k][i] : finite(ser.values[i]) ? [0, ser.values[i]] : null;
        if (!seg) return;
        const top = plot.y + i * band + band * 0.15 + (piles ? 0 : k) * slot;
        const x0 = x(seg[0]), x1 = x(seg[1]);
        bars.add(k, Math.min(x0, x1), top, Math.abs(x1 - x0), slot, () => tip(ser.name, labels[i], ser.values[i]));
      });
    }
    bars.done();
  }

  // Runs of consecutive points without a gap.
  function runs(points) {
    const out = [];
    let run = [];
    for (const p of points) {
      if (p) run.push(p);
      else if (run.length) { out.push(run); run = []; }
    }
    if (run.length) out.push(run);
    return out;
  }

  function drawLines(ctx, area) {
    const { doc, g, plot, series, labels, cfg } = ctx;
    const stacked = area && (cfg.stacked === 'stacked' || cfg.stacked === 'percent');
    const percent = area && cfg.stacked === 'percent';
    const n = labels.length;
    const piles = stacked ? stackedValues(series, n, percent, true) : null;
    const ends = [];
    if (piles) piles.forEach((p) => p.forEach((seg) => { if (seg) ends.push(seg[0], seg[1]); }));
    const sc = percent ? { bottom: 0, top: 100 } : valueScale(piles ? ends : series.flatMap((x) => x.values), ctx.ay);
    valueAxis(ctx, sc, percent);
    const y = yOf(plot, sc);
    const xs = pointXs(plot, n);
    const base = y(Math.min(Math.max(0, sc.bottom), sc.top));
    series.forEach((ser, k) => {
      const colour = seriesColour(k);
      const pts = xs.map((px, i) => {
        if (piles) return piles[k][i] ? { x: px, y: y(piles[k][i][1]), low: y(piles[k][i][0]), i } : null;
        return finite(ser.values[i]) ? { x: px, y: y(ser.values[i]), low: base, i } : null;
      });
      // Each point's coordinates are written once, for its line, its area and its dot.
      for (const p of pts) if (p) p.xy = `${coord(p.x)},${coord(p.y)}`;
      for (const run of runs(pts)) {
        if (area) {
          const top = run.map((p) => p.xy).join(' L');
          const bottom = run.slice().reverse().map((p) => `${coord(p.x)},${coord(p.low)}`).join(' L');
          g.appendChild(el(doc, 'path', { d: `M${top} L${bottom} Z`, fill: colour, 'fill-opacity': stacked ? 0.55 : 0.22, stroke: 'none' }));
        }
        g.appendChild(el(doc, 'polyline', { points: run.map((p) => p.xy).join(' '), fill: 'none', stroke: colour, 'stroke-width': 2.5, 'stroke-linejoin': 'round', 'stroke-linecap': 'round' }));
      }
      dots(doc, g, pts, 3.5, colour, (p) => tip(ser.name, labels[p.i], ser.values[p.i]));
    });
    categoryLabels(ctx, xs);
  }

  function acrossAxis(values) {
    const xs = values.filter(finite);
    if (!xs.length) return { lo: 0, hi: 1, ticks: [0, 0.25, 0.5, 0.75, 1] };
    const lo = Math.min(...xs), hi = Math.max(...xs);
    const span = hi - lo;
    if (lo > 0 && span > 0 && span < hi / 6) {
      const fifth = span / 5;
      const p = Math.pow(10, Math.floor(Math.log10(fifth)));
      let step = 10 * p;
      for (const m of [1, 2, 2.5, 5, 10]) if (m * p >= fifth - 1e-9 * p) { step = m * p; break; }
      const start = Math.floor(lo / step + 1e-9) * step;
      const end = Math.ceil(hi / step - 1e-9) * step;
      const ticks = [];
      for (let t = start; t <= end + step * 1e-9; t += step) ticks.push(Math.round(t / step) * step);
      return { lo: start, hi: end, ticks };
    }
    const sc = valueScale(xs, {});
    return { lo: sc.bottom, hi: sc.top, ticks: [0, 1, 2, 3, 4].map((i) => sc.bottom + (i * (sc.top - sc.bottom)) / 4) };
  }

  function drawScatter(ctx) {
    const { doc, g, plot, series, labels, cfg } = ctx;
    const across = series.some((x) => Array.isArray(x.x)) || Array.isArray(ctx.dataX);
    const sc = valueScale(series.flatMap((x) => x.values), ctx.ay);
    valueAxis(ctx, sc, false);
    const y = yOf(plot, sc);
    if (!across) {
      const xs = pointXs(plot, labels.length);
      series.forEach((ser, k) => ser.values.forEach((v, i) => {
        if (finite(v)) g.appendChild(titled(doc, el(doc, 'circle', { cx: coord(xs[i]), cy: coord(y(v)), r: 5, 'fill-opacity': 0.85, fill: seriesColour(k) }), tip(ser.name, labels[i], v)));
      }));
      categoryLabels(ctx, xs);
      return;
    }
    const xsOf = (ser) => (Array.isArray(ser.x) ? ser.x : ctx.dataX || []);
    const axis = acrossAxis(series.flatMap(xsOf));
    const px = (v) => plot.x + ((v - axis.lo) / (axis.hi - axis.lo || 1)) * plot.w;
    const across_text = (v) => (ctx.xDates ? dayText(v, cfg.xFormat) : fmt(v));
    for (const t of axis.ticks) g.appendChild(label(doc, px(t), plot.y + plot.h + 1.41 * f, across_text(t), 'middle'));
    series.forEach((ser, k) => {
      const colour = seriesColour(k);
      const xv = xsOf(ser);
      const pts = ser.values.map((v, i) => (finite(v) && finite(xv[i]) ? { x: px(xv[i]), y: y(v), i } : null));
      if (cfg.lines) {
        for (const run of runs(pts)) {
          if (run.length < 2) continue;
          g.appendChild(el(doc, 'polyline', { points: run.map((p) => `${p.x.toFixed(2)},${p.y.toFixed(2)}`).join(' '), fill: 'none', stroke: colour, 'stroke-width': 2.5, 'stroke-linejoin': 'round', 'stroke-linecap': 'round' }));
        }
      }
      if (cfg.markers === false) return;
      for (const p of pts) if (p) g.appendChild(titled(doc, el(doc, 'circle', { cx: coord(p.x), cy: coord(p.y), r: 5, 'fill-opacity': 0.85, fill: colour }), `${ser.name}: ${across_text(xv[p.i])}, ${fmt(ser.values[p.i])}`));
    });
  }

  function drawMixed(ctx) {
    const { doc, g, plot, series, labels, cfg, type } = ctx;
    const kindOf = (x) => (['column', 'line', 'area', 'scatter'].includes(x.kind) ? x.kind : type);
    const sides = { left: series.filter((x) => x.axis !== 'secondary'), right: series.filter((x) => x.axis === 'secondary') };
    const stackedCols = cfg.stacked === 'stacked';
    const scaleFor = (list, axis) => {
      const vals = [];
      const cols = list.filter((x) => kindOf(x) === 'column');
      if (stackedCols && cols.length >= 2) stackedValues(cols, labels.length, false, false).forEach((p) => p.forEach((seg) => { if (seg) vals.push(seg[1]); }));
      else cols.forEach((x) => vals.push(...x.values));
      list.filter((x) => kindOf(x) !== 'column').forEach((x) => vals.push(...x.values));
      return valueScale(vals, axis);
    };
    const scLeft = scaleFor(sides.left, ctx.ay);
    const scRight = sides.right.length ? scaleFor(sides.right, ctx.ay2) : null;
    valueAxis(ctx, scLeft, false);
    if (scRight) valueAxis(ctx, scRight, false, true);
    const yFor = (x) => yOf(plot, x.axis === 'secondary' && scRight ? scRight : scLeft);
    const n = labels.length;
    const colSeries = series.filter((x) => kindOf(x) === 'column');
    const band = plot.w / Math.max(n, 1);
    const positions = colSeries.length ? bandCentres(plot, n) : pointXs(plot, n);
    // Columns first, then everything drawn over them.
    const slotCount = stackedCols ? (sides.right.some((x) => kindOf(x) === 'column') && sides.left.some((x) => kindOf(x) === 'column') ? 2 : 1) : Math.max(colSeries.length, 1);
    const slot = (band * 0.7) / slotCount;
    const pileOf = { left: new Array(n).fill(0).map(() => [0, 0]), right: new Array(n).fill(0).map(() => [0, 0]) };
    const bars = barMaker(doc, g);
    colSeries.forEach((ser, c) => {
      const k = series.indexOf(ser);
      const side = ser.axis === 'secondary' ? 'right' : 'left';
      const y = yFor(ser);
      ser.values.forEach((v, i) => {
        if (!finite(v)) return;
        let seg = [0, v];
        let slotIndex = c;
        if (stackedCols) {
          const p = pileOf[side][i];
          seg = v >= 0 ? [p[0], p[0] + v] : [p[1], p[1] + v];
          if (v >= 0) p[0] += v; else p[1] += v;
          slotIndex = slotCount === 2 && side === 'right' ? 1 : 0;
        }
        const x = plot.x + i * band + band * 0.15 + slotIndex * slot;
        const y0 = y(seg[0]), y1 = y(seg[1]);
        bars.add(k, x, Math.min(y0, y1), slot, Math.abs(y1 - y0), () => tip(ser.name + (side === 'right' ? ' (right axis)' : ''), labels[i], v));
      });
    });
    bars.done();
    series.forEach((ser, k) => {
      const kind = kindOf(ser);
      if (kind === 'column') return;
      const y = yFor(ser);
      const colour = seriesColour(k);
      const name = ser.name + (ser.axis === 'secondary' ? ' (right axis)' : '');
      const pts = ser.values.map((v, i) => (finite(v) ? { x: positions[i], y: y(v), i } : null));
      if (kind !== 'scatter') {
        const base = y(0);
        for (const run of runs(pts)) {
          if (kind === 'area') g.appendChild(el(doc, 'path', { d: `M${run.map((p) => `${coord(p.x)},${coord(p.y)}`).join(' L')} L${run.slice().reverse().map((p) => `${coord(p.x)},${coord(base)}`).join(' L')} Z`, fill: colour, 'fill-opacity': 0.22, stroke: 'none' }));
          g.appendChild(el(doc, 'polyline', { points: run.map((p) => `${coord(p.x)},${coord(p.y)}`).join(' '), fill: 'none', stroke: colour, 'stroke-width': 2.5, 'stroke-linejoin': 'round', 'stroke-linecap': 'round' }));
        }
      }
      dots(doc, g, pts, kind === 'scatter' ? 5 : 3.5, colour, (p) => tip(name, labels[p.i], ser.values[p.i]));
    });
    categoryLabels(ctx, positions);
  }

  function drawPie(ctx) {
    const { doc, g, plot, series, labels, type, w, h } = ctx;
    const first = series[0];
    if (!first) return;
    const values = first.values.map((v) => (finite(v) && v > 0 ? v : 0));
    const total = values.reduce((a, v) => a + v, 0);
    if (!(total > 0)) return;
    let left = 12, right = w - 12, bottom = h - 12;
    const top = Math.max(12, plot.y);
    if (ctx.legendSide === 'right') right -= ctx.legendWidth + 12;
    if (ctx.legendSide === 'left') left += ctx.legendWidth;
    if (ctx.legendSide === 'bottom') bottom -= 1.5 * f;
    const r = Math.max(1, Math.min(right - left, bottom - top) / 2);
    const cx = (left + right) / 2, cy = (top + bottom) / 2;
    const inner = type === 'donut' ? 0.58 * r : 0;
    const pt = (a, rad) => `${coord(cx + rad * Math.cos(a))},${coord(cy + rad * Math.sin(a))}`;
    let start = -Math.PI / 2;
    values.forEach((v, i) => {
      if (v === 0) return;
      const sweep = Math.min((v / total) * 2 * Math.PI, MAX_SWEEP);
      const end = start + sweep;
      const large = sweep > Math.PI ? 1 : 0;
      const d = inner
        ? `M${pt(start, r)} A${coord(r)},${coord(r)} 0 ${large} 1 ${pt(end, r)} L${pt(end, inner)} A${coord(inner)},${coord(inner)} 0 ${large} 0 ${pt(start, inner)} Z`
        : `M${coord(cx)},${coord(cy)} L${pt(start, r)} A${coord(r)},${coord(r)} 0 ${large} 1 ${pt(end, r)} Z`;
      g.appendChild(titled(doc, el(doc, 'path', { d, fill: seriesColour(i) }), `${labels[i] == null ? '' : labels[i]}: ${fmt(first.values[i])}`));
      start = end;
    });
  }

  function drawLegend(ctx, names) {
    const { doc, g, plot, legendSide, legendWidth, ax } = ctx;
    const swatch = Math.round(0.7 * f);
    const row = 1.5 * f;
    let x, y, dx = 0, dy = 0;
    if (legendSide === 'right' || legendSide === 'left') {
      x = legendSide === 'right' ? plot.x + plot.w + 12 : plot.x - legendWidth;
      y = plot.y + plot.h / 2 - (names.length * row) / 2 + f;
      dy = row;
    } else {
      x = plot.x;
      y = legendSide === 'top' ? plot.y - 0.6 * f : plot.y + plot.h + 2.9 * f + (ax.title ? 1.4 * f : 0);
      dx = legendWidth;
    }
    names.forEach((name, i) => {
      const ex = x + i * dx, ey = y + i * dy;
      g.appendChild(el(doc, 'rect', { x: coord(ex), y: coord(ey - swatch), width: swatch, height: swatch, rx: 2, fill: seriesColour(i) }));
      g.appendChild(label(doc, ex + swatch + 6, ey, name, 'start', theme.text));
    });
  }

  return Object.freeze({
    TYPES, DECK_THEME, render, parseCsv, toCsv, toRecords, toNumber, buildSeries, isoDay, dayText,
  });
})();

if (typeof window !== 'undefined') window.Charts = Charts;
