// StreamUI: the Slide Show tab's Stream group. It streams the open deck to a relay (the room follows the
// editor, a local show and presenter view through the two window hooks, set only while a broadcast runs)
// and joins somebody else's talk in the viewer. The broadcast address holds a secret key: it is read from
// the address box and handed to the socket, and never written to a log, a toast or a status line.
// Needs Stream; uses Account where the page has it, Editor and the viewer's audience functions.
'use strict';

const StreamUI = (() => {
  const DEFAULT_SITE = 'https://quorstudio.com';
  const CODE = /^[A-Za-z0-9]{5,16}$/;

  const TEXT = Object.freeze({
    notBroadcast: 'That does not look like a streaming address. It is the private one '
      + 'from your account page, not the link you sent your audience.',
    notAudience: 'That does not look like a presentation link. It is the one you were '
      + 'sent, ending in /p/ and a short code.',
    // The window's connection policy lets sockets reach the product's own hosts and this computer only;
    // any other relay (one on the local network among them) would be refused by the engine and look like a
    // dead one, retried for ever.
    unreachable: 'Vine can only reach the relays of quorvine.com and quorstudio.com, or one on this computer '
      + '(127.0.0.1 or localhost). That address points somewhere else.',
    notSaved: 'Streaming did not start because the open slide could not be saved.',
    gathering: 'Gathering slides...',
    streaming: 'Streaming',
    retrying: 'Lost the connection, retrying...',
    stopped: 'Streaming stopped',
    share: 'Share this link with your audience.',
    copied: 'Audience link copied.',
    copyByHand: 'Press Ctrl+C to copy the selected audience link.',
    restreaming: 'Sending the new presentation to the room...',
    restreamed: 'The room is on the new presentation',
    restreamFailed: 'Could not restream this deck, so streaming stopped: ',
    connecting: 'Connecting...',
  });

  const JOIN_STATES = Object.freeze({
    waiting: 'Nobody is presenting yet. This starts on its own when they begin.',
    reconnecting: 'Lost the connection. Trying again...',
    ended: 'The presentation has ended.',
    full: 'That presentation is full.',
    expired: 'That link has expired.',
    unknown: 'That code was not recognised.',
    lost: 'Lost the connection and could not get it back.',
    'too-large': 'The relay sent more than Vine reads in one message (64 MB), so it was not shown.',
  });

  const STREAM_MARKUP = `
<div class="modal-dialog" role="dialog" aria-modal="true" aria-labelledby="stream-title">
  <div class="modal-header">
    <h2 id="stream-title">Stream this presentation</h2>
    <button type="button" id="stream-close" class="modal-close" aria-label="Close">\u00d7</button>
  </div>
  <div class="modal-body">
    <p id="stream-unavailable" class="modal-note" hidden></p>
    <label class="form-row" id="stream-destination-row" hidden>Destination
      <select id="stream-destination"></select></label>
    <label class="form-row">Streaming address
      <input type="text" id="stream-url" autocomplete="off" spellcheck="false"
        placeholder="The private address from your account page"></label>
    <div class="form-row" id="stream-audience" hidden>
      <label for="stream-audience-url">Audience link</label>
      <div class="form-row inline"><input type="text" id="stream-audience-url" readonly>
        <button type="button" id="stream-copy">Copy link</button></div>
      <p id="stream-copy-status" class="modal-note"></p>
    </div>
    <p id="stream-status" class="modal-note" role="status"></p>
  </div>
  <div class="modal-footer">
    <button type="button" id="stream-cancel">Cancel</button>
    <button type="button" id="stream-start" class="primary">Start streaming</button>
  </div>
</div>`;

  const JOIN_MARKUP = `
<div class="modal-dialog" role="dialog" aria-modal="true" aria-labelledby="join-title">
  <div class="modal-header">
    <h2 id="join-title">Join a presentation</h2>
    <button type="button" id="join-close" class="modal-close" aria-label="Close">\u00d7</button>
  </div>
  <div class="modal-body">
    <label class="form-row">Code or link
      <input type="text" id="join-code" autocomplete="off" spellcheck="false"></label>
    <p id="join-status" class="modal-note" role="status"></p>
  </div>
  <div class="modal-footer">
    <button type="button" id="join-cancel">Cancel</button>
    <button type="button" id="join-go" class="primary">Join</button>
  </div>
</div>`;

  const $ = (id) => document.getElementById(id);
  const fail = (...a) => console.error('[quorvine]', ...a);
  // An error's own words, for errors of this program's commands; never a socket's, which name the address.
  const errText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

  function invoke(cmd, args) {
    const io = typeof DeckIO !== 'undefined' ? DeckIO : null;
    if (io) return io.invoke(cmd, args);
    const s = globalThis.QuorShell;
    if (!s || !s.core || typeof s.core.invoke !== 'function') return Promise.reject(new Error('Vine cannot reach its back end from this page.'));
    try {
      return Promise.resolve(s.core.invoke(cmd, args === undefined ? {} : args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  // ---- the account client, or a stand-in until the page has one ----

  // Only the settings' site: no destinations, and streaming is never said to be unavailable. Pasted
  // addresses and codes work with it; remove it once every build has the account module.
  const standInAccount = Object.freeze({
    async site() {
      try {
        const v = await invoke('get_setting', { key: 'accountSite' });
        if (typeof v === 'string' && v.trim() !== '') return v.trim().replace(/\/+$/, '');
      } catch (_) {
        // the built-in site, as when nothing is set
      }
      return DEFAULT_SITE;
    },
    destinations: async () => [],
    streamingUnavailable: () => null,
  });

  function account() {
    const a = globalThis.Account;
    const ok = a && ['site', 'destinations', 'streamingUnavailable'].every((k) => typeof a[k] === 'function');
    return ok ? a : standInAccount;
  }

  async function siteAddress() {
    try {
      const s = await account().site();
      return typeof s === 'string' ? s.replace(/\/+$/, '') : DEFAULT_SITE;
    } catch (_) {
      return DEFAULT_SITE;
    }
  }

  // Whether the window's connection policy (connect-src of the program's configuration: the suite's and
  // the product's hosts over TLS, and 127.0.0.1, which a "localhost" relay is given as) lets the page open
  // this socket at all.
  const REACHABLE = [/^wss:\/\/(quorstudio\.com|quorvine\.com)\//, /^ws:\/\/127\.0\.0\.1(:\d+)?\//];
  const reachable = (socketUrl) => REACHABLE.some((r) => r.test(socketUrl));

  // ---- state ----

  const state = {
    session: null,
    destinations: [],
    // The room is being sent another deck: editor moves wait until it has it.
    restreaming: false,
    streamModal: null,
    joinModal: null,
  };

  function toast(message, kind) {
    const editor = globalThis.Editor;
    if (editor && typeof editor.toast === 'function') editor.toast(message, kind);
    else if (typeof showToast === 'function') showToast(message, kind);
  }

  // ---- the stream dialog ----

  function streamModal() {
    if (state.streamModal) return state.streamModal;
    const modal = $('stream-modal');
    if (!modal) return null;
    modal.innerHTML = STREAM_MARKUP;
    modal.classList.add('hidden');
    modal.removeAttribute('hidden');
    const el = (id) => modal.querySelector('#' + id);
    el('stream-close').addEventListener('click', closeStreamDialog);
    el('stream-cancel').addEventListener('click', closeStreamDialog);
    el('stream-start').addEventListener('click', () => startStreaming());
    el('stream-url').addEventListener('input', () => {
      selectMatching();
      updateAudienceLink();
    });
    el('stream-url').addEventListener('keydown', (e) => {
      if (e.key === 'Enter') startStreaming();
    });
    el('stream-destination').addEventListener('change', () => {
      const picked = el('stream-destination').value;
      if (picked !== '') el('stream-url').value = picked;
      updateAudienceLink();
    });
    el('stream-copy').addEventListener('click', copyAudienceLink);
    state.streamModal = modal;
    return modal;
  }

  const sEl = (id) => (state.streamModal ? state.streamModal.querySelector('#' + id) : null);
  const setStreamStatus = (text) => {
    const s = sEl('stream-status');
    if (s) s.textContent = text;
  };

  function closeStreamDialog() {
    if (state.streamModal) state.streamModal.classList.add('hidden');
  }

  function selectMatching() {
    const picker = sEl('stream-destination');
    const value = sEl('stream-url').value;
    const match = [...picker.options].find((o) => o.value !== '' && o.value === value);
    picker.value = match ? match.value : '';
  }

  function updateAudienceLink() {
    const picker = sEl('stream-destination');
    const option = picker.selectedOptions[0];
    const link = option && option.value !== '' && option.value === sEl('stream-url').value ? option.dataset.audience || '' : '';
    sEl('stream-audience-url').value = link;
    sEl('stream-audience').hidden = link === '';
    sEl('stream-copy-status').textContent = link === '' ? '' : TEXT.share;
  }

  async function copyAudienceLink() {
    const field = sEl('stream-audience-url');
    const link = field.value;
    field.select();
    let done = false;
    try {
      await navigator.clipboard.writeText(link);
      done = true;
    } catch (_) {
      try {
        done = document.execCommand('copy') === true;
      } catch (__) {
        done = false;
      }
    }
    if (field.value !== link) return;
    sEl('stream-copy-status').textContent = done ? TEXT.copied : TEXT.copyByHand;
  }

  async function openStreamDialog() {
    const modal = streamModal();
    if (!modal) return false;
    setStreamStatus('');
    modal.classList.remove('hidden');
    const picker = sEl('stream-destination');
    sEl('stream-destination-row').hidden = true;
    picker.replaceChildren();
    updateAudienceLink();
    sEl('stream-url').focus();
    const client = account();
    let list = [];
    try {
      const got = await client.destinations();
      list = Array.isArray(got) ? got.filter((d) => d && typeof d === 'object' && d.expired !== true) : [];
    } catch (e) {
      fail('streaming destinations not read:', errText(e));
      list = [];
    }
    let reason = null;
    try {
      reason = client.streamingUnavailable();
    } catch (_) {
      reason = null;
    }
    const unavailable = sEl('stream-unavailable');
    unavailable.textContent = typeof reason === 'string' ? reason : '';
    unavailable.hidden = typeof reason !== 'string' || reason === '';
    const site = await siteAddress();
    const first = document.createElement('option');
    first.value = '';
    first.textContent = 'Choose a destination...';
    picker.append(first);
    for (const d of list) {
      const option = document.createElement('option');
      option.textContent = String(d.name);
      option.value = site + String(d.broadcast_path);
      // The audience address comes from the code alone, never from the private address.
      if (typeof d.code === 'string' && CODE.test(d.code)) option.dataset.audience = site + '/p/' + d.code + '/';
      picker.append(option);
    }
    state.destinations = list;
    sEl('stream-destination-row').hidden = list.length === 0;
    selectMatching();
    updateAudienceLink();
    return true;
  }

  // ---- broadcasting ----

  function installHooks(session) {
    globalThis.__qvStreamShow = (index) => {
      if (state.session === session && !state.restreaming) session.show(index);
    };
    globalThis.__qvStreamInteract = (event) => {
      if (state.session === session) session.interact(event);
    };
  }

  function clearHooks() {
    globalThis.__qvStreamShow = null;
    globalThis.__qvStreamInteract = null;
  }

  function showButtons(streaming) {
    const open = $('stream-open');
    const stop = $('stream-stop');
    if (open) open.hidden = streaming;
    if (stop) stop.hidden = !streaming;
  }

  const editorIndex = () => {
    const editor = globalThis.Editor;
    return editor && Number.isInteger(editor.currentSlideIndex) ? editor.currentSlideIndex : 0;
  };

  async function startStreaming() {
    if (state.session) return false;
    const site = await siteAddress();
    const socketUrl = Stream.socketUrlFor(sEl('stream-url').value, site);
    if (socketUrl === null) {
      setStreamStatus(TEXT.notBroadcast);
      return false;
    }
    if (!reachable(socketUrl)) {
      setStreamStatus(TEXT.unreachable);
      return false;
    }
    const editor = globalThis.Editor;
    if (editor && typeof editor.saveCurrentSlide === 'function') {
      let saved = false;
      try {
        saved = (await editor.saveCurrentSlide()) !== false;
      } catch (_) {
        saved = false;
      }
      if (!saved) {
        setStreamStatus(TEXT.notSaved);
        return false;
      }
    }
    try {
      setStreamStatus(TEXT.gathering);
      const deck = await Stream.gatherDeck((done, total) => setStreamStatus(TEXT.gathering + ' ' + done + ' of ' + total), invoke);
      if (state.session) return false;
      let session = null;
      let ended = false;
      const onState = (s, detail) => {
        if (ended) return;
        if (s === 'live') setStreamStatus(TEXT.streaming);
        else if (s === 'reconnecting') setStreamStatus(TEXT.retrying);
        else if (s === 'refused') {
          ended = true;
          const message = typeof detail === 'string' && detail !== '' ? detail : TEXT.stopped;
          setStreamStatus(message);
          toast(message, 'error');
          if (session === null || state.session === session) endBroadcast();
        }
      };
      session = Stream.Session(socketUrl, { state: onState });
      // A socket the page may not open is refused before the session is handed back.
      if (ended) return false;
      state.session = session;
      installHooks(session);
      if (typeof resetEffectsNotice === 'function') resetEffectsNotice();
      session.send(deck, deck.shape);
      session.show(editorIndex());
      if (state.session !== session) return false;
      showButtons(true);
      closeStreamDialog();
      return true;
    } catch (e) {
      setStreamStatus(errText(e));
      endBroadcast();
      return false;
    }
  }

  // Clears the broadcast without telling the relay again: for a stream that already ended.
  function endBroadcast() {
    state.session = null;
    state.restreaming = false;
    clearHooks();
    showButtons(false);
  }

  function stopStreaming() {
    const session = state.session;
    endBroadcast();
    if (session) session.stop();
  }

  // Another deck opened in the editor: the room gets it whole, or streaming stops, rather than follow new
  // indexes on the old slides.
  function deckOpening() {
    if (state.session) state.restreaming = true;
  }

  async function deckOpened() {
    const session = state.session;
    if (!session) return;
    state.restreaming = true;
    toast(TEXT.restreaming, 'info');
    try {
      const deck = await Stream.gatherDeck(null, invoke);
      if (state.session !== session) return;
      session.send(deck, deck.shape);
      session.show(editorIndex());
      state.restreaming = false;
      toast(TEXT.restreamed, 'success');
    } catch (e) {
      if (state.session !== session) return;
      toast(TEXT.restreamFailed + errText(e), 'error');
      stopStreaming();
    }
  }

  // ---- joining ----

  function joinModal() {
    if (state.joinModal) return state.joinModal;
    const modal = $('join-modal');
    if (!modal) return null;
    modal.innerHTML = JOIN_MARKUP;
    modal.classList.add('hidden');
    modal.removeAttribute('hidden');
    const close = () => modal.classList.add('hidden');
    modal.querySelector('#join-close').addEventListener('click', close);
    modal.querySelector('#join-cancel').addEventListener('click', close);
    modal.querySelector('#join-go').addEventListener('click', () => join());
    modal.querySelector('#join-code').addEventListener('keydown', (e) => {
      if (e.key === 'Enter') join();
    });
    state.joinModal = modal;
    return modal;
  }

  const setJoinStatus = (text) => {
    const s = state.joinModal && state.joinModal.querySelector('#join-status');
    if (s) s.textContent = text;
  };

  function openJoinDialog() {
    const modal = joinModal();
    if (!modal) return false;
    setJoinStatus('');
    modal.classList.remove('hidden');
    modal.querySelector('#join-code').focus();
    return true;
  }

  async function join() {
    const modal = joinModal();
    if (!modal) return false;
    const site = await siteAddress();
    const socketUrl = Stream.watchUrlFor(modal.querySelector('#join-code').value, site);
    if (socketUrl === null) {
      setJoinStatus(TEXT.notAudience);
      return false;
    }
    if (!reachable(socketUrl)) {
      setJoinStatus(TEXT.unreachable);
      return false;
    }
    setJoinStatus(TEXT.connecting);
    // The viewer first: the relay sends a running talk's deck the moment the socket is accepted.
    if (typeof enterAudienceMode !== 'function' || enterAudienceMode() === false) return false;
    modal.classList.add('hidden');
    const audience = Stream.Audience(socketUrl, {
      deck: (slides, index, shape) => setJoinedDeck(slides, index, shape),
      slide: (index) => showJoinedSlide(index),
      interact: (event) => applyJoinedInteract(event),
      state: (s) => {
        if (Object.prototype.hasOwnProperty.call(JOIN_STATES, s)) setJoinNotice(JOIN_STATES[s]);
      },
    });
    setJoinedSession(audience);
    return true;
  }

  function joinByCode(code) {
    const modal = joinModal();
    if (!modal) return Promise.resolve(false);
    modal.querySelector('#join-code').value = String(code);
    setJoinStatus('');
    return join();
  }

  // ---- wiring ----

  function wire() {
    const on = (id, fn) => {
      const b = $(id);
      if (b) b.addEventListener('click', fn);
    };
    on('stream-open', () => openStreamDialog());
    on('stream-stop', stopStreaming);
    on('join-open', openJoinDialog);
    showButtons(false);
  }
  clearHooks();
  // With the editor's loader, once the page's scripts are in (the editor's start-up has run by then).
  if (typeof EditorLoader !== 'undefined') EditorLoader.whenLoaded(wire);
  else if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', wire);
  else wire();

  return Object.freeze({
    TEXT, JOIN_STATES, openStreamDialog, startStreaming, stopStreaming, openJoinDialog, joinByCode, deckOpening, deckOpened,
    get streaming() { return state.session !== null; },
  });
})();

globalThis.StreamUI = StreamUI;

function openJoinDialog() {
  return StreamUI.openJoinDialog();
}
function joinByCode(code) {
  return StreamUI.joinByCode(code);
}
