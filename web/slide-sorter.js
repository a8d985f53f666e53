// SlideSorter: every slide as a thumbnail in a grid, with section headers; click goes to a slide,
// double-click or Enter edits it, dragging one onto another moves it there. A drawing overtaken by a newer
// one stops and never replaces the newer result.
'use strict';

const SlideSorter = (() => {
  const TITLE = 'Click to go to this slide, double-click to edit it, drag to move it';

  // options: container, invoke, current() → index, loadSlide(i), toDesign(), moveSlide(from, to),
  // pageSize() → {width, height} (the fixed page, else 1920 × 1080), showFrame(frame, html, index) (SlideFrame.show, `index` the deck slide it is).
  function create(options) {
    const o = options;
    const c = o.container;
    let run = 0;

    function rescale() {
      const page = o.pageSize();
      for (const thumb of c.querySelectorAll('.sorter-thumb')) {
        const frame = thumb.querySelector('iframe');
        if (!frame) continue;
        frame.style.transform = `scale(${thumb.clientWidth / page.width})`;
      }
    }

    function markActive(index) {
      for (const item of c.querySelectorAll('.sorter-item')) {
        const on = Number(item.dataset.index) === index;
        item.classList.toggle('active', on);
        item.setAttribute('aria-selected', on ? 'true' : 'false');
      }
    }

    function item(index, title, html, page) {
      const el = document.createElement('div');
      el.className = 'sorter-item';
      el.dataset.index = String(index);
      el.tabIndex = 0;
      el.draggable = true;
      el.setAttribute('role', 'option');
      el.title = TITLE;
      const thumb = document.createElement('div');
      thumb.className = 'sorter-thumb';
      thumb.style.aspectRatio = `${page.width} / ${page.height}`;
      const frame = document.createElement('iframe');
      frame.setAttribute('sandbox', 'allow-scripts');
      // The slide's 3D models are drawn once there and kept as pictures (see the model viewer).
      frame.name = 'qv-model-still';
      frame.tabIndex = -1;
      frame.title = `Slide ${index + 1}`;
      frame.style.width = page.width + 'px';
      frame.style.height = page.height + 'px';
      frame.style.transformOrigin = '0 0';
      thumb.appendChild(frame);
      const caption = document.createElement('div');
      caption.className = 'sorter-caption';
      caption.textContent = `${index + 1}. ${title || `Slide ${index + 1}`}`;
      el.append(thumb, caption);
      el.addEventListener('click', async () => {
        await o.loadSlide(index);
        markActive(index);
      });
      const edit = async () => {
        await o.loadSlide(index);
        o.toDesign();
      };
      el.addEventListener('dblclick', edit);
      el.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          edit();
        }
      });
      el.addEventListener('dragstart', (e) => e.dataTransfer.setData('text/plain', String(index)));
      el.addEventListener('dragover', (e) => e.preventDefault());
      el.addEventListener('drop', (e) => {
        e.preventDefault();
        const from = Number(e.dataTransfer.getData('text/plain'));
        if (Number.isInteger(from) && from !== index) o.moveSlide(from, index);
      });
      return { el, frame, html, index };
    }

    async function render() {
      const mine = ++run;
      let total;
      try {
        total = await o.invoke('get_total_slides');
      } catch {
        return;
      }
      const page = o.pageSize();
      const items = [];
      for (let i = 0; i < total; i += 1) {
        let info = null;
        try {
          info = await o.invoke('get_slide_info', { index: i });
        } catch {
          info = null;
        }
        let html = '';
        try {
          html = await o.invoke('get_slide', { index: i });
        } catch {
          html = '';
        }
        if (mine !== run) return;
        const name = info && typeof info.section === 'string' && info.section !== '' ? info.section : null;
        // A slide that opens a named section gets its header; the run ahead of the first section none.
        if (name) items.push({ header: name });
        items.push(item(i, info && info.title, typeof html === 'string' ? html : (html && html.html) || '', page));
      }
      if (mine !== run) return;
      c.textContent = '';
      c.setAttribute('role', 'listbox');
      for (const it of items) {
        if (it.header) {
          const h = document.createElement('div');
          h.className = 'slide-section';
          h.textContent = it.header;
          c.appendChild(h);
          continue;
        }
        c.appendChild(it.el);
        o.showFrame(it.frame, it.html, it.index);
      }
      markActive(o.current());
      rescale();
      const active = c.querySelector('.sorter-item.active');
      if (active && active.scrollIntoView) active.scrollIntoView({ block: 'nearest' });
    }

    if (typeof ResizeObserver === 'function') new ResizeObserver(rescale).observe(c);
    return Object.freeze({ render, rescale, get run() { return run; } });
  }

  return Object.freeze({ create, TITLE });
})();
