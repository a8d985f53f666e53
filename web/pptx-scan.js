// The page's audit of a PowerPoint package: what of the file a deck will not carry, slide by slide, in
// plain-words lines for the import report and the notice before a save over the file. Every construct it
// knows is carried (silent), counted by a row, or routine markup (silent); anything else is reported as
// other content, by name. The package is read only through ZipLimits, so what the back end refuses is
// refused here too, and only the slide parts are unpacked, one at a time.
// Slide XML from outside may be malformed or hostile: every count works on the text with forward-only
// searches and small stacks, reading each slide a bounded number of times, never building a tree, so
// thousands of unclosed tags cost time in proportion to the text and not its square.
// Pure: it is handed the bytes and the ZIP library, and touches no page and no back end. Needs ZipLimits.
(function (root) {
  'use strict';

  // Built-ins read once. Where the global object is not the page's own (node's script contexts, which the
  // tests and benchmarks load this file into) every read of a global name is a slow lookup, and the
  // counters read some for every tag.
  const { Map, Set, Number, Math, Int32Array, RegExp, String, Object } = root;
  const INFINITY = Number.POSITIVE_INFINITY;

  // ---- what the deck carries, what is routine, what a row accounts for ----

  const CARRIED_READ = Object.freeze([
    'p:sp', 'p:pic', 'p:cxnSp', 'p:graphicFrame', 'p:grpSp', 'p:grpSpPr', 'p:spPr', 'p:ph', 'p:style', 'a:xfrm',
    'a:off', 'a:ext', 'a:chOff', 'a:chExt', 'a:p', 'a:r', 'a:rPr', 'a:t', 'a:pPr', 'a:br', 'a:buChar', 'a:buNone',
    'a:buAutoNum', 'a:prstGeom', 'a:solidFill', 'a:schemeClr', 'a:srgbClr', 'a:sysClr', 'a:noFill', 'a:lumMod',
    'a:lumOff', 'a:shade', 'a:tint', 'a:alpha', 'a:ln', 'a:headEnd', 'a:tailEnd', 'a:fillRef', 'a:lnRef', 'a:blip',
    'a:srcRect', 'a:tc', 'a:tr', 'c:chart', 'p:oleObj', 'a:lnSpc', 'a:spcBef', 'a:spcAft', 'a:spcPct', 'a:spcPts',
    'a:latin', 'a:bodyPr', 'a:tcPr', 'a:gridCol', 'a:lnL', 'a:lnR', 'a:lnT', 'a:lnB', 'a:buFont', 'a:hlinkClick',
    'a:tableStyleId', 'p:bg', 'a:fld',
  ]);
  const CARRIED_CONTAINERS = Object.freeze([
    'p:sld', 'p:cSld', 'p:spTree', 'p:txBody', 'p:blipFill', 'a:blipFill', 'a:tbl', 'p:xfrm', 'p:bgPr',
  ]);
  // Transition kinds the importer names itself when it has no match for them.
  const CARRIED_TRANSITIONS = Object.freeze([
    'p:blinds', 'p:checker', 'p:circle', 'p:comb', 'p:cover', 'p:cut', 'p:diamond', 'p:dissolve', 'p:fade',
    'p:newsflash', 'p:plus', 'p:pull', 'p:push', 'p:random', 'p:randomBar', 'p:split', 'p:strips', 'p:wedge',
    'p:wheel', 'p:wipe', 'p:zoom',
  ]);
  const CARRIED = new Set([...CARRIED_READ, ...CARRIED_CONTAINERS, ...CARRIED_TRANSITIONS]);

  // Markup without intent of its own, each with why; the reasons are for readers of this file only.
  const ROUTINE = new Map([
    ...['p:nvSpPr', 'p:nvPicPr', 'p:nvCxnSpPr', 'p:nvGrpSpPr', 'p:nvGraphicFramePr', 'p:cNvPr', 'p:cNvSpPr',
      'p:cNvPicPr', 'p:cNvCxnSpPr', 'p:cNvGrpSpPr', 'p:cNvGraphicFramePr', 'p:nvPr'].map((n) => [n, 'ids and names']),
    ...['a:spLocks', 'a:picLocks', 'a:cxnSpLocks', 'a:graphicFrameLocks'].map((n) => [n, 'edit locks']),
    ['a:cxn', 'a connection site'],
    ['p:clrMapOvr', 'the colour mapping of the master, kept'], ['a:masterClrMapping', 'the colour mapping of the master, kept'],
    ...['a16:creationId', 'a16:colId', 'a16:rowId', 'p14:creationId', 'p14:modId'].map((n) => [n, 'an id']),
    ['a14:useLocalDpi', 'a rendering hint'],
    ...['a:extLst', 'p:extLst', 'a:ext', 'p:ext'].map((n) => [n, 'extension list']),
    ...['mc:AlternateContent', 'mc:Choice', 'mc:Fallback'].map((n) => [n, 'wrapper']),
    ['a:avLst', 'preset adjustments'], ['a:lstStyle', 'list styles inherited'], ['a:bodyPr', 'text box settings'],
    ['a:endParaRPr', 'the style of an empty line end'], ['a:fontRef', 'a theme reference'], ['a:effectRef', 'a theme reference'],
    ['a:grpFill', 'fill taken from the group'], ['a:stretch', 'picture fitting'], ['a:fillRect', 'picture fitting'],
    ...['a:defPPr', 'a:defRPr', 'a:lvl1pPr', 'a:lvl2pPr', 'a:lvl3pPr', 'a:lvl4pPr', 'a:lvl5pPr', 'a:lvl6pPr', 'a:lvl7pPr',
      'a:lvl8pPr', 'a:lvl9pPr'].map((n) => [n, 'default paragraph styles']),
    ...['a:tblPr', 'a:tblGrid', 'a:gridCol', 'a:tcPr'].map((n) => [n, 'table settings']),
    ...['a:txBody', 'a:graphic', 'a:graphicData'].map((n) => [n, 'wrapper']),
    ...['a:round', 'a:miter', 'a:bevel'].map((n) => [n, 'line joins']),
    ...['a:buClrTx', 'a:buSzTx', 'a:buFontTx', 'a:uLnTx', 'a:uFillTx'].map((n) => [n, 'follows the text']),
    ...['a:cs', 'a:ea', 'a:sym'].map((n) => [n, 'fonts of other scripts']),
  ]);

  const ROW_ELEMENTS = new Set([
    // timing
    'p:transition', 'p:timing', 'p:tnLst', 'p:par', 'p:seq', 'p:cTn', 'p:childTnLst', 'p:cBhvr', 'p:tgtEl',
    'p:spTgt', 'p:cond', 'p:stCondLst', 'p:endCondLst', 'p:nextCondLst', 'p:prevCondLst', 'p:set', 'p:to',
    'p:strVal', 'p:attrName', 'p:attrNameLst', 'p:animEffect', 'p:bldLst', 'p:bldP', 'p:sldTgt', 'p:anim',
    'p:animClr', 'p:animMotion', 'p:tn', 'p:tavLst', 'p:tav', 'p:val', 'p:fltVal', 'p:intVal', 'p:boolVal',
    'p:animScale', 'p:animRot', 'p:by', 'p:from', 'p:rCtr', 'p:txEl', 'p:pRg', 'p:charRg', 'p:cmd', 'p:hsl', 'p:rgb',
    'p:bldGraphic', 'p:bldAsOne', 'p:bldSub', 'p:iterate', 'p:tmPct', 'p:tmAbs', 'p:audio', 'p:video',
    'p:cMediaNode', 'p:subTnLst', 'p:excl', 'p:rtn', 'p:inkTgt', 'p:sndTgt',
    // effects and geometry
    'a:effectLst', 'a:outerShdw', 'a:innerShdw', 'a:prstShdw', 'a:glow', 'a:reflection', 'a:softEdge', 'a:blur',
    'a:custGeom', 'a:cxnLst', 'a:gdLst', 'a:gd', 'a:ahLst', 'a:rect', 'a:pathLst', 'a:path', 'a:moveTo', 'a:lnTo',
    'a:cubicBezTo', 'a:close', 'a:arcTo', 'a:quadBezTo', 'a:pt',
    // fills
    'a:gradFill', 'a:gsLst', 'a:gs', 'a:lin', 'a:pattFill', 'a:tileRect', 'a:fillToRect',
    // equations
    'm:oMathPara', 'm:oMath', 'm:oMathParaPr', 'm:r', 'm:t', 'm:e', 'm:sSub', 'm:sSubPr', 'm:sSup', 'm:sSubSup',
    'm:sup', 'm:sub', 'm:nary', 'm:naryPr', 'm:chr', 'm:limLoc', 'm:ctrlPr', 'm:d', 'm:dPr', 'm:jc', 'm:f', 'm:fPr',
    'm:num', 'm:den', 'm:rad', 'm:radPr', 'm:deg', 'm:acc', 'm:accPr', 'm:bar', 'm:barPr', 'm:func', 'm:fName',
    'm:funcPr', 'm:rPr', 'm:sty', 'm:lim', 'm:limLow', 'm:limUpp', 'a14:m', 'a14:hiddenFill',
    // links and ink
    'a:hlinkHover', 'p:contentPart', 'p14:nvContentPartPr', 'p14:cNvContentPartPr', 'p14:cNvPr', 'p14:nvPr',
    'p14:xfrm',
    // picture colour
    'a:clrChange', 'a:clrFrom', 'a:clrTo', 'a:duotone', 'a:alphaModFix', 'a:lum', 'a:biLevel', 'a:grayscl',
    'a:satMod', 'a:prstClr', 'a:clrRepl', 'a:hsl', 'a:alphaBiLevel', 'a:alphaCeiling', 'a:alphaFloor', 'a:alphaInv',
    'a:alphaRepl', 'a:fillOverlay',
    // text and lines
    'a:spAutoFit', 'a:normAutofit', 'a:noAutofit', 'a:prstDash', 'ask:lineSketchScribble',
    'ask:lineSketchStyleProps', 'ask:type', 'a:buClr', 'a:buSzPct', 'a:pos', 'a:tab', 'a:tabLst',
    // objects
    'dgm:relIds', 'p:oleObj', 'a:stCxn', 'a:endCxn', 'a:videoFile', 'a:audioFile', 'p14:media', 'p:embed',
    'p188:commentRel',
  ]);

  const ROWS = Object.freeze([
    ['animation', 'lost', "%N% animation effect%S% on %WHERE% with no match in Vine (exits, emphasis, motion paths, effects started by clicking a shape, and entrances such as random bars or wheel): not played here."],
    ['animation-start', 'degraded', "%N% entrance effect%S% on %WHERE% waited for a click or came in a paragraph at a time: here the whole shape comes in, in turn, once the slide opens."],
    ['group', 'degraded', "%N% group%S% on %WHERE%: each becomes one Vine group; a group inside a group is merged into it."],
    ['flip', 'degraded', "%N% flipped shape%S% on %WHERE%: drawn unflipped."],
    ['effects', 'lost', "Glows, reflections, soft edges and other effects on %WHERE%: not kept."],
    ['shadow', 'lost', "Shadows on pictures and on text on %WHERE%: not kept."],
    ['custom-shape', 'degraded', "%N% hand-drawn shape%S% worked out from formulas on %WHERE%: drawn as a rectangle."],
    ['custom-shape-other', 'degraded', "%N% hand-drawn shape%S% on %WHERE% with points far outside the shape, too many points, or parts that differ in fill: drawn as a rectangle."],
    ['gradient', 'lost', "%N% gradient or pattern fill%S% on lines, text, table cells or groups on %WHERE%: not kept."],
    ['equation', 'unverified', "%N% equation%S% on %WHERE%: drawn from PowerPoint's equations, and written back to PowerPoint as they were; check how they look on those slides."],
    ['smartart', 'lost', "SmartArt on %WHERE%: not kept."],
    ['media', 'lost', "Audio or video on %WHERE%: not kept."],
    ['ole', 'lost', "%N% embedded object%S% on %WHERE%: not kept."],
    ['ink', 'lost', "Ink drawings on %WHERE%: not kept."],
    ['hyperlink', 'lost', "%N% link%S% in table text on %WHERE%: the words stay, the link does not."],
    ['picture-effects', 'lost', "%N% picture%S% recoloured in other ways (hue, replaced colour, transparency effects) on %WHERE%: shown without it."],
    ['picture-crop', 'degraded', "%N% picture%S% cropped to almost nothing on %WHERE%: saved to PowerPoint as a picture of how they look."],
    ['connector-glue', 'lost', "%N% connector end%S% attached to shapes on %WHERE%: the lines stay, but no longer follow the shapes when they move."],
    ['line-style', 'lost', "%N% sketch-style line%S% on %WHERE%: drawn as plain lines."],
    ['line-dash', 'degraded', "%N% dashed outline%S% on rectangles or ovals on %WHERE%: drawn and saved as the nearest plain dash or dot."],
  ].map(([id, fate, sentence]) => Object.freeze({ id, fate, sentence })));

  const ROUTINE_PARTS = Object.freeze([
    [/^\[Content_Types\]\.xml$/, "the package's table of contents"],
    [/^_rels\//, 'relationships'],
    [/^docProps\//, 'document properties'],
    [/^ppt\/_rels\//, 'relationships'],
    [/^ppt\/(presentation|presProps|viewProps|tableStyles|revisionInfo)\.xml$/, 'presentation settings'],
    [/^ppt\/(slides|slideLayouts|slideMasters|notesSlides|notesMasters|handoutMasters|theme)\//, 'slides, layouts, masters and themes'],
    [/^ppt\/(media|charts|embeddings)\//, 'pictures, charts and embedded files'],
    [/^ppt\/printerSettings\//, 'printer settings'],
    [/^customXml\//, 'document-management metadata (SharePoint content types, bibliography sources)'],
  ].map(([pattern, label]) => Object.freeze({ pattern, label })));

  const ROW_PARTS = Object.freeze([
    [/^ppt\/ink\//, 'ink'],
    [/^ppt\/comments\//, 'comments'],
    [/^ppt\/commentAuthors\.xml$/, 'comments'],
    [/^ppt\/authors\.xml$/, 'comments'],
    [/^ppt\/diagrams\//, 'smartart'],
    [/^ppt\/tags\//, 'tags'],
    [/^ppt\/changesInfos\//, 'revision history'],
  ].map(([pattern, label]) => Object.freeze({ pattern, label })));

  // The back end's entrance table, row for row: PowerPoint preset id, preset subtype (null: any) and the
  // deck's effect. Only these entrances play here.
  const ENTRANCES = Object.freeze([
    [1, null, 'fade-in'], [10, null, 'fade-in'],
    [2, 1, 'fly-in-down'], [2, 2, 'fly-in-right'], [2, 4, 'fly-in-up'], [2, 8, 'fly-in-left'],
    [22, 1, 'wipe-in-down'], [22, 2, 'wipe-in-left'], [22, 4, 'wipe-in-up'], [22, 8, 'wipe-in-right'],
    [12, 1, 'wipe-in-down'], [12, 2, 'wipe-in-left'], [12, 4, 'wipe-in-up'], [12, 8, 'wipe-in-right'],
    [16, 42, 'split-in-h'], [16, 37, 'split-in-v'],
    [23, 16, 'zoom-in'], [50, null, 'zoom-in'], [53, null, 'zoom-in'],
    [42, null, 'rise'], [47, null, 'sink'], [17, null, 'stretch'],
  ].map(([preset, subtype, effect]) => Object.freeze({ preset, subtype, effect })));

  const KEPT_NOTE = 'Saved to PowerPoint, it is written back as it was, unless what it is on is changed here.';

  // ---- forward-only searches ----

  // The first match of a global pattern at or after a position, for positions that only grow: a match
  // found earlier answers every question not past its start, so all questions together read the text once.
  function finder(text, pattern) {
    // Patterns come as literals made for the one slide: a global one is searched as it is, not compiled again.
    const re = pattern.global ? pattern : new RegExp(pattern.source, pattern.flags + 'g');
    let found = null;
    let exhaustedFrom = INFINITY;
    return (pos) => {
      if (found && found.index >= pos) return found;
      if (pos >= exhaustedFrom) return null;
      re.lastIndex = pos;
      const m = re.exec(text);
      if (!m) {
        exhaustedFrom = pos;
        found = null;
        return null;
      }
      found = { index: m.index, end: m.index + m[0].length, m };
      return found;
    };
  }

  // The same for one character, found with indexOf.
  function charFinder(text, ch) {
    let found = null;
    let exhaustedFrom = INFINITY;
    return (pos) => {
      if (found && found.index >= pos) return found;
      if (pos >= exhaustedFrom) return null;
      const at = text.indexOf(ch, pos);
      if (at < 0) {
        exhaustedFrom = pos;
        found = null;
        return null;
      }
      found = { index: at, end: at + 1 };
      return found;
    };
  }

  // The first match that `accept` takes (it answers a value or null), each match judged once.
  function acceptedFinder(find, accept) {
    let found = null;
    let exhaustedFrom = INFINITY;
    return (pos) => {
      if (found && found.index >= pos) return found;
      if (pos >= exhaustedFrom) return null;
      for (let at = pos; ;) {
        const m = find(at);
        if (!m) {
          exhaustedFrom = pos;
          found = null;
          return null;
        }
        const value = accept(m);
        if (value !== null) {
          found = { index: m.index, end: m.end, value };
          return found;
        }
        at = m.index + 1;
      }
    };
  }

  // Matches of /open[\s\S]*?close/g as [start, end) pairs. An opening without a closing ends the list:
  // no later one can have one either.
  function spans(text, open, close) {
    const o = finder(text, open);
    const c = finder(text, close);
    const out = [];
    for (let pos = 0; ;) {
      const a = o(pos);
      if (!a) break;
      const b = c(a.end);
      if (!b) break;
      out.push([a.index, b.end]);
      pos = b.end;
    }
    return out;
  }

  // Matches of /open(?:(?!close)[\s\S])*?want/g for (open, close) pairs tried in order at each position.
  // Every pattern here begins with "<" and no opening match holds another "<", so asking from one past an
  // opening's start is asking from its end, and the questions keep growing.
  function withinCount(text, pairs, want) {
    const opens = pairs.map(([open]) => finder(text, open));
    const closes = pairs.map(([, close]) => finder(text, close));
    const wants = finder(text, want);
    let count = 0;
    for (let pos = 0; ;) {
      let best = null;
      let which = -1;
      opens.forEach((find, i) => {
        const m = find(pos);
        if (m && (!best || m.index < best.index)) {
          best = m;
          which = i;
        }
      });
      if (!best) break;
      const w = wants(best.index + 1);
      if (!w) break;
      const c = closes[which](best.index + 1);
      if (!c || w.index < c.index) {
        count += 1;
        pos = w.end;
      } else {
        pos = best.index + 1;
      }
    }
    return count;
  }

  // Each `<p:sp` (followed by white space, ">" or "/") up to and including the first "</p:sp>" after it,
  // or to the end of the text.
  function shapeParts(text) {
    const open = finder(text, /<p:sp(?=[\s>/])/g);
    const close = finder(text, /<\/p:sp>/g);
    const out = [];
    for (let pos = 0; ;) {
      const o = open(pos);
      if (!o) break;
      const c = close(o.end);
      const end = c ? c.end : text.length;
      out.push([o.index, end]);
      pos = end;
    }
    return out;
  }

  const TAG_BODY = /[^<>]*/y;
  // The tag that starts at `start`, up to its ">" but never past the next "<" or `limit`: its text (without
  // the ">"), whether it closes itself, and where it ends. Tags cut off that way cost no more than their
  // own text, however many of them there are.
  function tagAt(text, start, limit) {
    TAG_BODY.lastIndex = start + 1;
    TAG_BODY.exec(text);
    let stop = TAG_BODY.lastIndex;
    const closed = stop < text.length && stop < limit && text[stop] === '>';
    if (stop > limit) stop = limit;
    const head = text.slice(start, stop);
    return { head, closed, selfClosing: closed && head.endsWith('/'), end: closed ? stop + 1 : stop };
  }

  const ATTR = /([^\s=<>"/]+)\s*=\s*"([^"]*)"/g;
  // The attributes of a tag's text, the first of each name kept, in order.
  function attributes(head) {
    const out = new Map();
    ATTR.lastIndex = 0;
    for (let m = ATTR.exec(head); m; m = ATTR.exec(head)) if (!out.has(m[1])) out.set(m[1], m[2]);
    return out;
  }

  const countMatches = (text, re) => {
    let n = 0;
    re.lastIndex = 0;
    while (re.exec(text)) n += 1;
    return n;
  };

  // ---- the animation reader ----

  const entranceOf = (preset, subtype) => ENTRANCES.find((r) => r.preset === preset && (r.subtype === null || r.subtype === subtype));
  const decimal = (v) => (typeof v === 'string' && /^\d+$/.test(v) ? Number(v) : null);
  const attrIn = (attrs, name) => {
    const m = new RegExp('[ \\t\\r\\n]' + name + '="([^"]*)"').exec(attrs);
    return m ? m[1] : null;
  };

  // The first ">" outside quotation marks from `from` on, as the tag pattern
  // <(\/?)([A-Za-z0-9]+:)?([A-Za-z0-9]+)((?:[^>"]|"[^"]*")*?)(\/?)> finds it, or -1 when a quotation mark
  // is left open first. Worked out once for every stretch between quotation marks, so a slide of unclosed
  // tags and quotes is still read once.
  function quotedEnds(text, begin) {
    const quotes = [];
    for (let q = text.indexOf('"', begin); q >= 0; q = text.indexOf('"', q + 1)) quotes.push(q);
    const gt = charFinder(text, '>');
    // The first ">" in the stretch after each quotation mark, and the first such stretch of the same parity.
    const after = new Int32Array(quotes.length);
    for (let j = 0; j < quotes.length; ++j) {
      const m = gt(quotes[j] + 1);
      const limit = j + 1 < quotes.length ? quotes[j + 1] : text.length;
      after[j] = m && m.index < limit ? m.index : -1;
    }
    const next = new Int32Array(quotes.length + 2).fill(-1);
    for (let j = quotes.length - 1; j >= 0; --j) next[j] = after[j] >= 0 ? j : next[j + 2];
    let qi = 0;
    const plain = charFinder(text, '>');
    return (from) => {
      while (qi < quotes.length && quotes[qi] < from) qi += 1;
      const g = plain(from);
      if (qi >= quotes.length) return g ? g.index : -1;
      if (g && g.index < quotes[qi]) return g.index;
      const j = next[qi + 1];
      return j >= 0 ? after[j] : -1;
    };
  }

  const NAME_RUN = /[A-Za-z0-9]*/y;
  const run = (text, at) => {
    NAME_RUN.lastIndex = at;
    NAME_RUN.exec(text);
    return NAME_RUN.lastIndex;
  };

  function readAnimations(text) {
    const out = { unplayed: 0, changed: 0 };
    const begin = text.indexOf('<p:timing');
    if (begin < 0) return out;
    const endOf = quotedEnds(text, begin);
    const stack = [];
    const seen = new Set();
    let mainDepth = null;
    let effect = null;
    for (let p = text.indexOf('<', begin); p >= 0; p = text.indexOf('<', p)) {
      let i = p + 1;
      const closing = text[i] === '/';
      if (closing) i += 1;
      const first = run(text, i);
      let nameStart = i;
      let nameEnd = first;
      if (text[first] === ':' && run(text, first + 1) > first + 1) {
        nameStart = first + 1;
        nameEnd = run(text, first + 1);
      }
      if (nameEnd === nameStart) {
        p += 1;
        continue;
      }
      const g = endOf(nameEnd);
      if (g < 0) {
        p += 1;
        continue;
      }
      const name = text.slice(nameStart, nameEnd);
      const empty = g - 1 >= nameEnd && text[g - 1] === '/';
      const attrs = text.slice(nameEnd, empty ? g - 1 : g);
      p = g + 1;
      if (closing) {
        if (name === 'timing') break;
        stack.pop();
        if (name !== 'cTn') continue;
        if (effect && stack.length === effect.depth) {
          const row = effect.klass === 'entr' && effect.inMain && effect.preset !== null ? entranceOf(effect.preset, effect.subtype) : null;
          if (!row || effect.shape === null || seen.has(effect.shape)) {
            out.unplayed += 1;
          } else {
            seen.add(effect.shape);
            if (effect.nodeType === 'clickEffect' || effect.byParagraph) out.changed += 1;
          }
          effect = null;
        } else if (mainDepth !== null && stack.length === mainDepth) {
          mainDepth = null;
        }
        continue;
      }
      if (name === 'cTn') {
        const nodeType = attrIn(attrs, 'nodeType');
        const klass = attrIn(attrs, 'presetClass');
        if (nodeType === 'mainSeq') {
          mainDepth = stack.length;
        } else if (!effect && klass !== null) {
          const sub = attrIn(attrs, 'presetSubtype');
          effect = {
            klass, depth: stack.length, inMain: mainDepth !== null, preset: decimal(attrIn(attrs, 'presetID')),
            subtype: sub === null ? 0 : decimal(sub), nodeType, shape: null, shapeTaken: false, byParagraph: false,
          };
        }
      } else if (effect && name === 'spTgt' && !effect.shapeTaken) {
        effect.shapeTaken = true;
        effect.shape = attrIn(attrs, 'spid');
      } else if (effect && name === 'txEl') {
        effect.byParagraph = true;
      }
      if (!empty) stack.push(name);
    }
    return out;
  }

  // ---- the outline reader ----

  const MOST_COMMANDS = 4000;
  const MOST_SLIDE_COMMANDS = 20000;
  const LARGEST = 27273042316900;
  const ARC_STEP = 5400000;
  // Presets the importer draws flipped itself.
  const FLIPPED_PRESETS = new Set(['triangle', 'rtTriangle', 'diamond', 'parallelogram', 'trapezoid', 'pentagon',
    'hexagon', 'octagon', 'homePlate', 'chevron', 'rightArrow', 'leftArrow', 'upArrow', 'downArrow',
    'leftRightArrow', 'plus', 'star5']);
  const NUMBER = /^\s*[+-]?(?:\d+(?:\.\d+)?|\.\d+)(?:[eE][+-]?\d+)?\s*$/;
  // null: absent or not a number, which names a formula.
  const numberOf = (v) => (typeof v === 'string' && NUMBER.test(v) ? Number(v) : null);
  const outOfRange = (v) => !Number.isFinite(v) || Math.abs(v) > LARGEST;
  const validSize = (v) => Number.isFinite(v) && v > 0 && v <= LARGEST;
  const inBox = (v, size) => v / size >= -10 && v / size <= 11;
  const FORMULA = 'formula';
  const OTHER = 'other';

  function outlineReader(text) {
    const f = {
      custGeom: finder(text, /<a:custGeom(?=[\s>/])/g),
      custGeomEnd: finder(text, /<\/a:custGeom>/g),
      ext: finder(text, /<a:ext /g),
      pathLst: finder(text, /<a:pathLst/g),
      path: finder(text, /<a:path(?=[\s>/])/g),
      gt: charFinder(text, '>'),
      command: finder(text, /<a:(moveTo|lnTo|cubicBezTo|quadBezTo|arcTo|close|pt)(?=[\s>/])/g),
      xfrm: finder(text, /<a:xfrm(?=[\s>/])/g),
      prstGeom: finder(text, /<a:prstGeom(?=[\s>/])/g),
    };

    // The box: cx and cy of the first `<a:ext ` with both, cx first, between `from` and `to`.
    function box(from, to) {
      for (let at = from; ;) {
        const m = f.ext(at);
        if (!m || m.index >= to) return [0, 0];
        const a = attributes(tagAt(text, m.index, to).head);
        const order = [...a.keys()];
        if (a.has('cx') && order.indexOf('cy') > order.indexOf('cx')) return [numberOf(a.get('cx')), numberOf(a.get('cy'))];
        at = m.index + 1;
      }
    }

    // One path's size along one side: its own, or the box's when absent or 0.
    function side(value, fromBox) {
      if (value === undefined) return { size: fromBox };
      const n = numberOf(value);
      if (n === null) return { formula: true };
      if (n === 0) return { size: fromBox };
      return { size: outOfRange(n) ? Number.NaN : n };
    }

    // A shape's outline: none, formula, other, or drawn with its number of commands.
    function judge(start, end) {
      const cg = f.custGeom(start);
      if (!cg || cg.index >= end) return { kind: 'none' };
      const opening = tagAt(text, cg.index, end);
      if (opening.selfClosing) return { kind: 'none' };
      const close = f.custGeomEnd(cg.end);
      const stop = close && close.index < end ? close.index : end;
      let [bw, bh] = box(start, cg.index);
      bw = bw === null || outOfRange(bw) ? Number.NaN : bw;
      bh = bh === null || outOfRange(bh) ? Number.NaN : bh;
      const list = f.pathLst(cg.index);
      if (!list || list.index >= stop) return { kind: OTHER };
      const starts = [];
      for (let at = list.end; ;) {
        const m = f.path(at);
        if (!m || m.index >= stop) break;
        starts.push(m.index);
        at = m.end;
      }
      let commands = 0;
      let drawn = false;
      let headed = false;
      let paint = null;
      for (let k = 0; k < starts.length; ++k) {
        const pieceEnd = k + 1 < starts.length ? starts[k + 1] : stop;
        const gt = f.gt(starts[k]);
        if (!gt || gt.index >= pieceEnd) continue;
        headed = true;
        const head = attributes(text.slice(starts[k], gt.index));
        const fill = head.get('fill') !== 'none';
        const stroke = !(head.get('stroke') === '0' || head.get('stroke') === 'false');
        const pair = (fill ? 'f' : '-') + (stroke ? 's' : '-');
        if (paint === null) paint = pair;
        else if (paint !== pair) return { kind: OTHER };
        const w = side(head.get('w'), bw);
        const h = side(head.get('h'), bh);
        if (w.formula || h.formula) return { kind: FORMULA };
        for (let at = gt.end; ;) {
          const m = f.command(at);
          if (!m || m.index >= pieceEnd) break;
          at = m.end;
          const kind = m.m[1];
          const tag = tagAt(text, m.index, pieceEnd);
          if (kind === 'pt') {
            const a = attributes(tag.head);
            const x = numberOf(a.get('x'));
            const y = numberOf(a.get('y'));
            if (x === null || y === null) return { kind: FORMULA };
            if (outOfRange(x) || outOfRange(y) || !validSize(w.size) || !validSize(h.size)) return { kind: OTHER };
            if (!inBox(x, w.size) || !inBox(y, h.size)) return { kind: OTHER };
          } else if (kind === 'arcTo') {
            const a = attributes(tag.head);
            const v = ['wR', 'hR', 'stAng', 'swAng'].map((n) => numberOf(a.get(n)));
            if (v.some((n) => n === null)) return { kind: FORMULA };
            const [wR, hR, , swAng] = v;
            if (v.some(outOfRange) || !validSize(w.size) || !validSize(h.size)) return { kind: OTHER };
            if (!inBox(wR, w.size) || !inBox(hR, h.size)) return { kind: OTHER };
            if (wR > 0 && hR > 0 && swAng !== 0) {
              commands += Math.min(4, Math.max(1, Math.ceil(Math.abs(swAng) / ARC_STEP)));
              drawn = true;
            }
          } else if (kind === 'close') {
            commands += 1;
          } else if (!tag.selfClosing) {
            commands += 1;
            if (kind !== 'moveTo') drawn = true;
          }
        }
      }
      if (!headed || !drawn || commands > MOST_COMMANDS) return { kind: OTHER };
      return { kind: 'drawn', commands };
    }

    function flipped(start, end, verdict) {
      const x = f.xfrm(start);
      if (!x || x.index >= end) return false;
      const a = attributes(tagAt(text, x.index, end).head);
      const flip = (v) => v === '1' || v === 'true';
      if (!flip(a.get('flipH')) && !flip(a.get('flipV'))) return false;
      if (verdict === FORMULA || verdict === OTHER) return true;
      if (verdict !== 'none') return false;
      const g = f.prstGeom(start);
      if (!g || g.index >= end) return false;
      const prst = attributes(tagAt(text, g.index, end).head).get('prst');
      return typeof prst === 'string' && prst !== '' && !FLIPPED_PRESETS.has(prst);
    }

    return { judge, flipped };
  }

  function readOutlines(text) {
    const out = { formula: 0, other: 0, flipped: 0 };
    if (!text.includes('<a:custGeom') && !text.includes('flipH') && !text.includes('flipV')) return out;
    const reader = outlineReader(text);
    let total = 0;
    for (const [start, end] of shapeParts(text)) {
      const v = reader.judge(start, end);
      let verdict = v.kind;
      if (verdict === 'drawn') {
        if (total + v.commands > MOST_SLIDE_COMMANDS) verdict = OTHER;
        else total += v.commands;
      }
      if (verdict === FORMULA) out.formula += 1;
      if (verdict === OTHER) out.other += 1;
      if (reader.flipped(start, end, verdict)) out.flipped += 1;
    }
    return out;
  }

  // The last slide asked about is answered from memory: two or three rows share each reader.
  function remembered(read) {
    let lastText = null;
    let lastResult = null;
    return (text) => {
      if (text !== lastText) {
        lastResult = read(text);
        lastText = text;
      }
      return lastResult;
    };
  }
  const animations = remembered(readAnimations);
  const outlines = remembered(readOutlines);

  // ---- the other counting rules ----

  const EFFECT_AT = /<a:(?:innerShdw|glow|reflection|softEdge|blur|prstShdw)/y;
  const SPACE_RUN = /\s*/y;

  // /<a:effectLst>\s*(?:<a:outerShdw\b(?:[^>]*\/>|[\s\S]*?<\/a:outerShdw>)\s*)?<a:(innerShdw|glow|...)/g
  function countEffects(text) {
    const lists = finder(text, /<a:effectLst>/g);
    const gt = charFinder(text, '>');
    const spaceMemo = new Map();
    const skipSpace = (i) => {
      if (!spaceMemo.has(i)) {
        SPACE_RUN.lastIndex = i;
        SPACE_RUN.exec(text);
        spaceMemo.set(i, SPACE_RUN.lastIndex);
      }
      return spaceMemo.get(i);
    };
    // Where a match ends when an effect tag follows at `i` after white space, else -1.
    const effectAfter = (i) => {
      EFFECT_AT.lastIndex = skipSpace(i);
      return EFFECT_AT.exec(text) ? EFFECT_AT.lastIndex : -1;
    };
    const OUTER = '<a:outerShdw';
    const goodClose = acceptedFinder(finder(text, /<\/a:outerShdw>/g), (m) => {
      const e = effectAfter(m.end);
      return e >= 0 ? e : null;
    });
    let count = 0;
    for (let pos = 0; ;) {
      const list = lists(pos);
      if (!list) break;
      const q = skipSpace(list.end);
      let end = -1;
      if (text.startsWith(OUTER, q) && !/\w/.test(text[q + OUTER.length] || '')) {
        const from = q + OUTER.length;
        const g = gt(from);
        if (g && g.index - 1 >= from && text[g.index - 1] === '/') end = effectAfter(g.index + 1);
        if (end < 0) {
          const c = goodClose(from);
          if (c) end = c.value;
        }
      } else {
        EFFECT_AT.lastIndex = q;
        if (EFFECT_AT.exec(text)) end = EFFECT_AT.lastIndex;
      }
      if (end >= 0) {
        count += 1;
        pos = end;
      } else {
        pos = list.index + 1;
      }
    }
    return count;
  }

  // /<a:tc\b(?:(?!<\/a:tc>)[\s\S])*?<a:rPr(?:\s[^>]*)?(?<!\/)>(?:(?!<\/a:rPr>)[\s\S])*?<a:hlinkClick\b/g:
  // whether a run-properties tag leads to a link is worked out once per tag, not once per cell.
  function countTableLinks(text) {
    const cells = finder(text, /<a:tc\b/g);
    const cellEnds = finder(text, /<\/a:tc>/g);
    const gt = charFinder(text, '>');
    const links = finder(text, /<a:hlinkClick\b/g);
    const runEnds = finder(text, /<\/a:rPr>/g);
    const linked = acceptedFinder(finder(text, /<a:rPr/g), (m) => {
      const i = m.end;
      let end;
      if (text[i] === '>') {
        end = i + 1;
      } else if (/\s/.test(text[i] || '')) {
        const g = gt(i + 1);
        if (!g || text[g.index - 1] === '/') return null;
        end = g.index + 1;
      } else {
        return null;
      }
      const h = links(end);
      if (!h) return null;
      const c = runEnds(end);
      return c && c.index < h.index ? null : h.end;
    });
    let count = 0;
    for (let pos = 0; ;) {
      const cell = cells(pos);
      if (!cell) break;
      const r = linked(cell.index + 1);
      if (!r) break;
      const c = cellEnds(cell.index + 1);
      if (!c || r.index < c.index) {
        count += 1;
        pos = r.value;
      } else {
        pos = cell.index + 1;
      }
    }
    return count;
  }

  // /<a:blip\b[^>]*>(?:(?!<\/a:blip>)[\s\S])*?<a:(?:clrRepl|hsl|...|fillOverlay)\b/g
  function countPictureEffects(text) {
    const blips = finder(text, /<a:blip\b/g);
    const blipEnds = finder(text, /<\/a:blip>/g);
    const gt = charFinder(text, '>');
    const wants = finder(text, /<a:(?:clrRepl|hsl|alphaBiLevel|alphaCeiling|alphaFloor|alphaInv|alphaRepl|blur|fillOverlay)\b/g);
    let count = 0;
    for (let pos = 0; ;) {
      const b = blips(pos);
      if (!b) break;
      const g = gt(b.end);
      if (!g) break;
      const w = wants(g.end);
      if (!w) break;
      const c = blipEnds(g.end);
      if (!c || w.index < c.index) {
        count += 1;
        pos = w.end;
      } else {
        pos = b.index + 1;
      }
    }
    return count;
  }

  const MOST_OPEN = 256;
  const isLetter = (c) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
  // [\w.-]
  const isNameChar = (c) => isLetter(c) || (c >= 48 && c <= 57) || c === 95 || c === 46 || c === 45;
  const isSpace = (c) => c === 32 || c === 10 || c === 9 || c === 13 || (c > 10 && c < 14) || (c > 127 && /\s/.test(String.fromCharCode(c)));

  // Every tag of /<(\/?)([A-Za-z][\w.-]*:?[\w.-]*)(?:\s[^>]*?)?(\/?)>/g with a stack of open names. Slides
  // hold tens of thousands of tags, so names stay where they are in the text: the stack keeps their
  // starts and lengths, and names are compared in place.
  function countGradients(text) {
    const starts = new Int32Array(MOST_OPEN);
    const lengths = new Int32Array(MOST_OPEN);
    let depth = 0;
    const sameName = (k, at, len) => {
      if (lengths[k] !== len) return false;
      const from = starts[k];
      for (let x = 0; x < len; ++x) if (text.charCodeAt(from + x) !== text.charCodeAt(at + x)) return false;
      return true;
    };
    const named = (k, literal) => k >= 0 && lengths[k] === literal.length && text.startsWith(literal, starts[k]);
    let count = 0;
    // A tag that counts names one of the two fills right after its "<": the tags after the last of those
    // names cannot count, whatever they do to the stack.
    const last = Math.max(text.lastIndexOf('a:gradFill'), text.lastIndexOf('a:pattFill'));
    for (let p = text.indexOf('<'); p >= 0 && p < last; p = text.indexOf('<', p)) {
      let i = p + 1;
      const closing = text.charCodeAt(i) === 47;
      if (closing) i += 1;
      if (!isLetter(text.charCodeAt(i))) {
        p += 1;
        continue;
      }
      let j = i + 1;
      while (isNameChar(text.charCodeAt(j))) j += 1;
      if (text.charCodeAt(j) === 58) {
        j += 1;
        while (isNameChar(text.charCodeAt(j))) j += 1;
      }
      const c = text.charCodeAt(j);
      let empty = false;
      let end;
      if (c === 62) {
        end = j + 1;
      } else if (c === 47 && text.charCodeAt(j + 1) === 62) {
        empty = true;
        end = j + 2;
      } else if (isSpace(c)) {
        // Each tag is read from past the one before, so plain searches read the slide once.
        const g = text.indexOf('>', j + 1);
        if (g < 0) break;
        empty = g - 1 >= j + 1 && text.charCodeAt(g - 1) === 47;
        end = g + 1;
      } else {
        p += 1;
        continue;
      }
      p = end;
      const len = j - i;
      if (closing) {
        for (let k = depth - 1; k >= 0; --k) {
          if (sameName(k, i, len)) {
            depth = k;
            break;
          }
        }
        continue;
      }
      if (len === 10 && text.startsWith('a:pattFill', i)) {
        count += 1;
      } else if (len === 10 && text.startsWith('a:gradFill', i)) {
        const inShape = named(depth - 1, 'p:spPr') && named(depth - 2, 'p:sp');
        if (!inShape && !named(depth - 1, 'p:bgPr')) count += 1;
      }
      if (!empty && depth < MOST_OPEN) {
        starts[depth] = i;
        lengths[depth] = len;
        depth += 1;
      }
    }
    return count;
  }

  const PLAIN_DASHES = new Set(['solid', 'dash', 'sysDot']);
  const PLAIN_SHAPES = new Set(['rect', 'ellipse', 'roundRect']);
  const GEOM_PRESET = /^[A-Za-z0-9]+$/;

  function countDashedOutlines(text) {
    const props = finder(text, /<p:spPr\b/g);
    const propsEnd = finder(text, /<\/p:spPr>/g);
    const lines = finder(text, /<a:ln\b/g);
    const dashes = finder(text, /<a:prstDash val="([A-Za-z]+)"/g);
    const geoms = finder(text, /<a:prstGeom\b/g);
    let count = 0;
    for (const [start, end] of shapeParts(text)) {
      const o = props(start);
      if (!o || o.index >= end) continue;
      const c = propsEnd(o.end);
      if (!c || c.end > end) continue;
      const ln = lines(o.index);
      if (!ln || ln.index >= c.index) continue;
      const d = dashes(ln.index + 5);
      if (!d || d.index >= c.index || PLAIN_DASHES.has(d.m[1])) continue;
      let preset = null;
      for (let at = o.index; preset === null;) {
        const g = geoms(at);
        if (!g || g.index >= c.index) break;
        const prst = attributes(tagAt(text, g.index, c.index).head).get('prst');
        if (typeof prst === 'string' && GEOM_PRESET.test(prst)) preset = prst;
        at = g.index + 1;
      }
      if (preset === null || PLAIN_SHAPES.has(preset)) count += 1;
    }
    return count;
  }

  const WHOLE = /^-?\d+$/;
  const THIN = 99000;
  const CROPPED_AWAY = -1000000;

  function countThinCrops(text) {
    const rects = finder(text, /<a:srcRect\b/g);
    let count = 0;
    for (const [start, end] of spans(text, /<p:pic\b/g, /<\/p:pic>/g)) {
      const r = rects(start);
      if (!r || r.index >= end) continue;
      const a = attributes(tagAt(text, r.index, end).head);
      const [l, t, rr, b] = ['l', 't', 'r', 'b'].map((k) => (WHOLE.test(a.get(k) || '') ? Number(a.get(k)) : 0));
      if (l + rr >= THIN || t + b >= THIN || [l, t, rr, b].some((v) => v <= CROPPED_AWAY)) count += 1;
    }
    return count;
  }

  // A rule can only count where its literal is in the text, and most slides lack most of them: one pass
  // over the slide finds which literals it holds, and a rule whose literals are all absent counts 0 unread.
  // No literal can hide another's occurrence inside its own match, so every one present is found.
  const LITERALS = ['<a:effectLst>', '<a:outerShdw', 'a:gradFill', 'a:pattFill', '<a:hlinkClick', '<a:blip', '<a:srcRect',
    '<a:prstDash', '<a:custGeom', 'flipH', 'flipV', '<p:timing', '<p:grpSp', '<m:oMath', '<dgm:relIds', '/diagram"',
    '<a:audioFile', '<a:videoFile', '<p14:media', '<p:oleObj', '<p:contentPart', '<a:stCxn', '<a:endCxn',
    '<ask:lineSketchStyleProps'];
  const ANY_LITERAL = new RegExp(LITERALS.map((l) => l.replace(/[/]/g, '\\/')).join('|'), 'g');
  const literalsIn = remembered((text) => {
    const found = new Set();
    ANY_LITERAL.lastIndex = 0;
    for (let m = ANY_LITERAL.exec(text); m; m = ANY_LITERAL.exec(text)) found.add(m[0]);
    return found;
  });
  const needs = (literals, count) => (text) => {
    const found = literalsIn(text);
    return literals.some((l) => found.has(l)) ? count(text) : 0;
  };
  const pattern = (literals, re) => needs(literals, (text) => countMatches(text, re));

  // One counting function per row, each slide text → number.
  const COUNTERS = Object.freeze({
    animation: needs(['<p:timing'], (text) => animations(text).unplayed),
    'animation-start': needs(['<p:timing'], (text) => animations(text).changed),
    group: pattern(['<p:grpSp'], /<p:grpSp(?=[\s>/])/g),
    flip: needs(['<a:custGeom', 'flipH', 'flipV'], (text) => outlines(text).flipped),
    effects: needs(['<a:effectLst>'], countEffects),
    shadow: needs(['<a:outerShdw'], (text) => withinCount(text, [[/<p:pic\b/g, /<\/p:pic>/g], [/<a:rPr\b/g, /<\/a:rPr>/g]], /<a:outerShdw\b/g)),
    'custom-shape': needs(['<a:custGeom'], (text) => outlines(text).formula),
    'custom-shape-other': needs(['<a:custGeom'], (text) => outlines(text).other),
    gradient: needs(['a:gradFill', 'a:pattFill'], countGradients),
    equation: pattern(['<m:oMath'], /<m:oMath\b/g),
    smartart: pattern(['<dgm:relIds', '/diagram"'], /<dgm:relIds\b|\/diagram"/g),
    media: pattern(['<a:audioFile', '<a:videoFile', '<p14:media'], /<a:audioFile\b|<a:videoFile\b|<p14:media\b/g),
    ole: pattern(['<p:oleObj'], /<p:oleObj\b/g),
    ink: pattern(['<p:contentPart'], /<p:contentPart\b/g),
    hyperlink: needs(['<a:hlinkClick'], countTableLinks),
    'picture-effects': needs(['<a:blip'], countPictureEffects),
    'picture-crop': needs(['<a:srcRect'], countThinCrops),
    'connector-glue': pattern(['<a:stCxn', '<a:endCxn'], /<a:(stCxn|endCxn)\b/g),
    'line-style': pattern(['<ask:lineSketchStyleProps'], /<ask:lineSketchStyleProps\b/g),
    'line-dash': needs(['<a:prstDash'], countDashedOutlines),
  });

  // ---- the package ----

  const SLIDE_PART = /^ppt\/slides\/slide(\d+)\.xml$/;

  // A relationship target resolved against a folder, as the importer resolves it.
  function resolve(folder, target) {
    const t = target.replace(/^\/+/, '');
    if (t.startsWith('ppt/') || t.startsWith('docProps/')) return t;
    const stack = folder.split('/').filter((c) => c !== '');
    for (const c of t.split('/')) {
      if (c === '' || c === '.') continue;
      if (c === '..') stack.pop();
      else stack.push(c);
    }
    return stack.join('/');
  }

  function tagsNamed(text, local) {
    const out = [];
    const re = new RegExp('<(?:[A-Za-z0-9_.-]+:)?' + local + '(?=[\\s/>])', 'g');
    for (let m = re.exec(text); m; m = re.exec(text)) {
      const tag = tagAt(text, m.index, text.length);
      out.push(attributes(tag.head));
      re.lastIndex = tag.end;
    }
    return out;
  }

  // The slide parts in the order the import numbers them: the presentation's slide list through its
  // relationships, so "slide 4" is the editor's fourth slide; part-number order only when that list gives
  // none. A listed slide that is not in the file takes no number, as in the import.
  async function slideOrder(zip, files, limits) {
    const has = (name) => files.has(name);
    const listed = [];
    if (has('ppt/presentation.xml') && has('ppt/_rels/presentation.xml.rels')) {
      const presentation = await ZipLimits.readText(zip, 'ppt/presentation.xml', limits);
      const rels = await ZipLimits.readText(zip, 'ppt/_rels/presentation.xml.rels', limits);
      const targets = new Map();
      for (const a of tagsNamed(rels, 'Relationship')) if (a.has('Id') && a.has('Target')) targets.set(a.get('Id'), a.get('Target'));
      for (const a of tagsNamed(presentation, 'sldId')) {
        const rel = [...a.keys()].find((k) => k.length >= 3 && k.endsWith(':id'));
        if (!a.has('id') || rel === undefined || !targets.has(a.get(rel))) continue;
        const part = resolve('ppt', targets.get(a.get(rel)));
        if (has(part)) listed.push(part);
      }
    }
    if (listed.length > 0) return listed;
    return [...files].filter((n) => SLIDE_PART.test(n))
      .map((n, k) => [Number(SLIDE_PART.exec(n)[1]), k, n])
      .sort((x, y) => x[0] - y[0] || x[1] - y[1])
      .map(([, , n]) => n);
  }

  // Carried, routine or accounted for by a row: every other name is other content.
  const KNOWN = new Set([...CARRIED, ...ROUTINE.keys(), ...ROW_ELEMENTS]);
  // <([a-zA-Z0-9]+:[A-Za-z0-9]+)[ />] where the name is not a known one: the engine passes over the tens of
  // thousands of known tags of a slide without cutting their names out of the text. A known name followed
  // by a tag's end is exactly a match of the name pattern with that name.
  const UNKNOWN_TAG = new RegExp('<(?!(?:' + [...KNOWN].map((n) => n.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|')
    + ')[ />])([a-zA-Z0-9]+:[A-Za-z0-9]+)[ />]', 'g');

  // Every name of the pattern that is not known, counted into `seen`.
  function countUnknownTags(text, seen) {
    UNKNOWN_TAG.lastIndex = 0;
    for (let m = UNKNOWN_TAG.exec(text); m; m = UNKNOWN_TAG.exec(text)) seen.set(m[1], (seen.get(m[1]) || 0) + 1);
  }

  const DESIGN = {
    masters: /^ppt\/slideMasters\/slideMaster\d+\.xml$/,
    layouts: /^ppt\/slideLayouts\/slideLayout\d+\.xml$/,
    themes: /^ppt\/theme\/theme\d+\.xml$/,
    customXml: /^customXml\/item\d+\.xml$/,
  };
  const bump = (o, key, by = 1) => { o[key] = (o[key] || 0) + by; };

  async function scan(bytes, zipLibrary) {
    // The package library comes in with the first package read.
    if (!zipLibrary && typeof EditorLoader !== 'undefined' && typeof EditorLoader.writers === 'function') await EditorLoader.writers();
    const Zip = zipLibrary || (typeof JSZip !== 'undefined' ? JSZip : null);
    if (!Zip) throw new Error('no JSZip to read the package with');
    const zip = await Zip.loadAsync(bytes);
    ZipLimits.check(zip);
    const names = Object.keys(zip.files).filter((n) => !zip.files[n].dir);
    const slides = await slideOrder(zip, new Set(names));

    const rows = ROWS.map((r) => ({ id: r.id, fate: r.fate, count: 0, slides: [] }));
    const seen = new Map();
    for (let k = 0; k < slides.length; ++k) {
      const text = await ZipLimits.readText(zip, slides[k]);
      const number = k + 1;
      for (const row of rows) {
        const n = COUNTERS[row.id](text);
        if (n === 0) continue;
        row.count += n;
        if (row.slides[row.slides.length - 1] !== number) row.slides.push(number);
      }
      countUnknownTags(text, seen);
    }
    for (const row of rows) row.slides.sort((a, b) => a - b);

    const partRows = Object.create(null);
    const otherParts = Object.create(null);
    for (const name of names) {
      if (ROUTINE_PARTS.some((p) => p.pattern.test(name))) continue;
      const row = ROW_PARTS.find((p) => p.pattern.test(name));
      if (row) bump(partRows, row.label);
      else bump(otherParts, name.replace(/\d+/g, 'N'));
    }
    const unaccounted = Object.create(null);
    for (const [name, n] of seen) unaccounted[name] = n;
    const design = {};
    for (const [key, re] of Object.entries(DESIGN)) design[key] = names.filter((n) => re.test(n)).length;
    return { slides: slides.length, rows, partRows, otherParts, unaccounted, design };
  }

  // ---- the lines ----

  const plural = (n) => (n === 1 ? '' : 's');
  const MOST_NAMED_SLIDES = 6;

  function placeLabel(slides) {
    const head = (slides.length === 1 ? 'slide ' : 'slides ') + slides.slice(0, MOST_NAMED_SLIDES).join(', ');
    return slides.length > MOST_NAMED_SLIDES ? head + ' and ' + (slides.length - MOST_NAMED_SLIDES) + ' more' : head;
  }

  function fill(sentence, count, slides) {
    return sentence.replace('%N%', () => String(count)).replace('%S%', () => plural(count))
      .replace('%WHERE%', () => placeLabel(slides));
  }

  const entriesOf = (o) => (o ? Object.keys(o).map((k) => [k, o[k]]) : []);
  const items = (pairs) => pairs.map(([name, n]) => name + ' (' + n + ')').join(', ');

  function lines(report, options) {
    const o = options || {};
    const kept = o.kept === true;
    const out = [];
    if (o.design !== false && !kept) {
      const d = report.design || {};
      const n = (k) => (Number.isFinite(d[k]) ? d[k] : 0);
      let text = "The slide design is replaced: this deck's " + n('masters') + ' master' + plural(n('masters'))
        + ', ' + n('layouts') + ' layout' + plural(n('layouts'))
        + ' and theme are not kept, nor are its document properties (author, dates)';
      if (n('customXml') > 0) text += ' or its ' + n('customXml') + ' document-management part' + plural(n('customXml'));
      out.push({ id: 'design', text: text + '; the slides are rebuilt on a plain design.' });
    }
    const counted = new Set();
    for (const row of ROWS) {
      const r = (report.rows || []).find((x) => x.id === row.id);
      if (!r || !(r.count > 0)) continue;
      counted.add(row.id);
      let text = fill(row.sentence, r.count, r.slides || []);
      let fate = row.fate;
      if (kept && (fate === 'lost' || fate === 'degraded')) {
        text = text.replace(/\.$/, '') + '. ' + KEPT_NOTE;
        fate = 'kept';
      }
      out.push({ id: row.id, text, fate });
    }
    for (const [label, n] of entriesOf(report.partRows)) {
      if (counted.has(label) || (kept && label === 'comments')) continue;
      out.push({ id: 'part:' + label, text: n + ' ' + label + ' part' + plural(n) + ' in the file: '
        + (kept ? 'written back to PowerPoint as they were.' : 'not kept.') });
    }
    let parts = entriesOf(report.otherParts);
    if (kept) {
      const refused = parts.filter(([kind]) => /vbaProject|activeX/i.test(kind));
      parts = parts.filter(([kind]) => !/vbaProject|activeX/i.test(kind));
      if (refused.length > 0) {
        out.push({ id: 'refused', text: 'Macros and ActiveX controls in the file are not kept, for safety: ' + items(refused) + '.' });
      }
    }
    const elements = entriesOf(report.unaccounted).map((e, k) => [...e, k])
      .sort((a, b) => b[1] - a[1] || a[2] - b[2]).map(([name, n]) => [name, n]);
    if (elements.length > 0 || parts.length > 0) {
      const listed = items([...elements, ...parts]);
      out.push({ id: 'other', text: kept ? 'Other content this program does not recognise: ' + listed + '. ' + KEPT_NOTE
        : 'Other content this program does not recognise, so it is not kept: ' + listed + '.' });
    }
    return out;
  }

  const counters = COUNTERS;
  root.PptxScan = Object.freeze({
    scan, lines, animations, counters, outlines, ENTRANCES, KEPT_NOTE, CARRIED, CARRIED_READ, CARRIED_CONTAINERS, ROUTINE,
    ROWS, ROW_ELEMENTS, ROUTINE_PARTS, ROW_PARTS,
  });
})(typeof window !== 'undefined' ? window : globalThis);
