// The main page's boot script: the start-up road, the three modes (start page, editor, viewer) with
// stay-awake, opening decks for editing, toasts and watch links. The viewer's own code follows it.
'use strict';

// ---- boot: back end and state ----

const bootDeckIO = typeof DeckIO !== 'undefined' ? DeckIO : null;

function bootShell() {
  const shell = globalThis.QuorShell;
  return shell && shell.core && typeof shell.core.invoke === 'function' ? shell : null;
}

function bootInvoke(cmd, args) {
  if (bootDeckIO) return bootDeckIO.invoke(cmd, args);
  const shell = bootShell();
  if (!shell) return Promise.reject(new Error('Vine cannot reach its back end from this page.'));
  try {
    return Promise.resolve(shell.core.invoke(cmd, args === undefined ? {} : args));
  } catch (e) {
    return Promise.reject(e);
  }
}

function bootWindow() {
  if (bootDeckIO) return bootDeckIO.getCurrentWindow();
  const shell = bootShell();
  return shell && shell.window && typeof shell.window.getCurrentWindow === 'function' ? shell.window.getCurrentWindow() : null;
}

// A module of a later part of the program, or null when this build does not have it.
function bootModule(name) {
  const m = globalThis[name];
  return m === undefined || m === null ? null : m;
}

// The editor comes after the File page: its scripts are loaded when a deck is to be opened or the person
// first uses the page (see EditorLoader). Resolves once it has started; at once in a page without a loader.
const bootLoader = typeof EditorLoader !== 'undefined' ? EditorLoader : null;
const bootEditorReady = () => (bootLoader ? bootLoader.load() : Promise.resolve());
// What the page does after the editor's scripts are in (at once in a page without a loader).
const bootAfterEditor = (fn) => (bootLoader ? bootLoader.whenLoaded(fn) : fn());
// The controls of the File page that work before the editor has loaded: its rail, the search, the recent
// list, the Account pane, About and the reveal item.
const FILE_PAGE_OWN = '.bs-nav, [data-bs-search], [data-bs-recents], #bs-back, #account-signin, #account-signout, '
  + '#about-body, [data-name-in-documents], .reveal-item, #toast-container';

const bootText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

let currentMode = 'start';
let loadedPath = null;

// ---- boot: notices ----

// Long enough to read a failure of the file named at launch, which leaves the person on the start page.
const LAUNCH_FAILURE_TOAST_MS = 12000;

function showToast(message, type, ms) {
  const kind = type || 'info';
  const time = typeof ms === 'number' ? ms : 3000;
  const container = document.getElementById('toast-container');
  if (!container) {
    console.log('[quorvine] ' + message);
    return null;
  }
  const toast = document.createElement('div');
  toast.className = 'toast ' + kind;
  toast.textContent = String(message);
  container.appendChild(toast);
  setTimeout(() => {
    toast.classList.add('fade-out');
    setTimeout(() => toast.remove(), 300);
  }, time);
  return toast;
}

// What the page says when a part of the program is missing from this build, in place of pretending.
function bootNotice(text) {
  const notice = document.getElementById('boot-notice');
  if (!notice) return;
  notice.textContent = text || '';
  notice.hidden = !text;
}

function captionShows(text) {
  const caption = bootModule('QuorTitlebar');
  if (caption && typeof caption.setTitle === 'function') caption.setTitle(text);
}

function bootSetTitle(title) {
  try {
    const win = bootWindow();
    const done = win && typeof win.setTitle === 'function' ? win.setTitle(title) : null;
    if (done && typeof done.catch === 'function') done.catch(() => {});
  } catch (_) {
    // A window that cannot take a title still has its mode.
  }
}

function suppressCaption(on) {
  const caption = bootModule('QuorTitlebar');
  if (caption && typeof caption.suppress === 'function') caption.suppress(on);
}

function callIfPresent(name) {
  const fn = globalThis[name];
  if (typeof fn === 'function') fn();
}

function showRegion(id, shown) {
  const el = document.getElementById(id);
  if (el) el.hidden = !shown;
}

// While the File page covers the editor and no deck is open, the editor's frame under it is not laid out
// (editor.css): only the caption row above the page shows, and the first frame is the page's alone.
function bootNoDeckBehind(on) {
  const el = document.getElementById('editor');
  if (el) el.classList.toggle('no-deck', !!on);
}

// ---- boot: modes ----

function stayAwake(on) {
  return bootInvoke('set_stay_awake', { on: !!on }).then(
    () => undefined,
    (e) => console.error('[quorvine] set_stay_awake failed:', e),
  );
}

function closeFilePage() {
  const backstage = bootModule('Backstage');
  // Dismissed, not closed: closing with no deck behind it would make a blank deck.
  if (backstage && typeof backstage.isOpen === 'function' && backstage.isOpen()) backstage.dismiss();
}

function showStartPage() {
  callIfPresent('stopNarration');
  callIfPresent('viewerLeft');
  currentMode = 'start';
  window.__qvPresenting = false;
  suppressCaption(false);
  showRegion('viewport', false);
  showRegion('editor', true);
  bootNoDeckBehind(!bootHasDeck);
  callIfPresent('hidePenIcon');
  bootNotice('');
  const backstage = bootModule('Backstage');
  if (backstage && typeof backstage.open === 'function') backstage.open('start');
  stayAwake(false);
  bootSetTitle('Vine');
  captionShows('Vine');
}

function showEditor() {
  callIfPresent('viewerLeft');
  currentMode = 'editor';
  window.__qvPresenting = false;
  bootNoDeckBehind(false);
  showRegion('editor', true);
  showRegion('viewport', false);
  const editor = bootModule('Editor');
  if (editor && typeof editor.restoreTitle === 'function') {
    bootNotice('');
    editor.restoreTitle();
  } else {
    bootNotice('The editor is not available in this build.');
  }
  callIfPresent('hidePenIcon');
  suppressCaption(false);
  stayAwake(false);
}

function showViewer() {
  currentMode = 'viewer';
  // What waits for the end of a show (the update offer) reads this.
  window.__qvPresenting = true;
  closeFilePage();
  bootNotice('');
  showRegion('viewport', true);
  showRegion('editor', false);
  callIfPresent('initPenIcon');
  stayAwake(true);
  const container = document.getElementById('toast-container');
  if (container) container.replaceChildren();
  // The show owns the whole window.
  suppressCaption(true);
}

// ---- boot: desktop pieces ----

// What the close guard and the file-changed bar ask the application about the open deck. The editor takes
// these over when it starts (its unsaved state, saveDeck, markUnsavedFile); until then the boot page
// answers for the deck it opened: unsaved only once the bar marked it so, saved by save_presentation.
const DeskAnswers = {
  isDirty: () => bootFileUnsaved,
  save: () => bootSaveDeck(),
  markDirty: () => { bootFileUnsaved = true; },
};

let bootFileUnsaved = false;
let bootDeckFile = null;
let bootFileBar = null;
let bootHeldToldOnce = false;

const HELD_MESSAGE = 'Not written to the file: it changed on disk. Your edits are kept here. Choose Reload or Keep this version in the bar.';

async function bootSaveDeck() {
  try {
    if (bootFileBar && bootDeckFile && !(await bootFileBar.beforeSave(bootDeckFile))) return false;
    await bootInvoke('save_presentation');
    bootFileUnsaved = false;
    return true;
  } catch (e) {
    showToast('Could not save the presentation: ' + bootText(e), 'error');
    return false;
  }
}

function bootShellEvents() {
  const shell = bootShell();
  return shell && shell.event && typeof shell.event.listen === 'function' ? shell.event : null;
}

// The file the bar watches: the open deck's own file, none for a deck that lives in its scratch folder.
async function bootTrackDeckFile() {
  if (!bootFileBar) return;
  let file = null;
  try {
    file = await bootInvoke('deck_file');
  } catch (_) {
    file = null;
  }
  bootDeckFile = file || null;
  await bootFileBar.track(bootDeckFile);
}

function bootInstallDeskPieces() {
  // The editor installs both itself, answering with its own unsaved state and saves.
  const editor = bootModule('Editor');
  if (editor && typeof editor.installCloseGuard === 'function') return;
  const shell = bootShell();
  const guard = bootModule('QuorCloseGuard');
  if (guard && shell && shell.window) {
    guard.install({ what: 'presentation', isDirty: () => DeskAnswers.isDirty(), save: () => DeskAnswers.save() });
  }
  const bar = bootModule('QuorFileWatch');
  const events = bootShellEvents();
  if (!bar || !events) return;
  bootFileBar = bar.install({
    invoke: bootInvoke,
    after: document.querySelector('.ribbon'),
    changed: () => { bootHeldToldOnce = false; },
    doc: (id) => (id === bootDeckFile ? {
      name: String(id).split(/[\\/]/).pop(),
      dirty: () => DeskAnswers.isDirty(),
      reload: () => loadPresentationForEditing(id),
      markDirty: () => DeskAnswers.markDirty(),
    } : null),
  });
  Promise.resolve(events.listen('deck-write-held', () => {
    DeskAnswers.markDirty();
    if (bootHeldToldOnce) return;
    bootHeldToldOnce = true;
    showToast(HELD_MESSAGE, 'info');
  })).catch(() => {});
}

// ---- boot: the File page ----

// What the File page asks the application: the boot page answers for the decks it opens and makes. The
// editor adds its own answers over these when it starts (the unsaved-changes question, the ribbon tab).
const FilePageAnswers = {
  recentFiles: () => bootInvoke('get_recent_files'),
  forgetRecent: (path) => bootInvoke('remove_recent_file', { path }),
  hasDeck: () => bootHasDeck,
  startBlank: () => createBlankPresentation(),
  onRefresh: () => {
    const page = bootModule('FilePage');
    if (page) page.refreshAccount();
  },
  openDeck: async (path) => {
    try {
      await bootInvoke('open_recent', { path });
    } catch (e) {
      showToast('Could not open that presentation: ' + bootText(e), 'error');
      return;
    }
    await openChosenFile(path);
  },
  log: (...args) => console.error('[quorvine]', ...args),
};

let bootHasDeck = false;

function bootFilePage() {
  const backstage = bootModule('Backstage');
  if (backstage && typeof backstage.init === 'function') backstage.init(FilePageAnswers);
  const page = bootModule('FilePage');
  if (page) page.init({ invoke: bootInvoke, toast: (text, type) => showToast(text, type), log: FilePageAnswers.log, desktop: !!bootShell() });
  bootAfterEditor(bootFilePageWithoutEditor);
}

// The editor wires the File tab and the page's buttons itself; a build without it still gets a start page
// that opens and makes decks.
function bootFilePageWithoutEditor() {
  if (bootModule('Editor')) return;
  const backstage = bootModule('Backstage');
  const fileTab = document.querySelector('.ribbon-tab[data-tab="file"]');
  if (fileTab && backstage) fileTab.addEventListener('click', () => backstage.open('start'));
  const fallbacks = { 'btn-file-new': () => createBlankPresentation(), 'btn-file-open-qvlg': editFile, 'btn-file-open-folder': editFolder };
  for (const [id, run] of Object.entries(fallbacks)) {
    const button = document.getElementById(id);
    if (button) button.addEventListener('click', () => Promise.resolve(run()).catch((e) => showToast(bootText(e), 'error')));
  }
}

// ---- boot: opening decks ----

// Once per opening: the editor with the deck's first slide, its list and its title comes on screen in one
// go, never an empty editor waiting for them.
function bootShowOnce() {
  let shown = false;
  return () => {
    if (shown) return;
    shown = true;
    showEditor();
    closeFilePage();
  };
}

async function openChosenFile(path, options) {
  if (!/\.pptx$/i.test(path)) return loadPresentationForEditing(path, options);
  // The back end reads the file while the editor's scripts load.
  const importing = Promise.resolve(bootInvoke('import_pptx', { path }));
  importing.catch(() => {});
  await bootEditorReady();
  const editor = bootModule('Editor');
  if (!editor || typeof editor.importPptx !== 'function') {
    if (options && options.convert) throw new Error('the editor did not start');
    showEditor();
    showToast('The editor is not available in this build.', 'error');
    return false;
  }
  const hadDeck = !!editor.convertDeck;
  const show = bootShowOnce();
  const made = await editor.importPptx(path, { ...(options || {}), importing, show });
  if (made) {
    show();
    bootHasDeck = true;
    bootFileUnsaved = false;
    closeFilePage();
    bootTrackDeckFile();
  } else if (!hadDeck && !editor.convertDeck && !(options && options.convert)) {
    // Nothing was made and nothing was open: the start page, not an empty editor.
    showStartPage();
  }
  return made;
}

async function loadPresentationForEditing(path, options) {
  const convert = !!(options && options.convert);
  const hadDeck = loadedPath !== null;
  try {
    // The back end opens the deck while the editor's scripts load.
    const opening = Promise.resolve(bootInvoke('load_presentation', { folder: path }));
    opening.catch(() => {});
    await bootEditorReady();
    const info = await opening;
    // Only now may the scratch deck that was open go: a failed open leaves it and its folder as they were.
    try {
      await bootInvoke('cleanup_scratch');
    } catch (e) {
      console.error('[quorvine] cleanup_scratch failed:', e);
    }
    loadedPath = path;
    bootHasDeck = true;
    bootFileUnsaved = false;
    await bootTrackDeckFile();
    bootInvoke('add_recent_file', { path, title: info.title })
      .catch((e) => console.error('[quorvine] Failed to record recent file:', e));
    const editor = bootModule('Editor');
    if (!editor || typeof editor.openEditor !== 'function') {
      showEditor();
      closeFilePage();
      if (convert) throw new Error('the editor did not start');
      console.error('[quorvine] Editor module not available');
      showToast('Editor failed to initialize. Check console for errors.', 'error');
      return false;
    }
    const show = bootShowOnce();
    await editor.openEditor(info, { scriptsOff: convert, show });
    show();
    return { slides: info.total_slides, title: info.title };
  } catch (e) {
    console.error('[quorvine] loadPresentationForEditing failed:', e);
    if (convert) throw e;
    if (!hadDeck) showStartPage();
    showToast('Failed to open for editing: ' + bootText(e), 'error', hadDeck ? 3000 : LAUNCH_FAILURE_TOAST_MS);
    return false;
  }
}

async function editFile() {
  try {
    const path = await bootInvoke('open_presentation_dialog');
    if (path) await openChosenFile(path);
  } catch (e) {
    console.error('[quorvine] editFile failed:', e);
    showToast('Failed to open for editing: ' + bootText(e), 'error');
  }
}

async function editFolder() {
  try {
    const path = await bootInvoke('open_folder_dialog');
    if (path) await loadPresentationForEditing(path);
  } catch (e) {
    console.error('[quorvine] editFolder failed:', e);
    showToast('Failed to open for editing: ' + bootText(e), 'error');
  }
}

async function createBlankPresentation() {
  const making = Promise.resolve(bootInvoke('create_scratch_presentation', {}));
  making.catch(() => {});
  await bootEditorReady();
  const info = await making;
  bootHasDeck = true;
  bootFileUnsaved = false;
  await bootTrackDeckFile();
  const editor = bootModule('Editor');
  const show = bootShowOnce();
  if (editor && typeof editor.openEditor === 'function') await editor.openEditor(info, { show });
  show();
  return info;
}

async function returnToStart() {
  try {
    await bootInvoke('cleanup_scratch');
    loadedPath = null;
    bootHasDeck = false;
    await bootTrackDeckFile();
    const editor = bootModule('Editor');
    if (editor && typeof editor.forgetDeck === 'function') editor.forgetDeck();
    showStartPage();
  } catch (e) {
    console.error('[quorvine] returnToStart failed:', e);
  }
}

// quorvine://watch/<code>: 5 to 16 ASCII letters and digits, at most one trailing "/".
const WATCH_LINK = /^quorvine:\/\/watch\/([A-Za-z0-9]{5,16})\/?$/i;

function handleDeepLink(url) {
  const m = WATCH_LINK.exec(String(url));
  if (!m || typeof window.joinByCode !== 'function') return false;
  window.joinByCode(m[1]);
  return true;
}

// ---- boot: start-up ----

// A watch link the program was started with (the desktop hands links over on the command line) joins
// that talk. The main window alone may read them.
async function bootJoinFromLink() {
  const shell = bootShell();
  if (!shell || !shell.deepLink || typeof shell.deepLink.getCurrent !== 'function') return false;
  let links;
  try {
    links = await shell.deepLink.getCurrent();
  } catch (e) {
    console.error('[quorvine] start-up links not read:', bootText(e));
    return false;
  }
  const list = Array.isArray(links) ? links : [];
  // Joining is the streaming piece's, which comes with the editor's scripts.
  if (list.some((link) => WATCH_LINK.test(String(link)))) await bootEditorReady();
  for (const link of list) if (handleDeepLink(link)) return true;
  return false;
}

// A hidden conversion job that cannot run must still end, or its process would wait for ever.
function bootConversionMissing() {
  const outcome = { ok: false, pages: null, notes: [], error: 'Vine cannot convert in this build: the conversion module is missing.',
    code: 'failed', outputs: [] };
  return bootInvoke('convert_done', { outcome });
}

// Once a job is out, a failure the runner never sees (a throw here, an uncaught page error) ends the run
// as failed: a hidden job's process would otherwise wait for ever, and so would whoever started it. The
// back end keeps the first outcome it is sent, so a runner that also reports does no harm.
let bootJobOut = false;
let bootJobFailed = false;

function bootFailJob(e) {
  if (!bootJobOut || bootJobFailed) return Promise.resolve();
  bootJobFailed = true;
  const outcome = { ok: false, pages: null, notes: [], error: 'the conversion failed: ' + bootText(e), code: 'failed', outputs: [] };
  return bootInvoke('convert_done', { outcome }).catch((err) => console.error('[quorvine] convert_done failed:', err));
}

function bootWatchJob() {
  window.addEventListener('error', (e) => {
    // A file that did not load fires here while capturing only; runtime errors reach the window itself.
    if (e.target && e.target !== window) return;
    bootFailJob(e.error || e.message);
  });
  window.addEventListener('unhandledrejection', (e) => bootFailJob(e.reason));
}

// `asked`: the back end's answer to unsaved_recovery, asked for already.
async function bootRecover(asked) {
  let recovery = null;
  try {
    recovery = await asked;
  } catch (e) {
    console.error('[quorvine] unsaved_recovery failed:', e);
  }
  if (!recovery) return false;
  await bootEditorReady();
  const editor = bootModule('Editor');
  if (!editor || typeof editor.recoverAfterStop !== 'function') return false;
  loadedPath = typeof recovery.path === 'string' ? recovery.path : null;
  bootHasDeck = true;
  bootFileUnsaved = false;
  await bootTrackDeckFile();
  showEditor();
  closeFilePage();
  await editor.recoverAfterStop(recovery);
  return true;
}

async function bootStart() {
  // Where the editor is missing from this build, the boot page guards the deck itself.
  bootAfterEditor(bootInstallDeskPieces);
  bootFilePage();
  // Both are asked at once: each answer is a round trip to the back end that the start would wait for in turn.
  const asked = (async () => bootInvoke('convert_job'))();
  const recovering = (async () => bootInvoke('unsaved_recovery'))();
  recovering.catch(() => {});
  try {
    const job = await asked;
    if (job) {
      bootJobOut = true;
      bootWatchJob();
      await bootEditorReady();
      const runner = bootModule('DeckConvert');
      if (!runner || typeof runner.run !== 'function') {
        console.error('[quorvine] conversion module not available');
        await bootConversionMissing();
        return;
      }
      await runner.run(job, { invoke: bootInvoke, openFile: openChosenFile, Editor: bootModule('Editor') });
      return;
    }
    // A page loaded in place of one that stopped: the deck is still open in the back end, and goes on.
    if (await bootRecover(recovering)) return;
    const path = await bootInvoke('get_initial_path');
    if (path) {
      await openChosenFile(path);
      await bootJoinFromLink();
      return;
    }
    showStartPage();
    // The File page is drawn first; the editor follows when it is first wanted.
    if (bootLoader) bootLoader.loadOnFirstUse(FILE_PAGE_OWN);
    await bootJoinFromLink();
    const refusal = await bootInvoke('launch_refusal');
    // As long as a deck that failed to open at launch: the person did not ask for the start page.
    if (refusal) showToast(refusal, 'error', LAUNCH_FAILURE_TOAST_MS);
  } catch (e) {
    console.error('[quorvine] startup failed:', e);
    await bootFailJob(e);
  }
}

bootStart();
