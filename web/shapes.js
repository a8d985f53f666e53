// Shapes: the shapes the galleries insert, as inline SVG named after the PowerPoint preset the exporter writes
// for each, so a shape leaves as an editable object. Drawn in a 100 × 100 box stretched over the element's own
// box, and coloured from the theme tokens, so a resize or a theme change needs no rewrite.
'use strict';

const Shapes = (() => {
  const shape = (name, icon, pptx, drawing, stroke) => Object.freeze({ name, icon, pptx, drawing, stroke: !!stroke });

  const SHAPES = Object.freeze([
    shape('Rectangle', '▭', 'rect', '<rect x="1" y="1" width="98" height="98" />'),
    shape('Rounded', '▢', 'roundRect', '<rect x="1" y="1" width="98" height="98" rx="10" ry="10" />'),
    shape('Ellipse', '◯', 'ellipse', '<ellipse cx="50" cy="50" rx="49" ry="49" />'),
    shape('Triangle', '△', 'triangle', '<polygon points="50,2 98,98 2,98" />'),
    shape('Diamond', '◇', 'diamond', '<polygon points="50,2 98,50 50,98 2,50" />'),
    shape('Line', '╱', 'line', '<line x1="2" y1="98" x2="98" y2="2" />', true),
    shape('Arrow', '→', 'rightArrow', '<polygon points="2,38 62,38 62,14 98,50 62,86 62,62 2,62" />'),
    shape('Callout', '🗩', 'wedgeRectCallout', '<path d="M4,4 H96 V70 H40 L22,94 V70 H4 Z" />'),
  ]);

  // Centred on the slide and floating over the text: a gallery shape lands where it is seen at once.
  const ON_SLIDE = 'position:absolute;left:calc(50% - 14vmin);top:calc(50% - 10vmin);';
  const SIZE = 'width:28vmin;height:20vmin;overflow:visible;';

  function byName(name) {
    return SHAPES.find((s) => s.name === name) || null;
  }

  function markup(s, options) {
    const style = (options && options.onSlide ? ON_SLIDE : '') + SIZE;
    const paint = s.stroke ? 'fill="none" stroke="var(--qv-accent)" stroke-width="3"'
      : 'fill="var(--qv-accent)" stroke="var(--qv-accent)" stroke-width="0"';
    // Without preserveAspectRatio="none" the drawing would letterbox inside a box of another shape.
    return '<svg data-qv-role="shape" data-qv-shape="' + s.pptx + '" viewBox="0 0 100 100" preserveAspectRatio="none" style="'
      + style + '" ' + paint + '>' + s.drawing + '</svg>';
  }

  return Object.freeze({ SHAPES, byName, markup });
})();

if (typeof module === 'object' && module && module.exports) module.exports = Shapes;
else globalThis.Shapes = Shapes;
