// SlideActions: the click-action values of slide elements as the back end reads them: the rule a value
// must meet (the same answer as the back end's is_valid for every text), and a value told apart into its
// kind and target. Pure functions.
'use strict';

const SlideActions = (() => {
  const MOVES = ['next', 'previous', 'first', 'last'];
  const SCHEMES = ['http://', 'https://', 'mailto:'];
  // The mail fields a link may fill in; others (attach, attachment, ...) reach some mail clients as
  // instructions, such as a file to send along.
  const MAIL_FIELDS = ['subject', 'body', 'cc', 'bcc'];

  const lowerAscii = (s) => s.replace(/[A-Z]/g, (c) => c.toLowerCase());
  const startsWithIgnoringCase = (text, prefix) => lowerAscii(text.slice(0, prefix.length)) === prefix;

  // The Unicode White_Space property.
  function isWhiteSpace(cp) {
    return (cp >= 0x09 && cp <= 0x0d) || cp === 0x20 || cp === 0x85 || cp === 0xa0 || cp === 0x1680
      || (cp >= 0x2000 && cp <= 0x200a) || cp === 0x2028 || cp === 0x2029 || cp === 0x202f || cp === 0x205f
      || cp === 0x3000;
  }

  function allowedInAddress(cp) {
    if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)) return false;
    if (cp === 0x22 || cp === 0x3c || cp === 0x3e) return false;
    // A lone surrogate is no character: the back end never receives it as one.
    if (cp >= 0xd800 && cp <= 0xdfff) return false;
    return !isWhiteSpace(cp);
  }

  // A field name as a mail client reads it, or null for a broken percent escape.
  function fieldName(raw) {
    let out = '';
    for (let i = 0; i < raw.length; i += 1) {
      if (raw[i] !== '%') {
        out += raw[i];
        continue;
      }
      const hex = raw.slice(i + 1, i + 3);
      if (!/^[0-9A-Fa-f]{2}$/.test(hex)) return null;
      out += String.fromCharCode(parseInt(hex, 16));
      i += 2;
    }
    return lowerAscii(out);
  }

  // The first mail field a mailto address may not carry, or null when every field is allowed.
  function refusedMailField(address) {
    const q = address.indexOf('?');
    if (q < 0) return null;
    for (const field of address.slice(q + 1).split('&')) {
      if (field === '') continue;
      const eq = field.indexOf('=');
      const name = fieldName(eq < 0 ? field : field.slice(0, eq));
      if (name === null || !MAIL_FIELDS.includes(name)) return eq < 0 ? field : field.slice(0, eq);
    }
    return null;
  }

  // Why an address cannot be a link: 'scheme', 'character' or 'mail-field'; null when it can.
  function addressProblem(address) {
    if (typeof address !== 'string' || !SCHEMES.some((s) => startsWithIgnoringCase(address, s))) return 'scheme';
    for (const ch of address) if (!allowedInAddress(ch.codePointAt(0))) return 'character';
    if (startsWithIgnoringCase(address, 'mailto:') && refusedMailField(address) !== null) return 'mail-field';
    return null;
  }

  const validTarget = (id) => /^[A-Za-z0-9_#-]+$/.test(id);

  function isValid(value) {
    if (typeof value !== 'string') return false;
    if (MOVES.includes(value)) return true;
    if (value.startsWith('slide:')) return validTarget(value.slice(6));
    if (value.startsWith('url:')) return addressProblem(value.slice(4)) === null;
    return false;
  }

  // {kind, target}: kind one of the moves, 'slide' (target the id), 'url' (target the address) or 'none'.
  function parse(value) {
    if (typeof value !== 'string') return { kind: 'none', target: null };
    if (MOVES.includes(value)) return { kind: value, target: null };
    if (value.startsWith('url:')) return { kind: 'url', target: value.slice(4) };
    if (value.startsWith('slide:')) return { kind: 'slide', target: value.slice(6) };
    return { kind: 'none', target: null };
  }

  return Object.freeze({ MOVES, isValid, addressProblem, refusedMailField, parse });
})();
