// Page files the build generates rather than keeps in web/: the tests make them with the build's own
// generator, so that they load what the program embeds.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const made = new Map();

// The package limits, from libs/quor-container/package_limits.json as cmake/zip_limit_values.cmake writes them.
function zipLimitValues() {
  if (!made.has('zip-limits-values.js')) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-web-generated-'));
    const out = path.join(dir, 'zip-limits-values.js');
    execFileSync('cmake', [`-DIN=${path.join(ROOT, 'libs/quor-container/package_limits.json')}`, `-DOUT=${out}`,
      '-P', path.join(ROOT, 'cmake/zip_limit_values.cmake')], { stdio: ['ignore', 'ignore', 'inherit'] });
    process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
    made.set('zip-limits-values.js', out);
  }
  return made.get('zip-limits-values.js');
}

// The files vendor.json's "built" list makes with a node script, made here by the same script.
const BUILT = JSON.parse(fs.readFileSync(path.join(ROOT, 'src/config/vendor.json'), 'utf8')).built || {};
function builtFile(served) {
  if (!made.has(served)) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-web-built-'));
    const out = path.join(dir, path.basename(served));
    execFileSync(process.execPath, [path.join(ROOT, BUILT[served]), out], { stdio: ['ignore', 'ignore', 'inherit'] });
    process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
    made.set(served, out);
  }
  return made.get(served);
}

// Served path (relative to web/) → where the generated file is.
const GENERATED = { 'zip-limits-values.js': zipLimitValues };
for (const served of Object.keys(BUILT)) GENERATED[served.replace(/^\/+/, '')] = () => builtFile(served);

function generatedFile(rel) {
  const make = Object.prototype.hasOwnProperty.call(GENERATED, rel) ? GENERATED[rel] : null;
  return make ? make() : null;
}

module.exports = { generatedFile, ROOT };
