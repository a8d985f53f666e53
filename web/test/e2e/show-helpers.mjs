// Shared pieces of the tests that present a deck: a deck of plain headed slides written by python's zipfile,
// and what the person sees of the show.
import { execFileSync } from 'node:child_process';

// An archive deck: `slides` are {title, body, ...manifest entry keys}; `show` the manifest's show setup.
export function writeShowDeck(file, slides, show) {
  const manifest = { version: '1.0.0', title: 'Talk', slides: [] };
  if (show) manifest.show = show;
  const members = {};
  slides.forEach(({ title, body, ...entry }, index) => {
    manifest.slides.push({ index, file: `slide-${index}.html`, title, ...entry });
    members[`slide-${index}.html`] = '<!DOCTYPE html><html><head><meta charset="utf-8"><title>x</title><style>'
      + 'html, body { margin: 0; height: 100%; overflow: hidden; background: #f4f1ea; color: #1d2a44; font-family: sans-serif; }'
      + 'h1 { font-size: 9vmin; padding: 12vmin 10vmin 0; }</style></head><body>'
      + `<h1>${title}</h1>${body || ''}</body></html>`;
  });
  members['manifest.json'] = JSON.stringify(manifest);
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members) });
}

// The counter and the heading of the slide in the shown frame.
export async function onScreen(s) {
  const counter = await s.execute("return document.getElementById('counter').textContent;");
  const frame = await s.find('#viewport > iframe.active');
  await s.request('POST', '/frame', { id: frame });
  try {
    return { counter, heading: await s.text(await s.find('h1')) };
  } finally {
    await s.request('POST', '/frame/parent', {});
  }
}
