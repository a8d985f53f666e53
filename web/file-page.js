// FilePage: what the File page shows beside Backstage's own rail and recent list, ready from the first
// frame, before the editor has loaded: the "Open containing folder" item, the Account pane's line and
// buttons, and the rail's account name. Uses QuorReveal and Account where the page has them.
'use strict';

const FilePage = (() => {
  const $ = (id) => document.getElementById(id);
  const errText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));
  const PIECES = {
    Account: () => (typeof Account !== 'undefined' ? Account : null),
    QuorReveal: () => (typeof QuorReveal !== 'undefined' ? QuorReveal : null),
  };
  const piece = (name) => PIECES[name]() || null;
  let host = null;

  const log = (...args) => {
    if (host && typeof host.log === 'function') host.log(...args);
  };

  // The Account pane's line and buttons and the rail's name, after the back end's token (or, offline, the
  // cached answer about the account).
  async function refreshAccount() {
    const account = piece('Account');
    if (!account) return;
    const name = await account.whoAmI();
    const signedIn = typeof name === 'string';
    const who = $('account-who');
    if (who) {
      const reason = account.signOutReason();
      who.textContent = signedIn
        ? 'Signed in as ' + name + ' on this computer.'
        : 'Not signed in on this computer.' + (reason ? ' ' + reason : '');
    }
    const signIn = $('account-signin');
    const signOut = $('account-signout');
    if (signIn) signIn.hidden = signedIn;
    if (signOut) signOut.hidden = !signedIn;
    const rail = $('bs-account-who');
    if (rail) rail.textContent = signedIn && name !== '' ? name : 'Sign In';
  }

  const refreshQuietly = () => refreshAccount().catch((e) => log('account refresh failed:', e));

  function wireAccount() {
    const signIn = $('account-signin');
    const signOut = $('account-signout');
    if (signIn) {
      signIn.addEventListener('click', async () => {
        const account = piece('Account');
        if (!account || signIn.disabled) return;
        signIn.disabled = true;
        const who = $('account-who');
        try {
          await account.signIn((text) => {
            if (who) who.textContent = text;
          });
        } catch (e) {
          host.toast(errText(e), 'error');
        } finally {
          signIn.disabled = false;
        }
        await refreshQuietly();
      });
    }
    if (signOut) {
      signOut.addEventListener('click', async () => {
        const account = piece('Account');
        if (!account) return;
        await account.signOut();
        await refreshQuietly();
      });
    }
    refreshQuietly();
  }

  function mountReveal() {
    const reveal = piece('QuorReveal');
    const page = $('backstage');
    const nav = page && page.querySelector('.bs-nav');
    if (!reveal || typeof reveal.mount !== 'function' || !nav || !host.desktop) return;
    reveal.mount({
      nav,
      panel: page,
      enabled: async () => {
        const file = await host.invoke('deck_file');
        return typeof file === 'string' && file !== '';
      },
      reveal: () => host.invoke('reveal_in_folder'),
      say: (text) => host.toast(text, 'error'),
    });
  }

  // Once, by the boot page. `pageHost`: {invoke, toast (message, type), log, desktop (whether the shell is
  // there: the reveal item needs the file manager)}.
  function init(pageHost) {
    if (host) return;
    host = pageHost;
    mountReveal();
    wireAccount();
  }

  return Object.freeze({ init, refreshAccount: refreshQuietly });
})();
globalThis.FilePage = FilePage;
