// CommentsDialog: the Review tab's comments on the open slide: threads of a first comment and its replies,
// resolved and reopened as a whole, deleted, answered and added; and the spell-check switch of the speaker
// notes and the comment box. Every text from the deck is set as text, never as markup.
'use strict';

const CommentsDialog = (() => {
  const HEADING = 'Comments on this slide';

  const MARKUP = `
<div class="modal-dialog" role="dialog" aria-modal="true" aria-labelledby="comments-title">
  <div class="modal-header">
    <h2 id="comments-title">${HEADING}</h2>
    <button type="button" id="comments-close" class="modal-close" aria-label="Close">\u00d7</button>
  </div>
  <div class="modal-body">
    <div id="comments-list"></div>
    <div class="form-row">
      <textarea id="comment-text" rows="3" placeholder="What needs changing?" aria-label="New comment"></textarea>
    </div>
    <div class="form-row">
      <input type="text" id="comment-author" placeholder="Your name" aria-label="Your name">
    </div>
  </div>
  <div class="modal-footer">
    <button type="button" id="comments-cancel">Close</button>
    <button type="button" id="comment-add" class="primary">Add comment</button>
  </div>
</div>`;

  const errorText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

  function when(created) {
    const t = new Date(created);
    return Number.isNaN(t.getTime()) ? String(created || '') : t.toLocaleString();
  }

  // ctx: {invoke, toast(message, kind), log (optional), currentIndex() → the open slide's index}.
  function create(ctx, doc) {
    const d = doc || document;
    const modal = d.getElementById('comments-modal');
    if (!modal) throw new Error('The page has no comments-modal');
    if (!modal.querySelector('#comments-list')) modal.innerHTML = MARKUP;
    modal.classList.add('hidden');
    modal.removeAttribute('hidden');
    const el = (id) => modal.querySelector('#' + id);
    const list = el('comments-list');
    const box = el('comment-text');
    const author = el('comment-author');
    const log = ctx.log || ((...a) => console.error(...a));
    const index = () => (Number.isInteger(ctx.currentIndex()) ? ctx.currentIndex() : 0);

    function node(tag, className, textValue) {
      const n = d.createElement(tag);
      if (className) n.className = className;
      if (textValue !== undefined) n.textContent = textValue;
      return n;
    }

    function button(label, action) {
      const b = node('button', '', label);
      b.type = 'button';
      b.addEventListener('click', action);
      return b;
    }

    async function update(id, resolved, remove) {
      try {
        await ctx.invoke('update_comment', { index: index(), id, resolved, delete: remove });
      } catch (e) {
        ctx.toast('Could not change that comment: ' + errorText(e), 'error');
      }
      await draw();
    }

    function row(c, reply) {
      const r = node('div', reply ? 'comment-row comment-reply' : 'comment-row');
      if (c.resolved === true) r.classList.add('resolved');
      r.dataset.commentId = c.id;
      r.appendChild(node('div', 'comment-meta', String(c.author) + ' \u00b7 ' + when(c.created)));
      r.appendChild(node('div', 'comment-text', String(c.text)));
      return r;
    }

    function replyForm(first) {
      const form = node('div', 'comment-reply-form hidden');
      const area = node('textarea');
      area.rows = 2;
      area.placeholder = 'Reply';
      area.setAttribute('aria-label', 'Reply to ' + String(first.author));
      area.spellcheck = spellcheckOn();
      form.appendChild(area);
      form.appendChild(button('Send reply', async () => {
        const textValue = area.value;
        if (textValue.trim() === '') {
          ctx.toast('Type a reply first', 'info');
          return;
        }
        try {
          await ctx.invoke('add_comment', { index: index(), author: author.value || '', text: textValue, replyTo: first.id });
        } catch (e) {
          ctx.toast('Could not add that reply: ' + errorText(e), 'error');
          return;
        }
        await draw();
      }));
      return form;
    }

    function thread(first, replies) {
      const t = node('div', first.resolved === true ? 'comment-thread resolved' : 'comment-thread');
      const head = row(first, false);
      const form = replyForm(first);
      const actions = node('div', 'comment-actions');
      actions.appendChild(button('Reply', () => {
        form.classList.toggle('hidden');
        if (!form.classList.contains('hidden')) form.querySelector('textarea').focus();
      }));
      actions.appendChild(button(first.resolved === true ? 'Reopen' : 'Resolve', () => update(first.id, first.resolved !== true, false)));
      actions.appendChild(button('Delete', () => update(first.id, null, true)));
      head.appendChild(actions);
      t.appendChild(head);
      for (const r of replies) {
        const rr = row(r, true);
        const ra = node('div', 'comment-actions');
        ra.appendChild(button('Delete', () => update(r.id, null, true)));
        rr.appendChild(ra);
        t.appendChild(rr);
      }
      t.appendChild(form);
      return t;
    }

    async function draw() {
      let comments = [];
      try {
        const got = await ctx.invoke('get_comments', { index: index() });
        if (Array.isArray(got)) comments = got;
      } catch (e) {
        log('get_comments failed:', e);
      }
      list.textContent = '';
      const replies = new Map();
      const firsts = [];
      for (const c of comments) {
        if (typeof c.reply_to === 'string') {
          if (!replies.has(c.reply_to)) replies.set(c.reply_to, []);
          replies.get(c.reply_to).push(c);
        } else {
          firsts.push(c);
        }
      }
      if (!comments.length) {
        list.appendChild(node('p', 'comments-empty', 'No comments on this slide yet.'));
        el('comments-title').textContent = HEADING;
        return;
      }
      for (const f of firsts) list.appendChild(thread(f, replies.get(f.id) || []));
      const open = firsts.filter((f) => f.resolved !== true).length;
      el('comments-title').textContent = HEADING + ' (' + open + ' open)';
    }

    async function add() {
      const textValue = box.value;
      if (textValue.trim() === '') {
        ctx.toast('Type a comment first', 'info');
        return false;
      }
      try {
        await ctx.invoke('add_comment', { index: index(), author: author.value || '', text: textValue });
      } catch (e) {
        ctx.toast('Could not add that comment: ' + errorText(e), 'error');
        return false;
      }
      box.value = '';
      await draw();
      ctx.toast('Comment added', 'success');
      return true;
    }

    const close = () => modal.classList.add('hidden');
    const isOpen = () => !modal.classList.contains('hidden');

    async function open(focusNew) {
      await draw();
      modal.classList.remove('hidden');
      if (focusNew) box.focus();
    }

    // The switch reaches the speaker notes and the comment boxes only: the code panes stay without it.
    const switchEl = () => d.getElementById('review-spellcheck');
    function spellcheckOn() {
      const s = switchEl();
      return !s || s.checked;
    }
    function applySpellcheck() {
      const on = spellcheckOn();
      const notes = d.getElementById('slide-notes');
      if (notes) notes.spellcheck = on;
      box.spellcheck = on;
      for (const a of list.querySelectorAll('textarea')) a.spellcheck = on;
    }

    el('comment-add').addEventListener('click', () => { add(); });
    el('comments-cancel').addEventListener('click', close);
    el('comments-close').addEventListener('click', close);
    modal.addEventListener('keydown', (e) => { if (e.key === 'Escape') close(); });
    applySpellcheck();
    return { open, close, draw, add, isOpen, applySpellcheck, element: modal };
  }

  // The dialog with the Review tab's buttons and spell-check switch that the page has.
  function install(ctx, doc) {
    const d = doc || document;
    const dialog = create(ctx, d);
    const addButton = d.getElementById('review-add');
    if (addButton) addButton.addEventListener('click', () => { dialog.open(true); });
    const show = d.getElementById('review-show');
    if (show) show.addEventListener('click', () => { dialog.open(false); });
    const spell = d.getElementById('review-spellcheck');
    if (spell) spell.addEventListener('change', dialog.applySpellcheck);
    return dialog;
  }

  return Object.freeze({ create, install });
})();
