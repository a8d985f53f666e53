// Keeping the program current: a while after start the update server is asked for a newer version, which
// is offered in the update bar, never over a running show; the person installs it in place and restarts,
// opens the download page, or puts it off. Unsaved work is saved before anything is downloaded, and what
// changed during the download before the restart. Publishes checkForUpdates for About's interactive check.
(function (root) {
  'use strict';

  const FIRST_CHECK_MS = 45000;
  const OFFER_RETRY_MS = 60000;
  const DOWNLOAD_PAGE = 'https://quorvine.com/download';

  const T = {
    unsupported: 'This build cannot update itself.',
    latest: 'Vine is up to date.',
    downloading: 'Downloading...',
    installing: 'Installing...',
    restarting: 'Restarting into the new version...',
    failed: 'That update could not be installed.',
    kept: 'The update was not installed. The deck is as you left it; install the update when you are ready',
    notSaved: 'Could not save your work, so the update was not applied',
    later: 'The update is installed and applies when the app next starts. Your changes are still open here.',
  };

  // Taken once at load, as every module takes the facade.
  const facade = root.DeckIO && typeof root.DeckIO.invoke === 'function' ? root.DeckIO : null;
  const state = {
    inPlace: true,
    // The tests shorten the wait for a show's end; a person's page keeps the minute.
    offerRetryMs: OFFER_RETRY_MS,
  };

  function invoke(cmd, args) {
    if (facade) return facade.invoke(cmd, args || {});
    const shell = root.QuorShell;
    if (!shell || !shell.core || typeof shell.core.invoke !== 'function') return Promise.reject('no back end');
    return shell.core.invoke(cmd, args || {});
  }

  function log(...parts) {
    if (typeof root.__qvLog === 'function') root.__qvLog('[updates]', ...parts);
    else console.log('[updates]', ...parts);
  }

  function toast(message, tone) {
    if (typeof root.showToast === 'function') root.showToast(message, tone);
    else log(message);
  }

  function errorText(e) {
    if (typeof e === 'string') return e;
    return e && e.message ? e.message : String(e);
  }

  function updater() {
    const shell = root.QuorShell;
    return shell && shell.updater && typeof shell.updater.check === 'function' ? shell.updater : null;
  }

  function el(id) {
    return root.document ? root.document.getElementById(id) : null;
  }

  function presenting() {
    const doc = root.document;
    if (root.__qvPresenting === true) return true;
    if (!doc) return false;
    return !!((doc.body && doc.body.classList.contains('presenting')) || doc.fullscreenElement);
  }

  async function serverHost(u) {
    try {
      const host = typeof u.host === 'function' ? await u.host() : '';
      if (host) return String(host);
    } catch (_) { /* the sentence falls back to a general name */ }
    return 'the update server';
  }

  async function checkForUpdates(options) {
    const o = options || {};
    const tell = (kind, message, tone) => {
      if (!o.interactive) return;
      if (typeof o.report === 'function') o.report(kind, message);
      else toast(message, tone);
    };
    const gate = root.QuorUpdateGate;
    if (gate && (await gate.managed(invoke))) {
      tell('managed', gate.MESSAGE, 'info');
      return null;
    }
    const u = updater();
    if (!u) {
      tell('unsupported', T.unsupported, 'info');
      return null;
    }
    let update;
    try {
      update = await u.check();
    } catch (e) {
      const why = errorText(e);
      log('the check failed:', why);
      // The server was reached but what it answered cannot be used (far too long, say): that is said as it is.
      if (/^the update server\b/.test(why)) {
        tell('refused', 'Vine asked ' + (await serverHost(u)) + ' for updates, but ' + why + '.', 'error');
      } else {
        tell('unreachable', 'Could not reach ' + (await serverHost(u)) + ' to check for updates.', 'error');
      }
      return null;
    }
    if (!update) {
      tell('latest', T.latest, 'success');
      return null;
    }
    log('version', update.version, 'is available');
    offer(update);
    if (o.interactive && typeof o.report === 'function') o.report('available', update.version);
    return update;
  }

  function placeBar(bar) {
    const doc = root.document;
    const tabs = doc.querySelector('.ribbon-tabs');
    const onScreen = tabs && tabs.getClientRects().length > 0;
    if (onScreen) tabs.after(bar);
    else doc.body.prepend(bar);
  }

  function offer(update) {
    if (presenting()) {
      log('a show is running; the offer waits for its end');
      setTimeout(() => offer(update), state.offerRetryMs);
      return;
    }
    const bar = el('update-bar');
    const text = el('update-text');
    if (!bar || !text) return;
    text.textContent = 'Vine ' + update.version + ' is available.';
    placeBar(bar);
    const install = el('update-install');
    const site = el('update-site');
    const later = el('update-later');
    if (install) {
      install.hidden = !state.inPlace;
      install.disabled = false;
      install.onclick = () => installUpdate(update);
    }
    if (site) {
      site.hidden = state.inPlace;
      site.onclick = () => {
        invoke('open_in_browser', { url: DOWNLOAD_PAGE }).catch((e) => log('the download page did not open:', errorText(e)));
        bar.hidden = true;
      };
    }
    if (later) later.onclick = () => { bar.hidden = true; };
    bar.hidden = false;
  }

  function saveStep(again) {
    const editor = root.Editor;
    if (!editor || typeof editor.saveBeforeUpdate !== 'function') return Promise.resolve();
    return editor.saveBeforeUpdate(again);
  }

  async function installUpdate(update) {
    const install = el('update-install');
    const text = el('update-text');
    const say = (s) => { if (text) text.textContent = s; };
    if (install) install.disabled = true;
    try {
      try {
        await saveStep(false);
      } catch (e) {
        throw new Error(e && e.kept ? T.kept : T.notSaved);
      }
      say(T.downloading);
      let total = 0;
      let received = 0;
      await update.downloadAndInstall((event) => {
        const data = (event && event.data) || {};
        if (event.event === 'Started') {
          total = Number(data.contentLength) || 0;
        } else if (event.event === 'Progress') {
          received += Number(data.chunkLength) || 0;
          say(total > 0 ? T.downloading + ' ' + Math.round((received / total) * 100) + '%' : T.downloading);
        } else if (event.event === 'Finished') {
          say(T.installing);
        }
      });
      try {
        log('quarantine:', await invoke('clear_macos_quarantine', {}));
      } catch (e) {
        log('quarantine:', errorText(e));
      }
      try {
        await saveStep(true);
      } catch (e) {
        log('the second save failed:', errorText(e));
        say(T.later);
        if (install) install.hidden = true;
        return;
      }
      say(T.restarting);
      await root.QuorShell.process.relaunch();
    } catch (e) {
      log('the install failed:', errorText(e));
      if (install) install.disabled = false;
      say(T.failed);
      toast('Could not install the update: ' + errorText(e), 'error');
    }
  }

  async function firstCheck() {
    try {
      state.inPlace = (await invoke('can_update_in_place', {})) === true;
    } catch (_) {
      state.inPlace = false;
    }
    await checkForUpdates({ interactive: false });
  }

  root.checkForUpdates = checkForUpdates;
  root.QuorUpdates = { FIRST_CHECK_MS, OFFER_RETRY_MS, DOWNLOAD_PAGE, state, offer };
  if (root.document) setTimeout(() => { firstCheck().catch((e) => log('the check failed:', errorText(e))); }, FIRST_CHECK_MS);
})(typeof window !== 'undefined' ? window : globalThis);
