// SlideTemplates: the 37 built-in templates, their document form and tokens, filling theme placeholders,
// and what the picker lists for a category and a search.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const S = loadScripts(['slide-templates.js']).get('SlideTemplates');
const plain = (v) => JSON.parse(JSON.stringify(v));
const names = (indexes, list) => plain(indexes.map((i) => list[i].name));

// The roles the exporters and the Layout command know.
const KNOWN_ROLES = ['title', 'subtitle', 'caption', 'eyebrow', 'body', 'bullets', 'quote', 'attribution', 'metric',
  'label', 'button', 'image', 'shape', 'panel', 'video', 'chart', 'table', 'equation', 'model', 'icon', 'diagram'];

test('thirty-seven templates in seven categories, in their order', () => {
  const rows = [
    ['Title', ['Blank', 'Title', 'Title over image', 'Split title', 'Section opener', 'Quote as title']],
    ['Content', ['Title and body', 'Two column', 'Three column', 'Bullets and image', 'Big statement', 'Definition', 'Agenda']],
    ['Data', ['Stat trio', 'KPI row', 'Table', 'Chart', 'Comparison', 'Progress bars']],
    ['Media', ['Full bleed image', 'Image grid', 'Image and caption', 'Video', 'Gallery strip']],
    ['Layout', ['Card grid', 'Card grid of four', 'Timeline', 'Process steps', 'Matrix']],
    ['Section', ['Divider', 'Numbered chapter', 'Quote', 'Callout']],
    ['Closing', ['Thank you', 'Contact', 'Questions', 'References']],
  ];
  assert.deepStrictEqual(plain(S.TEMPLATE_CATEGORIES), rows.map((r) => r[0]));
  assert.deepStrictEqual(plain(S.SLIDE_TEMPLATES.map((t) => [t.category, t.name])),
    rows.flatMap(([c, list]) => list.map((n) => [c, n])));
  assert.strictEqual(S.SLIDE_TEMPLATES.length, 37);
  assert.strictEqual(S.byName('Callout').description, 'Single boxed warning or note');
  assert.strictEqual(S.byName('Questions').description, 'Q and A holding slide');
});

test('the document form: one slide wrapper after the base stylesheet, coloured by theme tokens only', () => {
  const blank = S.byName('Blank').html;
  assert.strictEqual(blank, ['<!DOCTYPE html>', '<html lang="en">', '<head>', '<meta charset="UTF-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1.0">', '<title>Blank</title>',
    '<style>' + S.BASE_CSS + '\n</style>', '</head>', '<body>', '<div class="slide"></div>', '</body>', '</html>'].join('\n'));
  for (const t of S.SLIDE_TEMPLATES) {
    const html = t.html;
    assert.ok(html.startsWith('<!DOCTYPE html>\n<html lang="en">\n<head>\n') && html.endsWith('\n</body>\n</html>'), t.name);
    assert.ok(html.includes('<title>' + t.name + '</title>\n<style>' + S.BASE_CSS), t.name);
    const body = html.slice(html.indexOf('<body>\n') + 7, html.lastIndexOf('\n</body>'));
    assert.match(body, /^<div class="slide[ "]/, t.name);
    assert.ok(body.endsWith('</div>'), t.name);
    // No colour is written into a template: a theme change must reach every part of it.
    assert.doesNotMatch(html, /#[0-9a-fA-F]{3,8}\b|rgba?\(|hsla?\(|\b(?:white|black|red|blue|gray|grey)\b/i, t.name);
    const vars = html.match(/var\(--qv-[a-z-]+/g) || [];
    for (const v of vars) assert.match(v, /^var\(--qv-(?:background|foreground|accent|secondary|muted|on-accent|surface|border|font-heading|font-body|radius-scale|shadow|bullet(?:-[a-z]+)?|number-style)$/, t.name);
    for (const [, role] of html.matchAll(/data-qv-role="([^"]*)"/g)) assert.ok(KNOWN_ROLES.includes(role), `${t.name}: ${role}`);
    assert.ok(!html.includes('{{'), t.name);
  }
});

test('placeholders keep their roles and prompt texts', () => {
  const rows = [
    ['Title', ['title', 'subtitle', 'label'], 'Add a subtitle or description for this slide.'],
    ['Two column', ['eyebrow', 'title', 'body', 'bullets', 'image'], 'Description text goes here.'],
    ['Stat trio', ['title', 'metric', 'metric', 'metric'], '3.2x'],
    ['Chart', ['title', 'chart'], 'Insert a chart here and bind it to a CSV.'],
    ['Gallery strip', ['image', 'image', 'image', 'image', 'image'], 'strip-thumb'],
    ['Thank you', ['title', 'body', 'button', 'button'], 'href="#"'],
    ['Callout', ['body', 'subtitle'], 'The one thing the audience should remember from this section.'],
  ];
  for (const [name, roles, text] of rows) {
    const html = S.byName(name).html;
    assert.deepStrictEqual([...html.matchAll(/data-qv-role="([^"]*)"/g)].map((m) => m[1]), roles, name);
    assert.ok(html.includes(text), name);
  }
});

test('resolveTemplate fills the four colour placeholders from the theme, else from the tokens', () => {
  const html = '<p style="color: {{accent}}; background: {{background}}">{{accent}} {{secondary}} {{other}}</p>';
  assert.strictEqual(S.resolveTemplate(html, { accent: '#112233', secondary: '' }),
    '<p style="color: #112233; background: var(--qv-background)">#112233 var(--qv-secondary) {{other}}</p>');
  assert.strictEqual(S.resolveTemplate(html, null),
    '<p style="color: var(--qv-accent); background: var(--qv-background)">var(--qv-accent) var(--qv-secondary) {{other}}</p>');
  const plainText = S.byName('Agenda').html;
  assert.strictEqual(S.resolveTemplate(plainText, { accent: '#000000' }), plainText);
});

test('the picker lists: offline the built-in set; a search, a category, saved templates', () => {
  const builtIn = S.combine([], []);
  assert.strictEqual(S.visible(builtIn, 'All', '').length, 37);
  assert.deepStrictEqual(plain(S.categories(false)), ['All', 'Title', 'Content', 'Data', 'Media', 'Layout', 'Section', 'Closing']);
  assert.deepStrictEqual(names(S.visible(builtIn, 'All', '  QUOTE '), builtIn), ['Quote as title', 'Quote']);
  assert.deepStrictEqual(names(S.visible(builtIn, 'All', 'closing'), builtIn), ['Thank you', 'Contact', 'Questions', 'References']);
  assert.deepStrictEqual(names(S.visible(builtIn, 'Data', 'bar'), builtIn), ['Progress bars']);
  assert.deepStrictEqual(plain(S.visible(builtIn, 'All', 'nothing like this')), []);
  const site = [{ name: 'Roadmap', category: 'Planning', description: 'Site one', html: '<p>r</p>', slug: 'r', source: 'platform' }];
  const saved = [{ id: 'ab12cd34', name: 'Mine', html: '<p>m</p>', created: '2026-01-01T00:00:00Z' }];
  const all = S.combine(site, saved);
  assert.strictEqual(all.length, 39);
  assert.deepStrictEqual(plain(all.slice(37)), [
    { name: 'Roadmap', category: 'Planning', description: 'Site one', html: '<p>r</p>' },
    { name: 'Mine', category: 'My templates', description: 'Saved template', html: '<p>m</p>', userId: 'ab12cd34' },
  ]);
  assert.deepStrictEqual(plain(S.categories(true)).slice(-1), ['My templates']);
  assert.deepStrictEqual(names(S.visible(all, 'My templates', ''), all), ['Mine']);
  assert.deepStrictEqual(names(S.visible(all, 'All', 'planning'), all), ['Roadmap']);
});
