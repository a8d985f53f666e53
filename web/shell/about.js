// The About section: the build's facts for a bug report, a Copy details button, and where this build can
// update itself, the interactive update check.
(function (root) {
  'use strict';

  const SHELL_NAME = 'WebKitGTK';
  const COPY = 'Copy details';
  const COPIED_FOR_MS = 2000;

  function shellInvoke() {
    const shell = root.QuorShell;
    return shell && shell.core && typeof shell.core.invoke === 'function' ? shell.core : null;
  }

  function userAgent() {
    return root.navigator && typeof root.navigator.userAgent === 'string' ? root.navigator.userAgent : '';
  }

  function engine(ua) {
    const m = /AppleWebKit\/[^\s)]+/.exec(ua || '');
    return m ? m[0].replace('/', ' ') : '';
  }

  function buildValue(a) {
    return a.build ? String(a.build) : 'not recorded';
  }

  function commitValue(a, modifiedText) {
    const state = String(a.gitState || '');
    if (state.startsWith('git failed')) return 'unknown (' + state + ')';
    return String(a.commit || '') + (a.modified ? modifiedText : '');
  }

  // A date in the person's locale, medium date and short time; a text that is no date stays as it is.
  function when(text) {
    if (!text) return '';
    const d = new Date(text);
    if (Number.isNaN(d.getTime())) return String(text);
    try {
      return new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' }).format(d);
    } catch (_) {
      return String(text);
    }
  }

  // The six lines a person pastes into a bug report.
  function lines(a) {
    return [
      a.app + ' ' + a.version,
      'Quorstudio ' + a.suiteVersion + (a.release ? ' (' + a.release + ')' : ', development build'),
      'Build ' + buildValue(a) + ', commit ' + commitValue(a, ' with uncommitted changes'),
      'Built ' + a.built + ' for ' + a.target + ' (' + a.profile + ')',
      SHELL_NAME + ' ' + a.shellVersion,
      userAgent(),
    ];
  }

  function updateWording(kind, detail) {
    switch (kind) {
      case 'latest': return 'You have the latest version';
      case 'unreachable': return 'Could not reach the update server';
      case 'refused': return 'The update server\'s answer could not be used';
      case 'managed': return detail == null ? '' : String(detail);
      case 'unsupported': return 'This build cannot update itself';
      case 'available': return 'Version ' + detail + ' is available';
      default: return '';
    }
  }

  function facts(doc, rows) {
    const dl = doc.createElement('dl');
    dl.className = 'about-facts';
    for (const [label, value] of rows) {
      if (!value) continue;
      const dt = doc.createElement('dt');
      dt.textContent = label;
      const dd = doc.createElement('dd');
      dd.textContent = value;
      dl.append(dt, dd);
    }
    return dl;
  }

  function paragraph(doc, text) {
    const p = doc.createElement('p');
    p.textContent = text;
    return p;
  }

  function updateControls(doc, host) {
    const button = doc.createElement('button');
    button.type = 'button';
    button.className = 'about-update';
    button.textContent = 'Check for updates';
    const status = doc.createElement('p');
    status.className = 'about-update-status';
    status.setAttribute('role', 'status');
    button.addEventListener('click', async () => {
      if (button.disabled) return;
      button.disabled = true;
      status.textContent = 'Checking for updates...';
      let last = null;
      let sentence;
      try {
        await root.checkForUpdates({ interactive: true, report: (kind, detail) => { last = { kind, detail }; } });
        sentence = last ? updateWording(last.kind, last.detail) : '';
      } catch (_) {
        sentence = 'The check for updates failed';
        last = null;
      }
      status.textContent = sentence;
      button.disabled = false;
      if (last && last.kind === 'available') {
        // Back to the deck, where the update bar shows.
        const back = doc.getElementById('backstage-back') || doc.getElementById('bs-back');
        if (back && !back.hidden) back.click();
      }
    });
    host.append(button, status);
  }

  async function fill(host) {
    const doc = host.ownerDocument;
    host.replaceChildren();
    const core = shellInvoke();
    if (!core) {
      host.appendChild(paragraph(doc, 'Build details are available in the desktop app.'));
      return;
    }
    let a;
    try {
      a = await core.invoke('about_info', {});
    } catch (e) {
      host.replaceChildren(paragraph(doc, 'The build details could not be read: ' +
        (typeof e === 'string' ? e : e && e.message ? e.message : String(e))));
      return;
    }
    host.replaceChildren();
    const app = paragraph(doc, a.app + ' ' + a.version);
    app.className = 'about-app';
    host.appendChild(app);
    host.appendChild(facts(doc, [
      ['Suite', 'Quorstudio ' + a.suiteVersion],
      ['Release', a.release || 'Development build'],
    ]));
    const details = doc.createElement('details');
    details.className = 'about-build';
    const summary = doc.createElement('summary');
    summary.textContent = 'Build details';
    details.appendChild(summary);
    details.appendChild(facts(doc, [
      ['Build', buildValue(a)],
      ['Commit', commitValue(a, ' (with uncommitted changes)')],
      ['Committed', when(a.commitDate)],
      ['Built', when(a.built)],
      ['Platform', a.target + (a.profile === 'release' ? '' : ', ' + a.profile + ' build')],
      [SHELL_NAME, a.shellVersion],
      ['Engine', engine(userAgent())],
    ]));
    host.appendChild(details);

    const copy = doc.createElement('button');
    copy.type = 'button';
    copy.className = 'about-copy';
    copy.textContent = COPY;
    copy.addEventListener('click', async () => {
      try {
        await root.navigator.clipboard.writeText(lines(a).join('\n'));
        copy.textContent = 'Copied';
      } catch (_) {
        copy.textContent = 'Could not reach the clipboard';
      }
      setTimeout(() => { copy.textContent = COPY; }, COPIED_FOR_MS);
    });
    host.appendChild(copy);

    const android = /android/i.test(String(a.target || '')) || /android/i.test(userAgent());
    if (typeof root.checkForUpdates === 'function' && !android) updateControls(doc, host);
  }

  // A folding About section fills itself the first time it is opened.
  function wireFolds(doc) {
    for (const fold of doc.querySelectorAll('.about-fold')) {
      fold.addEventListener('toggle', () => {
        const body = fold.querySelector('.about-body');
        if (fold.open && body && !body.dataset.filled) {
          body.dataset.filled = '1';
          fill(body);
        }
      });
    }
  }

  if (root.document) {
    if (root.document.readyState === 'loading') {
      root.document.addEventListener('DOMContentLoaded', () => wireFolds(root.document));
    } else {
      wireFolds(root.document);
    }
  }

  root.QuorAbout = { fill, lines, updateWording, engine, SHELL_NAME };
})(typeof window !== 'undefined' ? window : globalThis);
