// SlideTemplates: the slide templates built into the page, the stylesheet they all start from, and the
// rules the template picker lists them by. Templates are token-first: no colour is written into them, only
// the theme's --qv-* properties, so a slide made from one follows the deck's theme; they are laid out at
// 16:9 in vmin, so another page shape letterboxes instead of reflowing. Placeholders carry data-qv-role.
'use strict';

const SlideTemplates = (() => {
  const TEMPLATE_CATEGORIES = Object.freeze(['Title', 'Content', 'Data', 'Media', 'Layout', 'Section', 'Closing']);
  const SAVED_CATEGORY = 'My templates';
  const SAVED_DESCRIPTION = 'Saved template';

  // Body text is the foreground, not the muted colour: muted sits exactly on the 4.5:1 floor. The list
  // marker is a pseudo-element no inline style reaches, so the list controls drive it per list through the
  // --qv-bullet* and --qv-number-style properties.
  const BASE_CSS = `
*, *::before, *::after { margin: 0; padding: 0; box-sizing: border-box; }
html, body { width: 100%; height: 100%; overflow: hidden; background: var(--qv-background); }
.slide {
  width: 100vw; height: 100vh; overflow: hidden;
  color: var(--qv-foreground);
  font-family: var(--qv-font-body, 'Segoe UI', system-ui, sans-serif);
  padding: 7vmin 8vmin; display: flex; flex-direction: column;
}
h1, h2, h3 { font-family: var(--qv-font-heading, inherit); line-height: 1.15; font-weight: 700; }
h1 { font-size: 6.2vmin; letter-spacing: -0.02em; }
h2 { font-size: 4.2vmin; letter-spacing: -0.01em; }
h3 { font-size: 2.4vmin; }
p { font-size: 2.2vmin; line-height: 1.6; color: var(--qv-foreground); }
p.muted, .muted { color: var(--qv-muted); }
.eyebrow {
  font-size: 1.6vmin; text-transform: uppercase; letter-spacing: 0.16em;
  color: var(--qv-accent); font-weight: 600; margin-bottom: 2vmin;
}
.accent { color: var(--qv-accent); }
.fill { flex: 1; min-height: 0; }
.center { align-items: center; justify-content: center; text-align: center; }
ul { list-style: none; margin-top: 3vmin; }
li {
  font-size: 2.1vmin; line-height: 1.5; padding: 1vmin 0 1vmin var(--qv-bullet-indent, 3.2vmin);
  position: relative; color: var(--qv-foreground);
}
li::before {
  content: var(--qv-bullet, ''); position: absolute; left: 0; top: var(--qv-bullet-top, 2.1vmin);
  width: var(--qv-bullet-size, 1.1vmin); height: var(--qv-bullet-size, 1.1vmin);
  border-radius: var(--qv-bullet-shape, 50%);
  background: var(--qv-bullet-color, var(--qv-accent)); color: var(--qv-bullet-color, var(--qv-accent));
  font-size: 2.1vmin; line-height: 1;
}
li[data-qv-bullet="glyph"]::before, ul[data-qv-bullet="glyph"] li::before, ol li::before {
  width: auto; height: auto; background: none; border-radius: 0;
}
ol { list-style: none; margin-top: 3vmin; counter-reset: qv-item; }
ol li { counter-increment: qv-item; }
ol li::before { content: counter(qv-item, var(--qv-number-style, decimal)) '.'; font-weight: 600; }
.card {
  background: var(--qv-surface); border: 1px solid var(--qv-border);
  border-radius: calc(1.4vmin * var(--qv-radius-scale, 1)); padding: 3.2vmin; box-shadow: var(--qv-shadow, none);
}
.pill {
  display: inline-block; padding: 1vmin 2.8vmin; border-radius: 9999px;
  background: var(--qv-accent); color: var(--qv-on-accent); font-size: 1.7vmin; font-weight: 600;
}
.pill.ghost { background: transparent; color: var(--qv-accent); border: 2px solid var(--qv-accent); }
.rule { height: 0.5vmin; width: 12vmin; background: var(--qv-accent); border-radius: calc(1vmin * var(--qv-radius-scale, 1)); }
.eyebrow.alt, .tag { color: var(--qv-secondary); }
.card.alt { border-color: var(--qv-secondary); }
.pill.alt { background: var(--qv-secondary); color: var(--qv-on-accent); }
img { max-width: 100%; display: block; }`;

  const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
  const escape = (text) => String(text).replace(/[&<>"]/g, (c) => ENTITIES[c]);

  function buildSlide(title, body, extraCss) {
    return [
      '<!DOCTYPE html>',
      '<html lang="en">',
      '<head>',
      '<meta charset="UTF-8">',
      '<meta name="viewport" content="width=device-width, initial-scale=1.0">',
      '<title>' + escape(title) + '</title>',
      '<style>' + BASE_CSS + (extraCss || '') + '\n</style>',
      '</head>',
      '<body>',
      body,
      '</body>',
      '</html>',
    ].join('\n');
  }

  const T = (name, category, description, body, extraCss) =>
    Object.freeze({ name, category, description, html: buildSlide(name, body, extraCss) });

  // A box a picture is dropped into: the picture covers it.
  const picture = (cls) => `
.${cls} { background: var(--qv-surface); border: 1px solid var(--qv-border); border-radius: calc(1.4vmin * var(--qv-radius-scale, 1)); overflow: hidden; }
.${cls} > img, .${cls} > video { width: 100%; height: 100%; max-width: none; object-fit: cover; }`;

  const SLIDE_TEMPLATES = Object.freeze([
    // ---- Title ----
    T('Blank', 'Title', 'Empty slide with base styles', '<div class="slide"></div>'),
    T('Title', 'Title', 'Centred title with subtitle and label', `<div class="slide center">
  <h1 data-qv-role="title">Your <span class="accent">Title</span> Here</h1>
  <p data-qv-role="subtitle" class="title-lead">Add a subtitle or description for this slide.</p>
  <div data-qv-role="label" class="pill ghost title-label">Label</div>
</div>`, `
.title-lead { max-width: 60%; margin-top: 2.5vmin; }
.title-label { margin-top: 4vmin; }`),
    T('Title over image', 'Title', 'Full-bleed image with a title panel', `<div class="slide over">
  <div data-qv-role="image" class="over-image"></div>
  <div class="over-panel">
    <h1 data-qv-role="title">Title over image</h1>
    <p data-qv-role="subtitle">Drop an image into the block above.</p>
  </div>
</div>`, `
.over { position: relative; justify-content: flex-end; }
.over-image { position: absolute; inset: 0; background: var(--qv-surface); overflow: hidden; }
.over-image > img { width: 100%; height: 100%; max-width: none; object-fit: cover; }
.over-panel {
  position: relative; max-width: 70%; padding: 3.2vmin 4vmin; background: var(--qv-background);
  border: 1px solid var(--qv-border); border-radius: calc(1.4vmin * var(--qv-radius-scale, 1));
  box-shadow: var(--qv-shadow, none);
}
.over-panel p { margin-top: 1.5vmin; }`),
    T('Split title', 'Title', 'Title on one side, accent panel on the other', `<div class="slide split">
  <div class="split-text">
    <div data-qv-role="eyebrow" class="eyebrow">Section</div>
    <h1 data-qv-role="title">Split title</h1>
    <p data-qv-role="subtitle">A short supporting line.</p>
  </div>
  <div data-qv-role="image" class="split-image"></div>
</div>`, `
.split { flex-direction: row; padding: 0; }
.split-text { flex: 1.1; padding: 8vmin; display: flex; flex-direction: column; justify-content: center; }
.split-text p { margin-top: 2vmin; }
.split-image { flex: 1; background: var(--qv-accent); overflow: hidden; }
.split-image > img { width: 100%; height: 100%; max-width: none; object-fit: cover; }`),
    T('Section opener', 'Title', 'Large number with a section name', `<div class="slide center">
  <div data-qv-role="label" class="opener-number">01</div>
  <h1 data-qv-role="title">Section name</h1>
  <div class="rule opener-rule"></div>
</div>`, `
.opener-number { font-size: 16vmin; font-weight: 800; line-height: 1; color: var(--qv-accent); opacity: 0.22; }
.opener-rule { margin-top: 3vmin; }`),
    T('Quote as title', 'Title', 'Opening pull quote', `<div class="slide center">
  <blockquote data-qv-role="quote" class="opening-quote">&ldquo;A sentence worth opening on.&rdquo;</blockquote>
  <p data-qv-role="attribution" class="muted opening-by">Attribution, Role</p>
</div>`, `
.opening-quote { font-family: var(--qv-font-heading, inherit); font-size: 5vmin; font-weight: 600; line-height: 1.25; max-width: 78%; }
.opening-by { margin-top: 3vmin; }`),

    // ---- Content ----
    T('Title and body', 'Content', 'Heading with a paragraph', `<div class="slide prose">
  <div data-qv-role="eyebrow" class="eyebrow">Section</div>
  <h2 data-qv-role="title">Slide heading</h2>
  <p data-qv-role="body">Explain the point of this slide in a sentence or two.</p>
</div>`, `
.prose { justify-content: center; }
.prose p { max-width: 72%; margin-top: 2.5vmin; }`),
    T('Two column', 'Content', 'Text on the left, content on the right', `<div class="slide two">
  <div class="two-text">
    <div data-qv-role="eyebrow" class="eyebrow">Section</div>
    <h2 data-qv-role="title">Slide heading</h2>
    <p data-qv-role="body">Description text goes here.</p>
    <ul data-qv-role="bullets">
      <li>First point</li>
      <li>Second point</li>
      <li>Third point</li>
    </ul>
  </div>
  <div data-qv-role="image" class="two-image"></div>
</div>`, `
.two { flex-direction: row; gap: 6vmin; }
.two-text, .two-image { flex: 1; min-width: 0; }
.two-text { display: flex; flex-direction: column; justify-content: center; }
.two-text p { margin-top: 2vmin; }` + picture('two-image')),
    T('Three column', 'Content', 'Three equal text columns', `<div class="slide">
  <h2 data-qv-role="title">Three column</h2>
  <div class="three">
    <div><h3 data-qv-role="subtitle">First</h3><p data-qv-role="body">Supporting detail.</p></div>
    <div><h3 data-qv-role="subtitle">Second</h3><p data-qv-role="body">Supporting detail.</p></div>
    <div><h3 data-qv-role="subtitle">Third</h3><p data-qv-role="body">Supporting detail.</p></div>
  </div>
</div>`, `
.three { display: grid; grid-template-columns: repeat(3, 1fr); gap: 5vmin; margin-top: 5vmin; }
.three h3 { color: var(--qv-accent); margin-bottom: 1.5vmin; }`),
    T('Bullets and image', 'Content', 'Bulleted list beside an image', `<div class="slide points">
  <div class="points-list">
    <h2 data-qv-role="title">Key points</h2>
    <ul data-qv-role="bullets">
      <li>First point worth making</li>
      <li>Second point worth making</li>
      <li>Third point worth making</li>
      <li>Fourth point worth making</li>
    </ul>
  </div>
  <div data-qv-role="image" class="points-image"></div>
</div>`, `
.points { flex-direction: row; gap: 6vmin; }
.points-list { flex: 1.1; min-width: 0; display: flex; flex-direction: column; justify-content: center; }
.points-image { flex: 1; min-width: 0; }` + picture('points-image')),
    T('Big statement', 'Content', 'One sentence, full slide', `<div class="slide center">
  <h1 data-qv-role="title" class="statement">One idea, stated plainly and <span class="accent">without hedging.</span></h1>
</div>`, `
.statement { max-width: 84%; font-size: 7vmin; }`),
    T('Definition', 'Content', 'Term and its meaning', `<div class="slide define">
  <div data-qv-role="eyebrow" class="eyebrow">Definition</div>
  <h2 data-qv-role="title">The term</h2>
  <div class="rule define-rule"></div>
  <p data-qv-role="body">What it means, in one or two sentences that a newcomer could follow.</p>
</div>`, `
.define { justify-content: center; }
.define-rule { margin: 3vmin 0; }
.define p { max-width: 74%; font-size: 2.6vmin; }`),
    T('Agenda', 'Content', 'Numbered contents list', `<div class="slide">
  <h2 data-qv-role="title">Agenda</h2>
  <ol data-qv-role="bullets" class="agenda">
    <li><span class="agenda-number">01</span> Opening</li>
    <li><span class="agenda-number">02</span> The problem</li>
    <li><span class="agenda-number">03</span> What we built</li>
    <li><span class="agenda-number">04</span> Results</li>
    <li><span class="agenda-number">05</span> Next steps</li>
  </ol>
</div>`, `
.agenda { margin-top: 4vmin; }
.agenda li { padding: 1.6vmin 0; border-bottom: 1px solid var(--qv-border); font-size: 2.4vmin; }
.agenda li::before { content: none; }
.agenda-number { display: inline-block; min-width: 6vmin; color: var(--qv-accent); font-size: 1.8vmin; font-weight: 700; }`),

    // ---- Data ----
    T('Stat trio', 'Data', 'Three headline numbers', `<div class="slide center">
  <h2 data-qv-role="title">By the numbers</h2>
  <div class="trio">
    <div><div data-qv-role="metric" class="trio-figure">98%</div><p class="muted">Coverage</p></div>
    <div><div data-qv-role="metric" class="trio-figure">3.2x</div><p class="muted">Faster</p></div>
    <div><div data-qv-role="metric" class="trio-figure">12k</div><p class="muted">Users</p></div>
  </div>
</div>`, `
.trio { display: flex; gap: 9vmin; margin-top: 6vmin; }
.trio-figure { font-size: 8vmin; font-weight: 800; line-height: 1.1; color: var(--qv-accent); }`),
    T('KPI row', 'Data', 'Four metrics in cards', `<div class="slide">
  <h2 data-qv-role="title">Performance</h2>
  <div class="kpis">
    <div class="card"><div data-qv-role="metric" class="kpi-figure">1,240</div><p class="muted">Requests</p></div>
    <div class="card"><div data-qv-role="metric" class="kpi-figure">99.9%</div><p class="muted">Uptime</p></div>
    <div class="card"><div data-qv-role="metric" class="kpi-figure">42ms</div><p class="muted">Latency</p></div>
    <div class="card"><div data-qv-role="metric" class="kpi-figure">0.3%</div><p class="muted">Errors</p></div>
  </div>
</div>`, `
.kpis { display: grid; grid-template-columns: repeat(4, 1fr); gap: 3vmin; margin-top: 6vmin; }
.kpi-figure { font-size: 4.4vmin; font-weight: 800; color: var(--qv-accent); margin-bottom: 1vmin; }`),
    T('Table', 'Data', 'Simple data table', `<div class="slide">
  <h2 data-qv-role="title">Comparison</h2>
  <table data-qv-role="table" class="data-table">
    <thead><tr><th>Option</th><th>Speed</th><th>Cost</th><th>Notes</th></tr></thead>
    <tbody>
      <tr><td>Option A</td><td>Fast</td><td>High</td><td>Best when time matters most</td></tr>
      <tr><td>Option B</td><td>Medium</td><td>Medium</td><td>A balanced default</td></tr>
      <tr><td>Option C</td><td>Slow</td><td>Low</td><td>Fine for work that can wait</td></tr>
    </tbody>
  </table>
</div>`, `
.data-table { width: 100%; border-collapse: collapse; font-size: 2vmin; margin-top: 4vmin; }
.data-table th, .data-table td { text-align: left; padding: 1.6vmin 1.2vmin; border-bottom: 1px solid var(--qv-border); }
.data-table th { color: var(--qv-accent); text-transform: uppercase; font-size: 1.6vmin; letter-spacing: 0.08em; }`),
    T('Chart', 'Data', 'Placeholder for a bound chart', `<div class="slide">
  <h2 data-qv-role="title">Trend</h2>
  <div data-qv-role="chart" class="chart-box">Insert a chart here and bind it to a CSV.</div>
</div>`, `
.chart-box {
  flex: 1; min-height: 0; margin-top: 3vmin; display: flex; align-items: center; justify-content: center;
  background: var(--qv-surface); border: 2px dashed var(--qv-border);
  border-radius: calc(1.4vmin * var(--qv-radius-scale, 1)); color: var(--qv-muted); font-size: 2.2vmin;
}`),
    T('Comparison', 'Data', 'Side by side, before and after', `<div class="slide">
  <h2 data-qv-role="title">Before and after</h2>
  <div class="compare">
    <div class="card">
      <h3 data-qv-role="subtitle">Before</h3>
      <ul data-qv-role="bullets"><li>One</li><li>Two</li></ul>
    </div>
    <div class="card compare-after">
      <h3 data-qv-role="subtitle">After</h3>
      <ul data-qv-role="bullets"><li>One</li><li>Two</li></ul>
    </div>
  </div>
</div>`, `
.compare { display: grid; grid-template-columns: 1fr 1fr; gap: 4vmin; margin-top: 5vmin; }
.compare .card ul { margin-top: 2vmin; }
.compare-after { border-color: var(--qv-accent); }`),
    T('Progress bars', 'Data', 'Labelled proportion bars', `<div class="slide">
  <h2 data-qv-role="title">Progress</h2>
  <div class="bars">
    <div class="bar"><div class="bar-label"><span>Design</span><span class="muted">80%</span></div><div class="bar-track"><div class="bar-fill" style="width: 80%;"></div></div></div>
    <div class="bar"><div class="bar-label"><span>Build</span><span class="muted">55%</span></div><div class="bar-track"><div class="bar-fill" style="width: 55%;"></div></div></div>
    <div class="bar"><div class="bar-label"><span>Test</span><span class="muted">30%</span></div><div class="bar-track"><div class="bar-fill" style="width: 30%;"></div></div></div>
  </div>
</div>`, `
.bars { max-width: 76%; margin-top: 6vmin; display: flex; flex-direction: column; gap: 4vmin; }
.bar-label { display: flex; justify-content: space-between; font-size: 2.2vmin; margin-bottom: 1.2vmin; }
.bar-track { height: 1.6vmin; background: var(--qv-surface); border: 1px solid var(--qv-border); border-radius: 9999px; overflow: hidden; }
.bar-fill { height: 100%; background: var(--qv-accent); border-radius: 9999px; }`),

    // ---- Media ----
    T('Full bleed image', 'Media', 'Image edge to edge with a caption', `<div class="slide bleed">
  <div data-qv-role="image" class="bleed-image"></div>
  <div data-qv-role="body" class="bleed-caption">Caption for the image.</div>
</div>`, `
.bleed { padding: 0; position: relative; }
.bleed-image { position: absolute; inset: 0; background: var(--qv-surface); overflow: hidden; }
.bleed-image > img { width: 100%; height: 100%; max-width: none; object-fit: cover; }
.bleed-caption {
  position: absolute; left: 6vmin; bottom: 5vmin; padding: 1.6vmin 2.4vmin; font-size: 2vmin;
  background: var(--qv-background); color: var(--qv-foreground); border-radius: calc(1vmin * var(--qv-radius-scale, 1));
}`),
    T('Image grid', 'Media', 'Two by two image grid', `<div class="slide">
  <h2 data-qv-role="title">Gallery</h2>
  <div class="grid-four">
    <div data-qv-role="image" class="grid-cell"></div>
    <div data-qv-role="image" class="grid-cell"></div>
    <div data-qv-role="image" class="grid-cell"></div>
    <div data-qv-role="image" class="grid-cell"></div>
  </div>
</div>`, `
.grid-four { flex: 1; min-height: 0; margin-top: 3vmin; display: grid; grid-template-columns: 1fr 1fr; grid-template-rows: 1fr 1fr; gap: 2.5vmin; }` + picture('grid-cell')),
    T('Image and caption', 'Media', 'Image with explanatory text beside it', `<div class="slide explain">
  <div data-qv-role="image" class="explain-image"></div>
  <div class="explain-text">
    <h2 data-qv-role="title">What you are seeing</h2>
    <p data-qv-role="body">Explain the image so it is not left to speak for itself.</p>
  </div>
</div>`, `
.explain { flex-direction: row; align-items: center; gap: 6vmin; }
.explain-image { flex: 1.3; min-width: 0; aspect-ratio: 4 / 3; }
.explain-text { flex: 1; min-width: 0; }
.explain-text p { margin-top: 2vmin; }` + picture('explain-image')),
    T('Video', 'Media', 'Embedded video frame', `<div class="slide">
  <h2 data-qv-role="title">Demo</h2>
  <div data-qv-role="video" class="video-frame"></div>
</div>`, `
.video-frame { flex: 1; min-height: 0; margin-top: 3vmin; }` + picture('video-frame')),
    T('Gallery strip', 'Media', 'Row of thumbnails under a lead image', `<div class="slide">
  <div data-qv-role="image" class="strip-lead"></div>
  <div class="strip-row">
    <div data-qv-role="image" class="strip-thumb"></div>
    <div data-qv-role="image" class="strip-thumb"></div>
    <div data-qv-role="image" class="strip-thumb"></div>
    <div data-qv-role="image" class="strip-thumb"></div>
  </div>
</div>`, `
.strip-lead { flex: 1; min-height: 0; }
.strip-row { height: 16vmin; margin-top: 2vmin; display: grid; grid-template-columns: repeat(4, 1fr); gap: 2vmin; }`
      + picture('strip-lead') + picture('strip-thumb')),

    // ---- Layout ----
    T('Card grid', 'Layout', 'Three feature cards', `<div class="slide center">
  <div data-qv-role="eyebrow" class="eyebrow">Features</div>
  <h2 data-qv-role="title">What it does</h2>
  <div class="cards">
    <div class="card"><h3 data-qv-role="subtitle">Card one</h3><p data-qv-role="body">A line on what this part does.</p></div>
    <div class="card"><h3 data-qv-role="subtitle">Card two</h3><p data-qv-role="body">A line on what this part does.</p></div>
    <div class="card"><h3 data-qv-role="subtitle">Card three</h3><p data-qv-role="body">A line on what this part does.</p></div>
  </div>
</div>`, `
.cards { display: flex; gap: 3.5vmin; margin-top: 5vmin; text-align: left; }
.cards .card { width: 26vmin; }
.cards p { margin-top: 1.5vmin; }`),
    T('Card grid of four', 'Layout', 'Two by two cards', `<div class="slide">
  <h2 data-qv-role="title">Four things</h2>
  <div class="cards-four">
    <div class="card"><h3 data-qv-role="subtitle">One</h3><p data-qv-role="body">Detail.</p></div>
    <div class="card"><h3 data-qv-role="subtitle">Two</h3><p data-qv-role="body">Detail.</p></div>
    <div class="card"><h3 data-qv-role="subtitle">Three</h3><p data-qv-role="body">Detail.</p></div>
    <div class="card"><h3 data-qv-role="subtitle">Four</h3><p data-qv-role="body">Detail.</p></div>
  </div>
</div>`, `
.cards-four { flex: 1; min-height: 0; margin-top: 4vmin; display: grid; grid-template-columns: 1fr 1fr; gap: 3vmin; }
.cards-four p { margin-top: 1vmin; }`),
    T('Timeline', 'Layout', 'Horizontal milestones', `<div class="slide">
  <h2 data-qv-role="title">Timeline</h2>
  <div class="timeline">
    <div class="milestone"><span class="milestone-dot"></span><h3 data-qv-role="subtitle">Q1</h3><p data-qv-role="body">Kickoff</p></div>
    <div class="milestone"><span class="milestone-dot"></span><h3 data-qv-role="subtitle">Q2</h3><p data-qv-role="body">Build</p></div>
    <div class="milestone"><span class="milestone-dot"></span><h3 data-qv-role="subtitle">Q3</h3><p data-qv-role="body">Pilot</p></div>
    <div class="milestone"><span class="milestone-dot"></span><h3 data-qv-role="subtitle">Q4</h3><p data-qv-role="body">Launch</p></div>
  </div>
</div>`, `
.timeline { display: grid; grid-template-columns: repeat(4, 1fr); margin-top: 10vmin; border-top: 2px solid var(--qv-border); }
.milestone { position: relative; padding: 4vmin 2vmin 0 0; }
.milestone p { margin-top: 1vmin; }
.milestone-dot { position: absolute; top: calc(-1vmin - 1px); left: 0; width: 2vmin; height: 2vmin; border-radius: 50%; background: var(--qv-accent); }
.milestone:nth-child(even) .milestone-dot { background: var(--qv-secondary); }`),
    T('Process steps', 'Layout', 'Numbered sequence with arrows', `<div class="slide">
  <h2 data-qv-role="title">How it works</h2>
  <div class="steps">
    <div class="card step"><div class="step-number">1</div><h3 data-qv-role="subtitle">Import</h3></div>
    <div class="step-arrow" aria-hidden="true">&rarr;</div>
    <div class="card step"><div class="step-number alt">2</div><h3 data-qv-role="subtitle">Process</h3></div>
    <div class="step-arrow" aria-hidden="true">&rarr;</div>
    <div class="card step"><div class="step-number">3</div><h3 data-qv-role="subtitle">Present</h3></div>
  </div>
</div>`, `
.steps { flex: 1; display: flex; align-items: center; justify-content: center; gap: 3vmin; }
.step { width: 22vmin; }
.step-number { font-size: 5vmin; font-weight: 800; line-height: 1.1; color: var(--qv-accent); margin-bottom: 1.5vmin; }
.step-number.alt { color: var(--qv-secondary); }
.step-arrow { font-size: 4vmin; color: var(--qv-muted); }`),
    T('Matrix', 'Layout', 'Two by two quadrants', `<div class="slide">
  <h2 data-qv-role="title">Positioning</h2>
  <div class="matrix">
    <div class="card"><h3 data-qv-role="subtitle">High / Low</h3></div>
    <div class="card"><h3 data-qv-role="subtitle">High / High</h3></div>
    <div class="card"><h3 data-qv-role="subtitle">Low / Low</h3></div>
    <div class="card"><h3 data-qv-role="subtitle">Low / High</h3></div>
  </div>
</div>`, `
.matrix { flex: 1; min-height: 0; margin-top: 4vmin; display: grid; grid-template-columns: 1fr 1fr; grid-template-rows: 1fr 1fr; gap: 2.5vmin; }`),

    // ---- Section ----
    T('Divider', 'Section', 'Minimal section break', `<div class="slide center">
  <div class="rule divider-rule"></div>
  <h2 data-qv-role="title">Next section</h2>
</div>`, `
.divider-rule { margin-bottom: 3vmin; }`),
    T('Numbered chapter', 'Section', 'Chapter number and name', `<div class="slide chapter">
  <div data-qv-role="label" class="chapter-number">02</div>
  <div>
    <div data-qv-role="eyebrow" class="eyebrow">Chapter</div>
    <h1 data-qv-role="title">The middle part</h1>
  </div>
</div>`, `
.chapter { flex-direction: row; align-items: center; gap: 6vmin; }
.chapter-number { font-size: 20vmin; font-weight: 800; line-height: 1; color: var(--qv-accent); }`),
    T('Quote', 'Section', 'Pull quote with attribution', `<div class="slide pull">
  <blockquote data-qv-role="quote" class="pull-quote">&ldquo;Something someone said that is worth a whole slide.&rdquo;</blockquote>
  <p data-qv-role="attribution" class="muted pull-by">&mdash; Name, Role</p>
</div>`, `
.pull { justify-content: center; }
.pull-quote {
  max-width: 80%; font-family: var(--qv-font-heading, inherit); font-size: 4vmin; line-height: 1.35;
  padding-left: 3vmin; border-left: 0.6vmin solid var(--qv-accent);
}
.pull-by { margin-top: 3vmin; padding-left: 3.6vmin; }`),
    T('Callout', 'Section', 'Single boxed warning or note', `<div class="slide center">
  <div data-qv-role="body" class="callout">
    <h3 data-qv-role="subtitle">Worth noting</h3>
    <p>The one thing the audience should remember from this section.</p>
  </div>
</div>`, `
.callout {
  max-width: 72%; text-align: left; padding: 3.6vmin 4vmin; background: var(--qv-surface);
  border-left: 0.8vmin solid var(--qv-accent); border-radius: calc(1.4vmin * var(--qv-radius-scale, 1));
  box-shadow: var(--qv-shadow, none);
}
.callout p { margin-top: 1.5vmin; font-size: 2.6vmin; }`),

    // ---- Closing ----
    T('Thank you', 'Closing', 'Closing with call to action', `<div class="slide center">
  <h1 data-qv-role="title">Thank <span class="accent">you</span></h1>
  <p data-qv-role="body" class="thanks-line">Your closing message or call to action.</p>
  <div class="thanks-actions">
    <a data-qv-role="button" class="pill" href="#">Get started</a>
    <a data-qv-role="button" class="pill ghost" href="#">Learn more</a>
  </div>
</div>`, `
.thanks-line { margin-top: 2.5vmin; }
.thanks-actions { display: flex; gap: 2vmin; margin-top: 4vmin; }
.thanks-actions a { text-decoration: none; }`),
    T('Contact', 'Closing', 'Contact details card', `<div class="slide contact">
  <div class="card contact-card">
    <h2 data-qv-role="title">Get in touch</h2>
    <p data-qv-role="body"><strong>Name</strong>, Role</p>
    <p class="muted">name@example.com</p>
    <p class="muted">www.example.com</p>
  </div>
</div>`, `
.contact { justify-content: center; align-items: flex-start; }
.contact-card { min-width: 46vmin; padding: 4.4vmin; }
.contact-card h2 { margin-bottom: 2.5vmin; }`),
    T('Questions', 'Closing', 'Q and A holding slide', `<div class="slide center">
  <h1 data-qv-role="title" class="questions">Questions<span class="accent">?</span></h1>
</div>`, `
.questions { font-size: 9vmin; }`),
    T('References', 'Closing', 'Numbered source list', `<div class="slide">
  <h2 data-qv-role="title">References</h2>
  <ol data-qv-role="bullets" class="references">
    <li>Author, <em>Title of the work</em>, Year.</li>
    <li>Author, <em>Title of the work</em>, Year.</li>
    <li>Author, <em>Title of the work</em>, Year.</li>
  </ol>
</div>`, `
.references { list-style: decimal inside; }
.references li { padding-left: 0; font-size: 1.8vmin; color: var(--qv-muted); }
.references li::before { content: none; }`),
  ]);

  // ---- filling and listing ----

  const PLACEHOLDERS = ['background', 'foreground', 'accent', 'secondary'];

  // Slides and site templates written before the theme tokens may still name colours this way.
  function resolveTemplate(html, theme) {
    const text = typeof html === 'string' ? html : '';
    if (!text.includes('{{')) return text;
    const t = theme && typeof theme === 'object' ? theme : {};
    let out = text;
    for (const key of PLACEHOLDERS) {
      const v = typeof t[key] === 'string' && t[key] !== '' ? t[key] : 'var(--qv-' + key + ')';
      out = out.split('{{' + key + '}}').join(v);
    }
    return out;
  }

  // One index space for every caller: built-in, then site, then saved templates.
  function combine(site, saved) {
    const out = SLIDE_TEMPLATES.slice();
    for (const t of Array.isArray(site) ? site : []) {
      out.push({ name: t.name, category: t.category, description: t.description, html: t.html });
    }
    for (const t of Array.isArray(saved) ? saved : []) {
      out.push({ name: t.name, category: SAVED_CATEGORY, description: SAVED_DESCRIPTION, html: t.html, userId: t.id });
    }
    return out;
  }

  // The picker's category buttons: "My templates" only once something is saved.
  const categories = (hasSaved) => ['All', ...TEMPLATE_CATEGORIES, ...(hasSaved ? [SAVED_CATEGORY] : [])];

  function shows(template, category, query) {
    if (category !== 'All' && template.category !== category) return false;
    const q = String(query == null ? '' : query).trim().toLowerCase();
    if (q === '') return true;
    const has = (v) => typeof v === 'string' && v.toLowerCase().includes(q);
    return has(template.name) || has(template.description) || has(template.category);
  }

  // Indexes into the list of what a category and a search leave.
  const visible = (list, category, query) => list.map((t, i) => (shows(t, category, query) ? i : -1)).filter((i) => i >= 0);

  const byName = (name) => SLIDE_TEMPLATES.find((t) => t.name === name) || null;

  return Object.freeze({
    TEMPLATE_CATEGORIES, SAVED_CATEGORY, BASE_CSS, SLIDE_TEMPLATES, buildSlide, resolveTemplate, combine,
    categories, shows, visible, byName,
  });
})();
