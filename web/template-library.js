// TemplateLibrary: the templates the account site serves beside the built-in ones. The last catalogue read
// is kept in the back end's cache file and used at once; the site is asked behind it, so the New pane never
// waits on the network. Every failure (offline, a site that is down, a login page in place of the
// catalogue, a damaged cache) ends quietly in the built-in set: it is logged, never shown.
'use strict';

const TemplateLibrary = (() => {
  // How long a fetched catalogue is used before the site is asked again.
  const REFRESH_AFTER_MS = 24 * 60 * 60 * 1000;
  const ENDPOINT = '/api/templates/';
  // The suite's web site over HTTPS, when the settings name no other.
  const DEFAULT_SITE = 'https://quorstudio.com';
  // The most of a catalogue read, from the site or the cache (the back end holds the same bound): a site
  // that answers more is not read further, so that reading it cannot hold the window.
  const MAX_CATALOGUE_BYTES = 16 * 1024 * 1024;

  const state = {
    invoke: null,
    site: null,
    log: (...a) => console.warn('[quorvine]', ...a),
    fetch: null,
    now: () => Date.now(),
    held: null, // {version, templates}
    fetchedAt: 0,
    cacheRead: null, // the promise of the first cache read
  };

  const isText = (v) => typeof v === 'string';
  const nonEmpty = (v) => isText(v) && v !== '';
  const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const errText = (e) => (isText(e) ? e : e && isText(e.message) ? e.message : String(e));

  // The same reading for the site's answer and the cache: an old cache or a captive portal's login page
  // must both be refused.
  function readCatalogue(raw) {
    if (!isText(raw) || raw.length > MAX_CATALOGUE_BYTES) return null;
    let data;
    try {
      data = JSON.parse(raw);
    } catch (_) {
      return null;
    }
    if (!isRecord(data) || !Array.isArray(data.templates)) return null;
    const templates = [];
    for (const t of data.templates) {
      if (!isRecord(t) || !nonEmpty(t.name) || !nonEmpty(t.html)) continue;
      templates.push({
        slug: isText(t.slug) ? t.slug : '',
        name: t.name,
        category: nonEmpty(t.category) ? t.category : 'Content',
        description: isText(t.description) ? t.description : '',
        html: t.html,
        source: 'platform',
      });
    }
    return { version: isText(data.version) ? data.version : null, templates };
  }

  // Where a catalogue may come from: HTTPS anywhere, plain HTTP only from this machine's loopback address
  // (a site run locally; a site at localhost is asked there). No user name or password rides in the address.
  function allowedAddress(text) {
    let url;
    try {
      url = new URL(text);
    } catch (_) {
      return false;
    }
    if (url.username !== '' || url.password !== '' || url.hostname === '') return false;
    if (url.protocol === 'https:') return true;
    return url.protocol === 'http:' && (url.hostname === '127.0.0.1' || url.hostname === '[::1]');
  }

  // The catalogue's address for a site's base address, or null when the site may not be asked.
  function catalogueAddress(base) {
    if (!isText(base)) return null;
    const trimmed = base.trim().replace(/\/+$/, '').replace(/^http:\/\/localhost(?=[:/?#]|$)/, 'http://127.0.0.1');
    if (trimmed === '') return null;
    const address = trimmed + ENDPOINT;
    return allowedAddress(address) ? address : null;
  }

  // The account site as the settings name it, for a build without the account module.
  function siteFromSettings(invoke) {
    return async () => {
      try {
        const v = await invoke('get_setting', { key: 'accountSite' });
        if (isText(v) && v.trim() !== '') return v.trim().replace(/\/+$/, '');
      } catch (_) {
        // The built-in site, as when nothing is set.
      }
      return DEFAULT_SITE;
    };
  }

  function init(options) {
    const o = options || {};
    state.invoke = typeof o.invoke === 'function' ? o.invoke : null;
    state.site = typeof o.site === 'function' ? o.site : null;
    if (typeof o.log === 'function') state.log = o.log;
    state.fetch = typeof o.fetch === 'function' ? o.fetch : null;
    if (typeof o.now === 'function') state.now = o.now;
    state.held = null;
    state.fetchedAt = 0;
    state.cacheRead = null;
  }

  const current = () => (state.held ? state.held.templates.slice() : []);

  async function readCache() {
    if (!state.invoke) return;
    let raw;
    try {
      raw = await state.invoke('cached_platform_templates', {});
    } catch (e) {
      state.log('Could not read the cached site templates:', errText(e));
      return;
    }
    const catalogue = readCatalogue(raw);
    if (catalogue && !state.held) state.held = catalogue;
  }

  // The answer's text, read as it arrives and given up past the bound; null then.
  async function boundedText(answer) {
    const headers = answer.headers && typeof answer.headers.get === 'function' ? answer.headers : null;
    const said = headers ? Number(headers.get('content-length')) : NaN;
    if (Number.isFinite(said) && said > MAX_CATALOGUE_BYTES) return null;
    if (!answer.body || typeof answer.body.getReader !== 'function') {
      const text = await answer.text();
      return text.length > MAX_CATALOGUE_BYTES ? null : text;
    }
    const reader = answer.body.getReader();
    const parts = [];
    let got = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      got += value.byteLength;
      if (got > MAX_CATALOGUE_BYTES) {
        reader.cancel().catch(() => undefined);
        return null;
      }
      parts.push(value);
    }
    const all = new Uint8Array(got);
    let at = 0;
    for (const p of parts) {
      all.set(p, at);
      at += p.byteLength;
    }
    return new TextDecoder().decode(all);
  }

  async function fromSite() {
    if (!state.site) return null;
    const fetchFn = state.fetch || (typeof fetch === 'function' ? fetch : null);
    if (!fetchFn) return null;
    try {
      const address = catalogueAddress(await state.site());
      if (!address) {
        state.log('The account site is not a secure address, so its templates were not asked for.');
        return null;
      }
      const answer = await fetchFn(address, { method: 'GET', credentials: 'omit', cache: 'no-store' });
      if (!answer || !answer.ok) {
        state.log('The site templates could not be fetched:', answer ? answer.status : 'no answer');
        return null;
      }
      // A redirect may not lead the request where it could not have gone in the first place.
      if (isText(answer.url) && answer.url !== '' && !allowedAddress(answer.url)) {
        state.log('The site templates came from an address that is not secure; they were not used.');
        return null;
      }
      const text = await boundedText(answer);
      if (text === null) {
        state.log('The site answered more than a template catalogue may be (' + MAX_CATALOGUE_BYTES / 1048576
          + ' MB); it was not read, and the cache is kept.');
        return null;
      }
      const catalogue = readCatalogue(text);
      if (!catalogue) {
        state.log('The site answered something that is not a template catalogue; the cache is kept.');
        return null;
      }
      if (state.invoke) {
        try {
          await state.invoke('cache_platform_templates', { payload: text });
        } catch (e) {
          state.log('Could not keep the site templates:', errText(e));
        }
      }
      return catalogue;
    } catch (e) {
      state.log('The site templates could not be fetched:', errText(e));
      return null;
    }
  }

  // Never rejects: whatever fails, the held list (maybe empty) is the answer.
  async function templates(options) {
    const force = !!(options && options.force);
    if (!state.cacheRead) state.cacheRead = readCache();
    await state.cacheRead;
    const stale = state.fetchedAt === 0 || state.now() - state.fetchedAt > REFRESH_AFTER_MS;
    if (!force && !stale) return current();
    const waitForIt = force || !state.held;
    const fetching = fromSite().then((catalogue) => {
      if (catalogue) {
        state.held = catalogue;
        state.fetchedAt = state.now();
      }
      return current();
    });
    return waitForIt ? fetching : current();
  }

  return Object.freeze({
    REFRESH_AFTER_MS, DEFAULT_SITE, MAX_CATALOGUE_BYTES, init, templates, current, readCatalogue, catalogueAddress, siteFromSettings,
  });
})();
