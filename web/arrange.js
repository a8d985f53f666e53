// Arrange: transform arithmetic and the rules of alignment, spreading, grouping and the Size and Position
// readouts. A transform is read whole as one matrix, changed and written back in one form, so a move runs
// along the slide's axes after a turn and repeated drags never grow the value. Pure functions.
'use strict';

const Arrange = (() => {
  const IDENTITY = Object.freeze([1, 0, 0, 1, 0, 0]);
  const round = (v, places) => {
    const f = 10 ** places;
    const r = Math.round(v * f) / f;
    return Object.is(r, -0) ? 0 : r;
  };

  // multiply(m, n): n applied first, then m (the CSS order of "m n").
  function multiply(m, n) {
    return [
      m[0] * n[0] + m[2] * n[1],
      m[1] * n[0] + m[3] * n[1],
      m[0] * n[2] + m[2] * n[3],
      m[1] * n[2] + m[3] * n[3],
      m[0] * n[4] + m[2] * n[5] + m[4],
      m[1] * n[4] + m[3] * n[5] + m[5],
    ];
  }

  const NUMBER = '[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?';
  const NUMBER_RE = new RegExp('^' + NUMBER + '$');
  const LENGTH_RE = new RegExp('^(' + NUMBER + ')(px|vmin)$');
  const ANGLE_RE = new RegExp('^(' + NUMBER + ')(deg|rad|turn)$');

  function number(t) {
    return NUMBER_RE.test(t) ? Number(t) : null;
  }
  function length(t, vmin) {
    if (t === '0') return 0;
    const m = LENGTH_RE.exec(t);
    if (!m) return null;
    return m[2] === 'px' ? Number(m[1]) : Number(m[1]) * vmin;
  }
  function angle(t) {
    if (t === '0') return 0;
    const m = ANGLE_RE.exec(t);
    if (!m) return null;
    const v = Number(m[1]);
    return m[2] === 'deg' ? (v * Math.PI) / 180 : m[2] === 'rad' ? v : v * 2 * Math.PI;
  }
  const rotation = (r) => [Math.cos(r), Math.sin(r), -Math.sin(r), Math.cos(r), 0, 0];

  function callMatrix(name, args, vmin) {
    const n = args.length;
    switch (name.toLowerCase()) {
      case 'translate': {
        if (n < 1 || n > 2) return null;
        const x = length(args[0], vmin);
        const y = n === 2 ? length(args[1], vmin) : 0;
        return x === null || y === null ? null : [1, 0, 0, 1, x, y];
      }
      case 'translatex': {
        const x = n === 1 ? length(args[0], vmin) : null;
        return x === null ? null : [1, 0, 0, 1, x, 0];
      }
      case 'translatey': {
        const y = n === 1 ? length(args[0], vmin) : null;
        return y === null ? null : [1, 0, 0, 1, 0, y];
      }
      case 'rotate': {
        const r = n === 1 ? angle(args[0]) : null;
        return r === null ? null : rotation(r);
      }
      case 'scale': {
        if (n < 1 || n > 2) return null;
        const sx = number(args[0]);
        const sy = n === 2 ? number(args[1]) : sx;
        return sx === null || sy === null ? null : [sx, 0, 0, sy, 0, 0];
      }
      case 'scalex': {
        const s = n === 1 ? number(args[0]) : null;
        return s === null ? null : [s, 0, 0, 1, 0, 0];
      }
      case 'scaley': {
        const s = n === 1 ? number(args[0]) : null;
        return s === null ? null : [1, 0, 0, s, 0, 0];
      }
      case 'matrix': {
        if (n !== 6) return null;
        const v = args.map(number);
        return v.some((x) => x === null) ? null : v;
      }
      default:
        return null;
    }
  }

  // The transform text as one matrix in pixels; null when any part of it cannot be read.
  function parse(text, vminPx) {
    const vmin = vminPx > 0 ? vminPx : 1;
    const t = typeof text === 'string' ? text.trim() : '';
    if (t === '' || t === 'none') return [...IDENTITY];
    const call = /\s*([a-zA-Z]+)\(([^()]*)\)\s*/y;
    let m = [...IDENTITY];
    let at = 0;
    let calls = 0;
    while (at < t.length) {
      call.lastIndex = at;
      const hit = call.exec(t);
      if (!hit) return null;
      const args = hit[2].split(',').map((a) => a.trim());
      const one = callMatrix(hit[1], args, vmin);
      if (!one) return null;
      m = multiply(m, one);
      at = call.lastIndex;
      calls += 1;
    }
    return calls ? m : null;
  }

  function decompose(m, vminPx) {
    const vmin = vminPx > 0 ? vminPx : 1;
    const [a, b, c, d, e, f] = m;
    const sx = Math.hypot(a, b);
    const det = a * d - b * c;
    let rotate = sx ? (Math.atan2(b, a) * 180) / Math.PI : 0;
    let scaleX = sx || 1;
    let scaleY = sx ? det / sx : 1;
    // A mirror is written as a half turn with x mirrored, so a sideways flip reads scale(-1, 1).
    if (scaleY < 0) {
      rotate += 180;
      scaleX = -scaleX;
      scaleY = -scaleY;
    }
    return { x: e / vmin, y: f / vmin, rotate, scaleX, scaleY };
  }

  function compose(parts, vminPx) {
    const vmin = vminPx > 0 ? vminPx : 1;
    const r = (parts.rotate * Math.PI) / 180;
    let m = [1, 0, 0, 1, parts.x * vmin, parts.y * vmin];
    m = multiply(m, rotation(r));
    return multiply(m, [parts.scaleX, 0, 0, parts.scaleY, 0, 0]);
  }

  function normalAngle(deg) {
    let r = round(deg, 2) % 360;
    if (r <= -180) r += 360;
    if (r > 180) r -= 360;
    return round(r, 2);
  }

  function format(parts) {
    const out = [];
    const x = round(parts.x, 2);
    const y = round(parts.y, 2);
    if (x !== 0 || y !== 0) out.push(`translate(${x}vmin, ${y}vmin)`);
    const r = normalAngle(parts.rotate);
    if (r !== 0) out.push(`rotate(${r}deg)`);
    const sx = round(parts.scaleX, 4);
    const sy = round(parts.scaleY, 4);
    if (sx !== 1 || sy !== 1) out.push(`scale(${sx}, ${sy})`);
    return out.join(' ');
  }

  // op: {move: [dx px, dy px]}, {turn: deg}, {turnTo: deg} or {flip: "x" | "y"}.
  function change(base, op, vminPx) {
    const vmin = vminPx > 0 ? vminPx : 1;
    const m = parse(base, vmin);
    if (!m) {
      let tail = '';
      if (op.move) tail = `translate(${round(op.move[0] / vmin, 2)}vmin, ${round(op.move[1] / vmin, 2)}vmin)`;
      else if (op.turn !== undefined) tail = `rotate(${round(op.turn, 2)}deg)`;
      else if (op.turnTo !== undefined) tail = `rotate(${round(op.turnTo, 2)}deg)`;
      else if (op.flip) tail = op.flip === 'y' ? 'scaleY(-1)' : 'scaleX(-1)';
      return String(base).trim() + (tail ? ' ' + tail : '');
    }
    const p = decompose(m, vmin);
    if (op.move) {
      p.x += op.move[0] / vmin;
      p.y += op.move[1] / vmin;
    } else if (op.turn !== undefined) p.rotate += op.turn;
    else if (op.turnTo !== undefined) p.rotate = op.turnTo;
    else if (op.flip === 'x') p.scaleX = -p.scaleX;
    else if (op.flip === 'y') p.scaleY = -p.scaleY;
    return format(decompose(compose(p, vmin), vmin));
  }

  function rotationOf(text, vminPx) {
    const m = parse(text, vminPx);
    if (!m) return 0;
    const r = normalAngle(decompose(m, vminPx).rotate);
    return r === -180 ? 180 : r;
  }

  // Boxes come as {x, y, width, height} or {left, top, width, height}.
  const box = (r) => ({
    x: Number(r.x ?? r.left) || 0,
    y: Number(r.y ?? r.top) || 0,
    width: Number(r.width ?? r.w) || 0,
    height: Number(r.height ?? r.h) || 0,
  });

  function alignDelta(kind, rect, area) {
    const r = box(rect);
    const a = box(area);
    let dx = 0;
    let dy = 0;
    if (kind === 'left') dx = a.x - r.x;
    else if (kind === 'center') dx = a.x + (a.width - r.width) / 2 - r.x;
    else if (kind === 'right') dx = a.x + a.width - r.width - r.x;
    else if (kind === 'top') dy = a.y - r.y;
    else if (kind === 'middle') dy = a.y + (a.height - r.height) / 2 - r.y;
    else if (kind === 'bottom') dy = a.y + a.height - r.height - r.y;
    return { dx: round(dx, 2), dy: round(dy, 2) };
  }

  function unionRect(rects) {
    const list = rects.filter(Boolean).map(box);
    if (!list.length) return null;
    const x = Math.min(...list.map((r) => r.x));
    const y = Math.min(...list.map((r) => r.y));
    const right = Math.max(...list.map((r) => r.x + r.width));
    const bottom = Math.max(...list.map((r) => r.y + r.height));
    return { x, y, width: right - x, height: bottom - y };
  }

  const groupOf = (sel) => (sel && typeof sel.group === 'string' && sel.group !== '' ? sel.group : null);

  // What moves as one: each group (its members, the union of their boxes) and each ungrouped object alone,
  // in order of first appearance.
  function units(sels) {
    const out = [];
    const byGroup = new Map();
    for (const sel of sels) {
      const g = groupOf(sel);
      if (g && byGroup.has(g)) {
        byGroup.get(g).members.push(sel);
        continue;
      }
      const unit = { group: g, members: [sel] };
      if (g) byGroup.set(g, unit);
      out.push(unit);
    }
    for (const u of out) u.rect = unionRect(u.members.map((m) => m.rect));
    return out;
  }

  // One offset per unit, in the list's order.
  function alignUnits(kind, list, area) {
    return list.map((u) => alignDelta(kind, u.rect, area));
  }

  function distributeUnits(axis, list, area) {
    const horizontal = axis !== 'v';
    if (list.length < (area ? 2 : 3)) return null;
    const startOf = (r) => (horizontal ? r.x : r.y);
    const sizeOf = (r) => (horizontal ? r.width : r.height);
    const order = list.map((u, i) => ({ i, r: box(u.rect) })).sort((a, b) => startOf(a.r) - startOf(b.r));
    let start;
    let end;
    if (area) {
      const a = box(area);
      start = startOf(a);
      end = start + sizeOf(a);
    } else {
      start = startOf(order[0].r);
      const last = order[order.length - 1].r;
      end = startOf(last) + sizeOf(last);
    }
    const total = order.reduce((s, o) => s + sizeOf(o.r), 0);
    const gap = (end - start - total) / (order.length - 1);
    const out = list.map(() => ({ dx: 0, dy: 0 }));
    let at = start;
    for (const o of order) {
      const move = round(at - startOf(o.r), 2);
      out[o.i] = horizontal ? { dx: move, dy: 0 } : { dx: 0, dy: move };
      at += sizeOf(o.r) + gap;
    }
    return out;
  }

  function newGroupId(taken) {
    const used = new Set(taken);
    let n = used.size + 1;
    while (used.has('g' + n)) n += 1;
    return 'g' + n;
  }

  function designScale(slide, designWidth) {
    const w = slide ? box(slide).width : 0;
    return w > 0 && designWidth > 0 ? designWidth / w : 1;
  }

  // sel: {rect (drawn box), size (the box before any turn, optional), slide, transform, vmin}.
  function readout(sel, designWidth) {
    const f = designScale(sel.slide, designWidth);
    const r = box(sel.rect);
    const s = sel.size ? box(sel.size) : r;
    const slide = sel.slide ? box(sel.slide) : { x: 0, y: 0 };
    return {
      x: Math.round((r.x - slide.x) * f),
      y: Math.round((r.y - slide.y) * f),
      width: Math.round(s.width * f),
      height: Math.round(s.height * f),
      rotation: rotationOf(sel.transform || '', sel.vmin),
    };
  }

  const typed = (v) => (v === '' || v === null || v === undefined || !Number.isFinite(Number(v)) ? null : Number(v));

  function positionDelta(sel, x, y, designWidth) {
    const f = designScale(sel.slide, designWidth);
    const r = box(sel.rect);
    const slide = sel.slide ? box(sel.slide) : { x: 0, y: 0 };
    const tx = typed(x);
    const ty = typed(y);
    return {
      dx: tx === null ? 0 : round(tx / f + slide.x - r.x, 2),
      dy: ty === null ? 0 : round(ty / f + slide.y - r.y, 2),
    };
  }

  // changed: "width" or "height"; with lock on the other side follows the box's proportion.
  function sizeStyles(sel, changed, value, lock, designWidth) {
    const v = typed(value);
    if (v === null || v < 1) return null;
    const f = designScale(sel.slide, designWidth);
    const vmin = sel.vmin > 0 ? sel.vmin : 1;
    const s = box(sel.size || sel.rect);
    const px = v / f;
    const out = {};
    out[changed] = round(px / vmin, 2) + 'vmin';
    if (lock && s.width > 0 && s.height > 0) {
      const other = changed === 'width' ? 'height' : 'width';
      const ratio = changed === 'width' ? s.height / s.width : s.width / s.height;
      out[other] = round((px * ratio) / vmin, 2) + 'vmin';
    }
    return out;
  }

  // The new order of a parent's n children (an array of old indices) when the selected ones go to the front
  // ("front", drawn last), the back, one step back ("up": Send backward) or one step forward ("down": Bring
  // forward). Selected children keep their order among themselves.
  function reorder(kind, n, selected) {
    const chosen = new Set(selected);
    let order = [...Array(n).keys()];
    if (kind === 'front') order = [...order.filter((i) => !chosen.has(i)), ...order.filter((i) => chosen.has(i))];
    else if (kind === 'back') order = [...order.filter((i) => chosen.has(i)), ...order.filter((i) => !chosen.has(i))];
    else if (kind === 'up') {
      for (let at = 1; at < order.length; at += 1) {
        if (chosen.has(order[at]) && !chosen.has(order[at - 1])) [order[at - 1], order[at]] = [order[at], order[at - 1]];
      }
    } else if (kind === 'down') {
      for (let at = order.length - 2; at >= 0; at -= 1) {
        if (chosen.has(order[at]) && !chosen.has(order[at + 1])) [order[at], order[at + 1]] = [order[at + 1], order[at]];
      }
    }
    return order;
  }

  return Object.freeze({
    reorder, IDENTITY, parse, matrixOf: parse, decompose, compose, format, change, rotationOf, alignDelta, unionRect, units,
    alignUnits, distributeUnits, newGroupId, designScale, readout, positionDelta, sizeStyles, multiply,
  });
})();
