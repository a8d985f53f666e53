// DeckMenu: what the editor's right-click menu offers in each place (a slide in the list, the space under
// the slides, a shape, text being edited, a table, a picture), with the items only this program has.
'use strict';

const DeckMenu = (() => {
  const NO_SELECTION = 'Click an element on the slide first.';
  const DELETE_LABEL = { shape: 'Delete shape', table: 'Delete table', image: 'Delete picture' };

  // An item of the menu's own, carried out by the caller's operation of the same name.
  function own(act, name, fields) {
    const fn = act && act[name];
    return { item: { ...fields, action: () => { if (typeof fn === 'function') fn.call(act); } } };
  }

  function spec(facts, act) {
    const f = facts || {};
    const place = f.context || 'shape';
    if (place === 'slide') {
      return [
        [
          own(act, 'newSlide', { label: 'New slide', icon: 'newSlide', shortcut: 'Mod+M', disabled: false }),
          own(act, 'duplicate', { label: 'Duplicate', icon: 'duplicate', disabled: false }),
          own(act, 'moveUp', { label: 'Move Up', icon: 'up', disabled: f.first ? 'This is the first slide.' : false }),
          own(act, 'moveDown', { label: 'Move Down', icon: 'down', disabled: f.last ? 'This is the last slide.' : false }),
        ],
        [own(act, 'addSection', { label: 'Add section here', icon: 'section', disabled: f.hasSection ? 'This slide already opens a section.' : false })],
        [own(act, 'remove', { label: 'Delete slide', icon: 'trash', danger: true, disabled: false })],
      ];
    }
    if (place === 'slides') {
      return [[own(act, 'newSlide', { label: 'New slide', icon: 'newSlide', shortcut: 'Mod+M', disabled: false })]];
    }
    if (place === 'text') {
      const noText = f.selected ? false : 'Select some text first.';
      return [
        [
          own(act, 'cut', { label: 'Cut', icon: 'cut', shortcut: 'Mod+X', disabled: noText }),
          own(act, 'copy', { label: 'Copy', icon: 'copy', shortcut: 'Mod+C', disabled: noText }),
          own(act, 'paste', { label: 'Paste', icon: 'paste', shortcut: 'Mod+V', disabled: false }),
        ],
        [
          { group: 'Font', icon: 'text', commands: [
            { command: 'bold', shortcut: 'Mod+B' }, { command: 'italic', shortcut: 'Mod+I' },
            { command: 'underline', shortcut: 'Mod+U' }, 'strike', 'font-grow', 'font-shrink'] },
          { group: 'Paragraph', icon: 'alignLeft', commands: [
            'para-left', 'para-center', 'para-right', 'list-toggle', 'indent-less', 'indent-more'] },
          'insert-link',
        ],
        [own(act, 'selectAll', { label: 'Select All', icon: 'selectAll', shortcut: 'Mod+A', disabled: false })],
      ];
    }
    const noSelection = f.hasSelection ? false : NO_SELECTION;
    return [
      [
        place !== 'image' && own(act, 'editText', { label: 'Edit text', icon: 'rename', disabled: noSelection }),
        own(act, 'selectParent', { label: 'Select parent element', icon: 'up', disabled: noSelection }),
      ],
      ['cut', 'copy', 'paste'],
      place === 'table' ? ['row-after', 'col-after', 'row-delete', 'col-delete', 'header-row'] : [],
      place === 'image' ? ['pic-replace', 'pic-alt'] : [],
      [
        { group: 'Order', icon: 'arrange', commands: ['front', 'forward', 'backward', 'back'] },
        { group: 'Align', icon: 'alignLeft', commands: [
          'align-left', 'align-center', 'align-right', 'align-top', 'align-middle', 'align-bottom'] },
        { group: 'Rotate and flip', icon: 'rotateRight', commands: ['rotate-left', 'rotate-right', 'flip-h', 'flip-v'] },
        'group', 'ungroup',
      ],
      place === 'shape' ? ['shape-action'] : place === 'image' ? ['pic-action'] : [],
      [{ command: 'element-delete', danger: true, label: DELETE_LABEL[place] || DELETE_LABEL.shape }],
    ];
  }

  function build(registry, facts, act) {
    const f = facts || {};
    return RegistryMenu.build({ registry, context: f.context || 'shape', spec: spec(f, act), act });
  }

  return Object.freeze({ spec, build });
})();
