// SlideEffects: what the Transitions and Animate tabs derive from their records. A slide's transition (its
// manifest value) and its elements' `data-qv-anim` attributes are the records; the CSS of the slide's
// EFFECTS block, the preview's decorated copy, the galleries' items and demonstration CSS, the labels of
// stored values, and Apply to All are worked out here. Pure but for Apply to All, which only calls the
// back end it is given. Needs Transitions and Animations.
'use strict';

const SlideEffects = (() => {
  const { EFFECTS_BEGIN, EFFECTS_END } = Transitions;

  // The text of a slide's EFFECTS block: the transition (with the imported duration while the slide still
  // carries its imported transition unedited), then the animations its body uses.
  function effectsCssFor(transitionName, bodyHtml, source) {
    const parts = [Transitions.cssFor(transitionName, Transitions.importDuration(source)), Animations.cssForHtml(bodyHtml)];
    return parts.filter((p) => p !== '').join('\n');
  }

  // The preview's copy only, never the copy written: directly after the first style start tag, else in a
  // new style element before </head>, else in one at the front.
  function withEffects(html, css) {
    const text = typeof html === 'string' ? html : '';
    if (typeof css !== 'string' || css === '') return text;
    const block = '\n' + EFFECTS_BEGIN + '\n' + css + '\n' + EFFECTS_END + '\n';
    const style = /<style(?=[\s>])[^>]*>/i.exec(text);
    if (style) {
      const at = style.index + style[0].length;
      return text.slice(0, at) + block + text.slice(at);
    }
    const head = text.search(/<\/head\s*>/i);
    if (head >= 0) return text.slice(0, head) + '<style>' + block + '</style>' + text.slice(head);
    return '<style>' + block + '</style>' + text;
  }

  // The body of a slide document as the code pane holds it: between the body tags, or the whole text.
  function bodyOf(html) {
    const text = typeof html === 'string' ? html : '';
    const open = /<body(?=[\s>])[^>]*>/i.exec(text);
    if (!open) return text;
    const from = open.index + open[0].length;
    const close = text.toLowerCase().lastIndexOf('</body');
    return text.slice(from, close >= from ? close : text.length);
  }

  // ---- the galleries ----

  const DIRECTION_LABELS = Object.freeze({
    left: 'From left', right: 'From right', top: 'From top', bottom: 'From bottom', h: 'Horizontal', v: 'Vertical',
    in: 'In', out: 'Out',
  });
  const TRANSITION_STRIP = Object.freeze(['none', 'fade', 'push', 'wipe', 'zoom']);
  const ANIMATION_STRIP = Object.freeze(['fade-in', 'rise', 'fly-in-left', 'zoom-in']);
  const DURATIONS = Object.freeze([['', 'Default 0.6s'], ['0.3s', '0.3s'], ['0.6s', '0.6s'], ['1s', '1s'], ['1.5s', '1.5s']]);
  const DELAYS = Object.freeze([['0s', 'No delay'], ['0.2s', '0.2s'], ['0.4s', '0.4s'], ['0.8s', '0.8s']]);
  const DEMO_SECONDS = '0.9s';

  // One per effect, in library order: its first name, the name shown, and whether PDF has only a stand-in.
  function transitionItems() {
    return Transitions.baseNames().map((effect) => {
      const dirs = Transitions.directionsFor(effect);
      const first = effect === 'none' ? 'none' : Transitions.compose(effect, dirs.length ? dirs[0] : null);
      const label = Transitions.labelOf(first);
      const cut = label.indexOf(' from ');
      const pdf = Transitions.pdfFor(first);
      return {
        id: effect, effect, first, name: effect === 'none' ? 'None' : cut >= 0 ? label.slice(0, cut) : label,
        approximate: Transitions.isApproximate(first), pdfStyle: pdf ? pdf.style : null, fx: 't:' + first,
      };
    });
  }

  function animationItems() {
    const item = (e, category) => ({ id: e.name, name: e.label, category, fx: 'a:' + e.name });
    return [...Animations.ENTRANCE.map((e) => item(e, 'Entrance')), ...Animations.EMPHASIS.map((e) => item(e, 'Emphasis'))];
  }

  // Every tile runs its real effect on hover.
  function galleryCss() {
    const out = [];
    for (const name of Transitions.NAMES) {
      const k = Transitions.keyframesFor(name);
      if (k === '') continue;
      const t = Transitions.TRANSITIONS.find((r) => r.name === name);
      out.push(k, '[data-qv-fx="t:' + name + '"]:hover .transition-demo { animation: ' + Transitions.keyframeName(name) + ' '
        + DEMO_SECONDS + (t.timing ? ' ' + t.timing : '') + ' both }');
    }
    for (const name of Animations.names()) {
      const e = [...Animations.ENTRANCE, ...Animations.EMPHASIS].find((r) => r.name === name);
      out.push(Animations.keyframesFor(name), '[data-qv-fx="a:' + name + '"]:hover .animation-demo { animation: '
        + Animations.keyframeName(name) + ' ' + DEMO_SECONDS + ' both' + (e.extra ? '; ' + e.extra : '') + ' }');
    }
    return out.join('\n');
  }

  const isPptxValue = (value) => typeof value === 'string' && value.trim().toLowerCase().startsWith('pptx:');
  // Imported, and not drawn here: a "pptx:" value whose fallback the library does not know.
  const isUnplayable = (value) => isPptxValue(value) && Transitions.resolve(value) === null;

  // A stored value the select does not offer keeps an option of its own, so opening and saving a slide
  // never rewrites its transition unless a new one is picked.
  function storedValueLabel(value) {
    if (isPptxValue(value)) {
      const rest = value.trim().slice(5);
      const bar = rest.indexOf('|');
      return 'PowerPoint ' + (bar >= 0 ? rest.slice(0, bar) : rest) + ' (imported)';
    }
    const resolved = Transitions.resolve(value);
    return resolved !== null ? Transitions.labelOf(resolved) : value + ' (not in this build)';
  }

  // ---- Apply to All ----

  const errText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

  // Every slide gets the transition and keeps its own animations; no imported duration travels.
  async function applyToAll(invoke, transition) {
    if (isPptxValue(transition)) {
      return { ok: false, error: 'Choose a supported transition before applying it to all slides.' };
    }
    const value = typeof transition === 'string' && transition !== '' ? transition : null;
    try {
      const total = await invoke('get_total_slides');
      for (let index = 0; index < total; index += 1) {
        const raw = await invoke('get_slide_raw', { index });
        await invoke('save_slide', {
          index, html: raw.html, title: raw.title, notes: raw.notes, transition: value, transitionEdited: true,
          effectsCss: effectsCssFor(value, bodyOf(raw.html), null),
        });
      }
    } catch (e) {
      return { ok: false, error: 'Failed to apply transition: ' + errText(e) };
    }
    return { ok: true, message: 'Transition applied to all slides' };
  }

  // ---- the selection's effect ----

  function attrIn(tag, name) {
    const re = new RegExp('\\s' + name + '\\s*=\\s*(?:"([^"]*)"|\'([^\']*)\'|([^\\s"\'>`=]+))', 'i');
    const m = re.exec(typeof tag === 'string' ? tag : '');
    if (!m) return null;
    return m[1] !== undefined ? m[1] : m[2] !== undefined ? m[2] : m[3];
  }

  // Read from the source text of the element's start tag: its attribute, else a class an earlier build
  // wrote. An element animated by a hand-written script shows nothing.
  function animationOfTag(tag) {
    const own = Animations.resolve(attrIn(tag, Animations.ATTR));
    if (own !== null) return own;
    const classes = attrIn(tag, 'class');
    if (classes === null) return null;
    for (const token of classes.split(/\s+/)) {
      if (!token.startsWith('qv-anim-')) continue;
      const n = Animations.resolve(token.slice(8));
      if (n !== null) return n;
    }
    return null;
  }

  // The classes earlier builds wrote for their animations.
  const OLD_CLASSES = Object.freeze([...Animations.ENTRANCE.map((e) => 'qv-anim-' + e.name),
    ...Object.keys(Animations.LEGACY).map((n) => 'qv-anim-' + n)]);

  return Object.freeze({
    DIRECTION_LABELS, TRANSITION_STRIP, ANIMATION_STRIP, DURATIONS, DELAYS, OLD_CLASSES,
    effectsCssFor, withEffects, bodyOf, transitionItems, animationItems, galleryCss, isPptxValue, isUnplayable,
    storedValueLabel, applyToAll, animationOfTag,
  });
})();
