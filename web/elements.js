// Elements: the element library's palette, snippets of slide markup that take every colour, radius and shadow
// from the theme tokens and carry the data-qv-role the built-in templates use, so an inserted piece behaves
// and restyles like a template's own.
'use strict';

const Elements = (() => {
  const CATEGORIES = Object.freeze(['Text', 'Media', 'Layout', 'Components']);

  // A deck's theme may leave the radius scale and the shadow out.
  const RADIUS = (vmin) => 'calc(' + vmin + 'vmin * var(--qv-radius-scale, 1))';
  const SHADOW = 'box-shadow: var(--qv-shadow, none);';

  const item = (name, category, icon, html, pick) => Object.freeze({ name, category, icon, html, ...(pick ? { pick } : {}) });

  const ELEMENTS = Object.freeze([
    item('Heading', 'Text', 'H', '<h2 data-qv-role="title">Heading</h2>'),
    item('Subheading', 'Text', 'h', '<h3 data-qv-role="subtitle">Subheading</h3>'),
    item('Paragraph', 'Text', '¶', '<p data-qv-role="body">Text goes here.</p>'),
    item('Eyebrow', 'Text', '—', '<div class="eyebrow" data-qv-role="eyebrow">Section</div>'),
    item('Bulleted list', 'Text', '•',
      '<ul data-qv-role="bullets">\n  <li>First point</li>\n  <li>Second point</li>\n  <li>Third point</li>\n</ul>'),
    item('Numbered list', 'Text', '1.',
      '<ol data-qv-role="bullets" style="--qv-number-style: decimal;">\n  <li>First step</li>\n  <li>Second step</li>\n</ol>'),
    item('Quote', 'Text', '“', '<blockquote data-qv-role="quote">A line worth quoting.</blockquote>'),
    item('Code block', 'Text', '&lt;/&gt;',
      '<pre style="background: var(--qv-surface); border: 1px solid var(--qv-border); border-radius: ' + RADIUS(1)
      + '; padding: 2.4vmin; font-size: 1.7vmin; overflow: auto; ' + SHADOW + '"><code>code here</code></pre>'),
    item('Link', 'Text', '↗', '<a href="#" style="color: var(--qv-accent);">Link text</a>'),
    item('Image', 'Media', '▣', '<img src="./images/your-image.png" alt="" data-qv-role="image" style="max-width: 100%;">', 'image'),
    item('Image frame', 'Media', '⬚',
      '<div data-qv-role="image" style="aspect-ratio: 16 / 9; background: var(--qv-surface); border: 1px solid var(--qv-border); border-radius: '
      + RADIUS(1.2) + '; ' + SHADOW + '"></div>'),
    item('Video', 'Media', '▶',
      '<video src="./images/clip.mp4" controls data-qv-role="video" style="width: 100%; border-radius: ' + RADIUS(1.2) + ';"></video>'),
    item('Row', 'Layout', '≡',
      '<div style="display: flex; gap: 4vmin; align-items: center;">\n  <div style="flex: 1;">Left</div>\n  <div style="flex: 1;">Right</div>\n</div>'),
    item('Columns (3)', 'Layout', '‖',
      '<div style="display: grid; grid-template-columns: repeat(3, 1fr); gap: 4vmin;">\n  <div>One</div>\n  <div>Two</div>\n  <div>Three</div>\n</div>'),
    item('Spacer', 'Layout', '↕', '<div style="height: 4vmin;"></div>'),
    item('Divider', 'Layout', '─', '<div class="rule"></div>'),
    item('Container', 'Layout', '▭', '<div style="padding: 3vmin;">Content</div>'),
    item('Card', 'Components', '▢',
      '<div class="card">\n  <h3 data-qv-role="subtitle">Card title</h3>\n  <p>Card description.</p>\n</div>'),
    item('Button', 'Components', '⬜', '<a class="pill" href="#" data-qv-role="button">Button</a>'),
    item('Ghost button', 'Components', '⬚', '<a class="pill ghost" href="#" data-qv-role="button">Button</a>'),
    item('Stat', 'Components', '#',
      '<div style="text-align: center;">\n  <div data-qv-role="metric" style="font-size: 7vmin; font-weight: 800; color: var(--qv-accent); line-height: 1;">42%</div>\n'
      + '  <p class="muted" style="margin-top: 1vmin;">Label</p>\n</div>'),
    item('Table', 'Components', '⊞',
      '<table data-qv-role="table" style="width: 100%; border-collapse: collapse; font-size: 2vmin;">\n'
      + '  <thead><tr>' + ['Column', 'Value'].map((t) => '<th style="text-align: left; padding: 1.4vmin; border-bottom: 1px solid var(--qv-border); color: var(--qv-accent);">' + t + '</th>').join('') + '</tr></thead>\n'
      + '  <tbody><tr>' + ['Row', '1'].map((t) => '<td style="padding: 1.4vmin; border-bottom: 1px solid var(--qv-border);">' + t + '</td>').join('') + '</tr></tbody>\n'
      + '</table>'),
    item('Callout', 'Components', '!',
      '<div style="background: var(--qv-surface); border-left: 0.7vmin solid var(--qv-accent); border-radius: 0 ' + RADIUS(1) + ' ' + RADIUS(1)
      + ' 0; padding: 3vmin; ' + SHADOW + '">\n  <p>Something worth calling out.</p>\n</div>'),
    item('Progress bar', 'Components', '▬',
      '<div>\n  <label style="font-size: 1.7vmin;">Label</label>\n'
      + '  <div style="height: 1.5vmin; margin-top: 0.8vmin; background: var(--qv-surface); border: 1px solid var(--qv-border); border-radius: ' + RADIUS(1)
      + '; overflow: hidden; ' + SHADOW + '">\n    <div style="width: 60%; height: 100%; background: var(--qv-accent);"></div>\n  </div>\n</div>'),
    item('Badge', 'Components', '●',
      '<span style="display: inline-block; padding: 0.6vmin 1.8vmin; border-radius: 9999px; background: var(--qv-accent); color: var(--qv-on-accent); font-size: 1.4vmin; font-weight: 600;">New</span>'),
  ]);

  return Object.freeze({ CATEGORIES, ELEMENTS });
})();

if (typeof module === 'object' && module && module.exports) module.exports = Elements;
else globalThis.Elements = Elements;
