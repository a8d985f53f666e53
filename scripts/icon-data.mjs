// Writes the icon picker's geometry file from the two icon packages that package-lock.json installs:
// node scripts/icon-data.mjs OUT. Each icon becomes a list of parts ({d}, {d, r: "evenodd"} or {c: [cx, cy, r]}),
// the one form the page draws from; the few rectangles are written as path data so the page needs no third kind.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const SETS = [
  { key: 'bootstrap', dir: 'node_modules/bootstrap-icons/icons', version: '1.13.1', pkg: 'node_modules/bootstrap-icons/package.json',
    keep: () => true },
  // The outlined style only; its "-fill" variants would double the set with near-copies.
  { key: 'material', dir: 'node_modules/@material-symbols/svg-400/outlined', version: '0.45.10',
    pkg: 'node_modules/@material-symbols/svg-400/package.json', keep: (name) => !name.endsWith('-fill') },
];

const attrsOf = (tag) => {
  const out = {};
  for (const m of tag.matchAll(/([a-zA-Z:-]+)\s*=\s*"([^"]*)"/g)) out[m[1]] = m[2];
  return out;
};
const num = (v, what) => {
  const n = Number(v);
  if (!Number.isFinite(n)) throw new Error(what + ' is not a number: ' + v);
  return n;
};
const fmt = (n) => String(Math.round(n * 1e4) / 1e4);

// A rectangle with rounded corners as a closed path; a transform is taken only when it keeps the axes (a
// mirror or a shift), which is all the packages use.
function rectPath(a, file) {
  let x = num(a.x || 0, 'x');
  let y = num(a.y || 0, 'y');
  let w = num(a.width, 'width');
  let h = num(a.height, 'height');
  let rx = num(a.rx !== undefined ? a.rx : a.ry || 0, 'rx');
  let ry = num(a.ry !== undefined ? a.ry : a.rx || 0, 'ry');
  if (a.transform) {
    const m = /^matrix\(([^)]*)\)$/.exec(a.transform.trim());
    const v = m ? m[1].trim().split(/[\s,]+/).map((s) => num(s, 'matrix')) : null;
    if (!v || v.length !== 6 || v[1] !== 0 || v[2] !== 0) throw new Error(file + ': a rectangle transform that turns: ' + a.transform);
    const [sx, , , sy, tx, ty] = v;
    const xs = [sx * x + tx, sx * (x + w) + tx];
    const ys = [sy * y + ty, sy * (y + h) + ty];
    x = Math.min(...xs); y = Math.min(...ys);
    w = Math.abs(sx) * w; h = Math.abs(sy) * h;
    rx *= Math.abs(sx); ry *= Math.abs(sy);
  }
  rx = Math.min(rx, w / 2);
  ry = Math.min(ry, h / 2);
  if (rx === 0 || ry === 0) return `M${fmt(x)} ${fmt(y)}h${fmt(w)}v${fmt(h)}h${fmt(-w)}z`;
  const arc = (dx, dy) => `a${fmt(rx)} ${fmt(ry)} 0 0 1 ${fmt(dx)} ${fmt(dy)}`;
  return `M${fmt(x + rx)} ${fmt(y)}h${fmt(w - 2 * rx)}${arc(rx, ry)}v${fmt(h - 2 * ry)}${arc(-rx, ry)}`
    + `h${fmt(-(w - 2 * rx))}${arc(-rx, -ry)}v${fmt(-(h - 2 * ry))}${arc(rx, -ry)}z`;
}

function partsOf(svg, file) {
  const parts = [];
  for (const m of svg.matchAll(/<(path|circle|rect|[a-zA-Z]+)\b([^>]*)>/g)) {
    const [, tag, rest] = m;
    if (tag === 'svg' || tag === 'title') continue;
    const a = attrsOf(rest);
    // A fill-opacity is dropped: the part is drawn opaque, in the icon's one colour.
    if (tag === 'path') parts.push(a['fill-rule'] === 'evenodd' ? { d: a.d, r: 'evenodd' } : { d: a.d });
    else if (tag === 'circle') parts.push({ c: [num(a.cx, 'cx'), num(a.cy, 'cy'), num(a.r, 'r')] });
    else if (tag === 'rect') parts.push({ d: rectPath(a, file) });
    else throw new Error(file + ': an icon drawn with <' + tag + '>, which the picker does not draw');
  }
  if (!parts.length) throw new Error(file + ': no drawing');
  return parts;
}

export function build(root = ROOT) {
  const out = {};
  for (const set of SETS) {
    const version = JSON.parse(fs.readFileSync(path.join(root, set.pkg), 'utf8')).version;
    if (version !== set.version) throw new Error(set.pkg + ' is ' + version + ', the picker is made from ' + set.version);
    const dir = path.join(root, set.dir);
    // Plain code-unit order: the same on every machine, whatever the file system lists first.
    const names = fs.readdirSync(dir).filter((f) => f.endsWith('.svg')).map((f) => f.slice(0, -4)).filter(set.keep)
      .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    let viewBox = null;
    const icons = {};
    for (const name of names) {
      const file = path.join(dir, name + '.svg');
      const svg = fs.readFileSync(file, 'utf8');
      const open = /<svg\b([^>]*)>/.exec(svg);
      const vb = open ? attrsOf(open[1]).viewBox : undefined;
      if (viewBox === null) viewBox = vb;
      else if (vb !== viewBox) throw new Error(file + ': view box ' + vb + ' differs from the set\'s ' + viewBox);
      icons[name] = partsOf(svg, file);
    }
    out[set.key] = { viewBox, icons };
  }
  return out;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const target = process.argv[2];
  if (!target) {
    console.error('usage: node scripts/icon-data.mjs OUT');
    process.exit(2);
  }
  const data = build();
  fs.mkdirSync(path.dirname(target), { recursive: true });
  const tmp = target + '.tmp';
  fs.writeFileSync(tmp, JSON.stringify(data));
  fs.renameSync(tmp, target);
}
