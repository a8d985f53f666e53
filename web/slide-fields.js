// SlideFields: the header and footer furniture written into a slide as its FIELDS block, the same text the
// back end writes for the same input. Pure text functions; needs SlideBlocks.
'use strict';

const SlideFields = (() => {
  const { begin: BEGIN, end: END } = SlideBlocks.MARKERS.FIELDS;

  const BASE_STYLE = 'position:absolute;left:5vmin;right:5vmin;display:flex;gap:2vmin;align-items:baseline;'
    + 'font-size:1.7vmin;line-height:1.4;color:var(--qv-muted);';
  const DATE_SCRIPT = 'document.querySelectorAll(\'[data-qv-field="date"]\').forEach(function(n){n.textContent='
    + 'new Date().toLocaleDateString(undefined,{year:\'numeric\',month:\'long\',day:\'numeric\'});});';
  // The forms a deck's date can take besides the long date (the record's `date_format`): PowerPoint's date
  // and time fields in their English (United States) forms. Written on the viewing device's clock by
  // PATTERN_SCRIPT from the form the date span names.
  const DATE_PATTERNS = Object.freeze(['M/d/yyyy', 'dddd, MMMM d, yyyy', 'd MMMM yyyy', 'MMMM d, yyyy', 'd-MMM-yy',
    'MMMM yy', 'MMM-yy', 'M/d/yyyy h:mm AM/PM', 'M/d/yyyy h:mm:ss AM/PM', 'H:mm', 'H:mm:ss', 'h:mm AM/PM',
    'h:mm:ss AM/PM']);
  const PATTERN_SCRIPT = 'document.querySelectorAll(\'[data-qv-field="date"]\').forEach(function(n){var d=new Date(),'
    + 'f=n.getAttribute(\'data-qv-date-format\')||\'\',p=function(v){return(v<10?\'0\':\'\')+v;},'
    + 'M=[\'January\',\'February\',\'March\',\'April\',\'May\',\'June\',\'July\',\'August\',\'September\',\'October\',\'November\','
    + '\'December\'],D=[\'Sunday\',\'Monday\',\'Tuesday\',\'Wednesday\',\'Thursday\',\'Friday\',\'Saturday\'],h=d.getHours();'
    + 'n.textContent=f.replace(/yyyy|yy|MMMM|MMM|M|dddd|d|H|h|mm|ss|AM\\/PM/g,function(t){return t===\'yyyy\'?'
    + 'd.getFullYear():t===\'yy\'?p(d.getFullYear()%100):t===\'MMMM\'?M[d.getMonth()]:t===\'MMM\'?M[d.getMonth()]'
    + '.slice(0,3):t===\'M\'?d.getMonth()+1:t===\'dddd\'?D[d.getDay()]:t===\'d\'?d.getDate():t===\'H\'?h:t===\'h\'?'
    + '(h%12||12):t===\'mm\'?p(d.getMinutes()):t===\'ss\'?p(d.getSeconds()):h<12?\'AM\':\'PM\';});});';
  const DAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
  const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
    'October', 'November', 'December'];

  const isSpace = (c) => c === ' ' || c === '\t' || c === '\n' || c === '\f' || c === '\r';
  function trim(text) {
    let a = 0;
    let b = text.length;
    while (a < b && isSpace(text[a])) a += 1;
    while (b > a && isSpace(text[b - 1])) b -= 1;
    return text.slice(a, b);
  }
  const textOf = (v) => (typeof v === 'string' ? v : '');

  // "%-d %B %Y" in UTC: 5 March 2026.
  const formatDate = (d) => d.getUTCDate() + ' ' + MONTHS[d.getUTCMonth()] + ' ' + d.getUTCFullYear();

  const datePattern = (fields) => (typeof fields.date_format === 'string' && DATE_PATTERNS.includes(fields.date_format)
    ? fields.date_format : null);

  // `d` in UTC in one of DATE_PATTERNS, with English names.
  function patternDate(pattern, d) {
    const two = (v) => (v < 10 ? '0' : '') + v;
    const h = d.getUTCHours();
    const month = MONTHS[d.getUTCMonth()];
    const value = {
      yyyy: () => String(d.getUTCFullYear()), yy: () => two(d.getUTCFullYear() % 100), MMMM: () => month,
      MMM: () => month.slice(0, 3), M: () => String(d.getUTCMonth() + 1), dddd: () => DAYS[d.getUTCDay()],
      d: () => String(d.getUTCDate()), H: () => String(h), h: () => String(h % 12 || 12),
      mm: () => two(d.getUTCMinutes()), ss: () => two(d.getUTCSeconds()), 'AM/PM': () => (h < 12 ? 'AM' : 'PM'),
    };
    return pattern.replace(/yyyy|yy|MMMM|MMM|M|dddd|d|H|h|mm|ss|AM\/PM/g, (t) => value[t]());
  }

  // The block for one slide, or '' when the slide carries no furniture. `now` stands for the clock.
  function fieldsBlock(fields, index, total, now) {
    if (fields == null) return '';
    if (fields.skip_first_slide === true && index === 0) return '';
    const header = trim(textOf(fields.header));
    const footer = trim(textOf(fields.footer));
    const showDate = fields.show_date === true;
    const showNumber = fields.show_slide_number === true;
    const footerRow = footer !== '' || showDate || showNumber;
    if (header === '' && !footerRow) return '';

    const pattern = showDate ? datePattern(fields) : null;
    let date = '';
    if (showDate) {
      const fixed = textOf(fields.fixed_date);
      if (trim(fixed) !== '') date = fixed;
      else date = pattern ? patternDate(pattern, now || new Date()) : formatDate(now || new Date());
    }
    let number = '';
    if (showNumber) number = fields.number_only === true ? String(index + 1) : (index + 1) + ' / ' + total;
    const esc = SlideBlocks.escapeHtml;

    const lines = [BEGIN,
      '<div data-qv-generated="fields" aria-hidden="false" style="position:absolute;inset:0;pointer-events:none;">'];
    if (header !== '') {
      lines.push('  <div data-qv-field="header" style="' + BASE_STYLE + 'top:3vmin;justify-content:center;">'
        + esc(header) + '</div>');
    }
    if (footerRow) {
      lines.push('  <div data-qv-field="footer" style="' + BASE_STYLE
        + 'bottom:3vmin;justify-content:space-between;">');
      lines.push('    <span data-qv-field="footer-text">' + esc(footer) + '</span>');
      lines.push('    <span data-qv-field="date"' + (pattern ? ' data-qv-date-format="' + pattern + '"' : '') + '>'
        + esc(date) + '</span>');
      lines.push('    <span data-qv-field="slide-number">' + number + '</span>');
      lines.push('  </div>');
    }
    lines.push('</div>');
    if (showDate && fields.date_mode === 'today') {
      lines.push('<script data-qv-generated="fields">' + (pattern ? PATTERN_SCRIPT : DATE_SCRIPT) + '</script>');
    }
    lines.push(END);
    return lines.map((l) => l + '\n').join('');
  }

  function injectFields(html, fields, index, total, now) {
    const stripped = SlideBlocks.stripMarkedBlock(typeof html === 'string' ? html : '', BEGIN, END);
    const block = fieldsBlock(fields, index, total, now);
    if (block === '') return stripped;
    const at = stripped.lastIndexOf('</body>');
    if (at < 0) return stripped + '\n' + block;
    return stripped.slice(0, at) + '\n' + block + stripped.slice(at);
  }

  // Every slide's HTML redrawn: `slides` are {html, hide_fields}; a slide that hides the fields gets none.
  // A deck without a fields record leaves the blocks its slides have, as the back end does.
  function refreshAll(slides, fields, now) {
    if (fields == null) return slides.map((s) => s.html);
    return slides.map((s, i) => injectFields(s.html, s.hide_fields === true ? null : fields, i, slides.length, now));
  }

  return Object.freeze({ DATE_PATTERNS, fieldsBlock, injectFields, refreshAll, formatDate, patternDate });
})();
