// Loads the page's plain scripts under node as a page does: one shared global scope, in the order given,
// so that a module sees only what earlier scripts defined. Every pure-module test loads through here.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { generatedFile } = require('./generated.js');

const WEB_DIR = path.resolve(__dirname, '..');

// files: paths relative to web/. globals: extra names the page would have (a stub shell, a clock...).
function loadScripts(files, globals = {}) {
  const ctx = vm.createContext({ console, setTimeout, clearTimeout, TextEncoder, TextDecoder, ...globals });
  vm.runInContext('var window = globalThis; var self = globalThis;', ctx);
  for (const f of files) {
    const file = generatedFile(f) || path.join(WEB_DIR, f);
    vm.runInContext(fs.readFileSync(file, 'utf8'), ctx, { filename: file });
  }
  // Top-level const and let of a classic script are shared by later scripts but are not properties of the
  // global object: look names up by evaluating them in that scope.
  ctx.get = (name) => vm.runInContext(name, ctx);
  return ctx;
}

module.exports = { loadScripts, WEB_DIR };
