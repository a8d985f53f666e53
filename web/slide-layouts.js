// SlideLayout: moving a slide's content into a layout's placeholders (the elements carrying data-qv-role),
// and keeping the slide's own style rules when the layout's stylesheet replaces the slide's. Nothing the
// person made is thrown away: content with no place in the layout stays on the slide after the layout's own.
// The matching rules and the stylesheet merge are pure; moving elements uses the document parser the caller
// passes in (the page gives its HTML parser). Needs DeckTextScan.
'use strict';

const SlideLayout = (() => {
  const ROLE = 'data-qv-role';
  const LAYOUT = 'data-qv-layout';
  const KEPT = new Set([ROLE, LAYOUT]);
  const NOT_WRAPPER = new Set(['style', 'script', 'template', 'link', 'meta']);
  const MEDIA_TAGS = new Set(['img', 'video', 'audio', 'svg', 'canvas', 'iframe', 'picture', 'table', 'object']);
  const MEDIA_INSIDE = 'img, video, audio, svg, canvas, iframe, picture, table';
  const COMPATIBLE = Object.freeze({ subtitle: 'body', body: 'subtitle' });
  const OWN_RULES = '\n\n/* Rules this slide had of its own */\n';

  const collapse = (s) => String(s).replace(/\s+/g, ' ').trim();

  // ---- the stylesheet ----

  function splitRules(css) {
    const text = DeckTextScan.withoutComments(typeof css === 'string' ? css : '');
    const rules = [];
    let depth = 0;
    let quote = null;
    let start = 0;
    const push = (end) => {
      const rule = text.slice(start, end).trim();
      if (rule !== '') rules.push(rule);
      start = end;
    };
    for (let i = 0; i < text.length; i += 1) {
      const c = text[i];
      if (quote) {
        if (c === '\\') i += 1;
        else if (c === quote) quote = null;
        continue;
      }
      if (c === '"' || c === "'") quote = c;
      else if (c === '{') depth += 1;
      else if (c === '}') {
        if (depth > 0) depth -= 1;
        if (depth === 0) push(i + 1);
      } else if (c === ';' && depth === 0) push(i + 1);
    }
    push(text.length);
    return rules;
  }

  function knownRules(sheets) {
    const known = new Set();
    for (const css of sheets || []) for (const rule of splitRules(css)) known.add(collapse(rule));
    return known;
  }

  function mergeCss(oldCss, layoutCss, known) {
    const base = typeof layoutCss === 'string' ? layoutCss.trim() : '';
    const kept = splitRules(oldCss).filter((rule) => !(known && known.has(collapse(rule))));
    return kept.length ? base + OWN_RULES + kept.join('\n') : base;
  }

  // ---- placeholders ----

  function matchRoles(oldRoles, newRoles) {
    const used = new Array(newRoles.length).fill(false);
    const placed = new Array(oldRoles.length).fill(-1);
    const take = (role) => {
      const at = newRoles.findIndex((r, k) => !used[k] && r === role);
      if (at >= 0) used[at] = true;
      return at;
    };
    oldRoles.forEach((role, i) => {
      placed[i] = take(role);
    });
    oldRoles.forEach((role, i) => {
      if (placed[i] < 0 && Object.prototype.hasOwnProperty.call(COMPATIBLE, role)) placed[i] = take(COMPATIBLE[role]);
    });
    const pairs = [];
    const extras = [];
    placed.forEach((n, i) => (n >= 0 ? pairs.push([i, n]) : extras.push(i)));
    return { pairs, extras };
  }

  const tagOf = (el) => el.localName.toLowerCase();
  const isMedia = (el) => MEDIA_TAGS.has(tagOf(el)) || el.querySelector(MEDIA_INSIDE) !== null;

  function wrapperOf(doc) {
    const body = doc && doc.body;
    if (!body) return null;
    for (const el of body.children) {
      if (!NOT_WRAPPER.has(tagOf(el)) && !el.hasAttribute('data-qv-generated')) return el;
    }
    return null;
  }

  // The outermost elements with a role inside the container.
  function placeholdersIn(container) {
    const out = [];
    for (const el of container.querySelectorAll('[' + ROLE + ']')) {
      const outer = el.parentElement && el.parentElement.closest('[' + ROLE + ']');
      if (!outer || !container.contains(outer) || outer === container) out.push(el);
    }
    return out;
  }

  const sampleOf = (el) => el.getAttribute(ROLE) + '|' + collapse(el.textContent);

  function samplesOf(bodies, parser) {
    const samples = new Set();
    for (const body of bodies || []) {
      const wrapper = wrapperOf(parser(String(body)));
      if (!wrapper) continue;
      for (const el of placeholdersIn(wrapper)) if (!isMedia(el)) samples.add(sampleOf(el));
    }
    return samples;
  }

  // Markers of the content (animations and the like) go with it; the role and the layout mark are the
  // position's.
  function copyMarks(from, to) {
    for (const a of from.attributes) {
      if (a.name.startsWith('data-qv-') && !KEPT.has(a.name)) to.setAttribute(a.name, a.value);
    }
  }

  // Answers the element now standing at the placeholder's place, or null when the old content has no place
  // in it.
  function fill(target, old) {
    const doc = target.ownerDocument;
    const oldMedia = isMedia(old);
    const newMedia = isMedia(target);
    const sameTag = tagOf(old) === tagOf(target);
    if (newMedia && !(sameTag && oldMedia)) return null;
    if (sameTag && oldMedia && newMedia) {
      const copy = doc.importNode(old, true);
      for (const name of KEPT) {
        if (target.hasAttribute(name)) copy.setAttribute(name, target.getAttribute(name));
        else copy.removeAttribute(name);
      }
      target.replaceWith(copy);
      return copy;
    }
    copyMarks(old, target);
    if (oldMedia) target.replaceChildren(doc.importNode(old, true));
    else target.innerHTML = old.innerHTML;
    return target;
  }

  function apply(oldBody, layoutBody, layoutName, parser, samples) {
    const oldDoc = parser(typeof oldBody === 'string' ? oldBody : '');
    const newDoc = parser(typeof layoutBody === 'string' ? layoutBody : '');
    const target = wrapperOf(newDoc);
    if (!target) return { body: oldBody, moved: 0, kept: 0 };
    const oldWrapper = wrapperOf(oldDoc);
    const prompts = samples instanceof Set ? samples : new Set(samples || []);
    const olds = oldWrapper
      ? placeholdersIn(oldWrapper).filter((el) => isMedia(el) || !prompts.has(sampleOf(el)))
      : [];
    const news = placeholdersIn(target);
    const { pairs, extras } = matchRoles(olds.map((el) => el.getAttribute(ROLE)), news.map((el) => el.getAttribute(ROLE)));
    const homeless = new Set(extras);
    let moved = 0;
    for (const [o, n] of pairs) {
      if (fill(news[n], olds[o])) moved += 1;
      else homeless.add(o);
    }
    let kept = 0;
    olds.forEach((el, i) => {
      if (!homeless.has(i)) return;
      target.appendChild(newDoc.importNode(el, true));
      kept += 1;
    });
    target.setAttribute(LAYOUT, String(layoutName));
    let body = target.outerHTML;
    if (oldWrapper) {
      const rest = [...oldDoc.body.children].filter((el) => el !== oldWrapper).map((el) => el.outerHTML);
      if (rest.length) body += '\n' + rest.join('\n');
    }
    return { body, moved, kept };
  }

  function layoutOf(body, parser) {
    const wrapper = wrapperOf(parser(typeof body === 'string' ? body : ''));
    return wrapper && wrapper.hasAttribute(LAYOUT) ? wrapper.getAttribute(LAYOUT) : null;
  }

  // The body with its wrapper marked as laid out in `layoutName` (a new slide made from a template); a body
  // without a wrapper is answered as it is. The body comes back as the parser writes it.
  function markLayout(body, layoutName, parser) {
    const text = typeof body === 'string' ? body : '';
    const doc = parser(text);
    const wrapper = wrapperOf(doc);
    if (!wrapper) return text;
    wrapper.setAttribute(LAYOUT, String(layoutName));
    return doc.body.innerHTML;
  }

  return Object.freeze({ splitRules, knownRules, mergeCss, matchRoles, samplesOf, apply, layoutOf, markLayout });
})();
