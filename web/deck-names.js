// DeckNames: what an object on a slide is called wherever the editor names it to a person (the canvas
// label, the breadcrumb, the Selection pane), by what it is on the slide rather than by its HTML tag.
// One table, so one thing has one name everywhere. Pure.
'use strict';

const DeckNames = (() => {
  const ROLES = Object.freeze({
    image: 'Picture', eyebrow: 'Small heading', title: 'Title', subtitle: 'Subtitle', body: 'Text',
    model: '3D model', shape: 'Shape', chart: 'Chart', table: 'Table', equation: 'Equation', icon: 'Icon',
    video: 'Video', diagram: 'Diagram', box: 'Box', card: 'Card', quote: 'Quote', code: 'Code', list: 'List',
  });

  const byName = {
    Slide: ['body'], Heading: ['h1', 'h2'], Subheading: ['h3', 'h4', 'h5', 'h6'],
    Text: ['p', 'span', 'strong', 'em', 'b', 'i', 'u', 'small', 'mark', 'sup', 'sub'],
    'Bulleted list': ['ul'], 'Numbered list': ['ol'], Item: ['li'], Picture: ['img'], Drawing: ['svg'],
    Table: ['table'], 'Table header': ['thead'], 'Table body': ['tbody'], 'Table footer': ['tfoot'],
    Row: ['tr'], Cell: ['td'], 'Header cell': ['th'], 'Table caption': ['caption'], Quote: ['blockquote'],
    Code: ['pre', 'code'], Link: ['a'], Figure: ['figure'], Caption: ['figcaption'], Video: ['video'],
    Audio: ['audio'], Equation: ['math'], Button: ['button'], Line: ['hr'], '3D view': ['canvas'],
    Section: ['section', 'article'], Header: ['header'], Footer: ['footer'], Navigation: ['nav'],
    'Side panel': ['aside'], Content: ['main'], Box: ['div'], Form: ['form'], Field: ['input'], Label: ['label'],
  };
  const TAGS = {};
  for (const [name, tags] of Object.entries(byName)) for (const t of tags) TAGS[t] = name;
  Object.freeze(TAGS);

  const own = (table, key) => Object.prototype.hasOwnProperty.call(table, key);
  // An unknown container is, to a reader, something that holds other things.
  const UNKNOWN = 'Group';

  function roleWords(role) {
    const words = role.replace(/[-_]+/g, ' ').trim();
    return words === '' ? words : words[0].toUpperCase() + words.slice(1);
  }

  function friendly(tag, role) {
    if (typeof role === 'string' && role !== '') {
      if (own(ROLES, role)) return ROLES[role];
      const words = roleWords(role);
      if (words !== '') return words;
    }
    const t = typeof tag === 'string' ? tag.toLowerCase() : '';
    return own(TAGS, t) ? TAGS[t] : UNKNOWN;
  }

  return Object.freeze({ friendly, TAGS, ROLES });
})();
