// Icons: the editor ribbon's drawings. Each is an inline SVG on the 24-unit grid, drawn at 16 × 16 with no
// fill and a round 2-unit stroke in the current colour, so it follows the light and dark chrome. The shared
// shell set supplies the drawings it has; the ribbon's own are added here, and this set takes the global name.
'use strict';

const Icons = (() => {
  const shell = typeof ShellIcons !== 'undefined' ? ShellIcons.ICONS : {};
  const svg = (body) => '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="16" height="16"'
    + ' fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">' + body + '</svg>';
  const dot = (cx, cy, r) => '<circle cx="' + cx + '" cy="' + cy + '" r="' + r + '" fill="currentColor" stroke="none"/>';
  const SLIDE = '<rect x="3" y="5" width="18" height="12" rx="2"/>';
  const SCREEN = '<rect x="3" y="4" width="18" height="13" rx="2"/><path d="M8 21h8M12 17v4"/>';
  const PANEL = '<rect x="3" y="4" width="18" height="16" rx="2"/>';

  const NAMES = Object.freeze([
    'altText', 'rowBelow', 'rowAbove', 'deleteRow', 'columnRight', 'columnLeft', 'deleteColumn', 'headings',
    'chartTypes', 'chartTypeBar', 'chartTypeLine', 'chartTypeArea', 'chartTypePie', 'chartTypeDonut',
    'chartTypeScatter', 'opacity', 'fit', 'editTheme', 'effects', 'action', 'model3d', 'equation', 'symbol',
    'headerFooter', 'dateTime', 'slideNumber', 'theme', 'codeBlock', 'padding', 'corners', 'duration', 'delay',
    'direction', 'clearEffect', 'applyAll', 'commentAdd', 'comments', 'resetTheme', 'viewDesign', 'viewSplit',
    'viewPreview', 'viewPresenter', 'viewSorter', 'panelSidebar', 'panelNotes', 'panelThumbnails',
    'panelInspector', 'panelCode', 'panelConsole', 'zoomOut', 'zoomIn', 'fitWidth', 'fitSlide', 'deviceDesktop',
    'deviceTablet', 'deviceMobile', 'themeLight', 'themeDark', 'cut', 'copy', 'paste', 'bold', 'italic',
    'underline', 'strike', 'clear', 'alignLeft', 'alignCenter', 'alignRight', 'justify', 'indentMore',
    'indentLess', 'bullets', 'numbering', 'lineHeight', 'newSlide', 'duplicate', 'trash', 'tokens', 'diagram',
    'screenshot', 'image', 'text', 'link', 'table', 'chart', 'shape', 'elements', 'front', 'back', 'up', 'down',
    'fileNew', 'fileOpen', 'folderOpen', 'fileImport', 'folderExport', 'filePdf', 'filePptx', 'recents',
    'playFromStart', 'playFromHere', 'presenterView', 'rehearse', 'narrationAdd', 'narrationRecord',
    'narrationStop', 'narrationTime', 'narrationRemove', 'clearTimings', 'stream', 'streamStop', 'join',
    'facilitatorAdd', 'facilitatorEdit', 'facilitatorRemove', 'present', 'save', 'undo', 'painter', 'find',
    'replace', 'layout', 'resetSlide', 'fontGrow', 'fontShrink', 'highlight', 'shapes', 'arrange', 'shapeFill',
    'shapeOutline', 'selectAll', 'redo', 'objLeft', 'objCentre', 'objRight', 'objTop', 'objMiddle', 'objBottom',
    'distributeH', 'distributeV', 'groupObjects', 'ungroupObjects', 'bringForward', 'sendBackward', 'rotateLeft',
    'rotateRight', 'flipHorizontal', 'flipVertical', 'lockAspect', 'selectionPane', 'section',
  ]);

  // The drawings the shared set does not have.
  const OWN = {
    chartTypeBar: '<path d="M4 20h16"/><path d="M4 6h9M4 11h14M4 16h6" stroke-width="3"/>',
    chartTypeLine: '<path d="M4 20h16M4 4v16"/><path d="m6 15 4-5 4 3 5-7"/>',
    chartTypeArea: '<path d="M4 20h16M4 4v16"/><path d="M4 18l5-7 4 3 7-8v12z" fill="currentColor" fill-opacity="0.25"/>',
    chartTypePie: '<circle cx="12" cy="12" r="9"/><path d="M12 3v9h9"/>',
    chartTypeDonut: '<circle cx="12" cy="12" r="9"/><circle cx="12" cy="12" r="4"/><path d="M12 3v5M21 12h-5"/>',
    chartTypeScatter: '<path d="M4 20h16M4 4v16"/>' + dot(8, 15, 1.5) + dot(11, 10, 1.5) + dot(15, 13, 1.5) + dot(18, 7, 1.5),
    fit: '<path d="M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5"/><rect x="8" y="8" width="8" height="8" rx="1"/>',
    editTheme: '<path d="M12 3a9 9 0 1 0 0 18c1 0 1.5-.7 1.5-1.5 0-1 .5-1.5 1.5-1.5h2a4 4 0 0 0 4-4"/><path d="m14 10 6-6 2 2-6 6h-2z"/>',
    effects: '<path d="M12 3v4M12 17v4M3 12h4M17 12h4M6 6l2.5 2.5M15.5 15.5 18 18M6 18l2.5-2.5M15.5 8.5 18 6"/>',
    action: '<path d="M9 4v10l3-3 2 5 2-1-2-5h4z"/>',
    model3d: '<path d="M12 3 4 7.5v9L12 21l8-4.5v-9z"/><path d="M4 7.5 12 12l8-4.5M12 12v9"/>',
    equation: '<path d="M18 5H7l5 7-5 7h11"/>',
    symbol: '<path d="M6 20h4v-3a6 6 0 1 1 4 0v3h4"/>',
    headerFooter: PANEL + '<path d="M3 8h18M3 16h18"/>',
    dateTime: '<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4"/><path d="M12 13v3h2"/>',
    slideNumber: SLIDE + '<path d="M14 11h3M15.5 9.5v3" stroke-width="1.5"/><path d="M6 21h12"/>',
    padding: PANEL + '<rect x="8" y="9" width="8" height="6" stroke-dasharray="2 2"/>',
    corners: '<path d="M4 20v-9a7 7 0 0 1 7-7h9"/>',
    duration: '<circle cx="12" cy="13" r="8"/><path d="M12 9v4l3 2M10 2h4"/>',
    delay: '<circle cx="12" cy="12" r="9"/><path d="M12 7v5l-3 2"/>',
    direction: '<path d="M4 12h16M14 6l6 6-6 6"/>',
    clearEffect: '<path d="M12 3v3M3 12h3M6 6l2 2"/><path d="m13 13 8 8M21 13l-8 8"/>',
    applyAll: '<rect x="3" y="3" width="8" height="6" rx="1"/><rect x="13" y="3" width="8" height="6" rx="1"/><rect x="3" y="13" width="8" height="6" rx="1"/><path d="m14 17 2 2 4-4"/>',
    resetTheme: '<path d="M3 12a9 9 0 1 0 3-6.7L3 8"/><path d="M3 3v5h5"/>',
    viewDesign: SLIDE + '<path d="M8 21h8"/>',
    viewSplit: PANEL + '<path d="M12 4v16"/><path d="M5 9h4M5 12h3" stroke-width="1.5"/>',
    viewPreview: '<path d="M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>',
    viewPresenter: SCREEN + '<path d="M7 8h6M7 11h4" stroke-width="1.5"/>',
    viewSorter: '<rect x="3" y="4" width="8" height="6" rx="1"/><rect x="13" y="4" width="8" height="6" rx="1"/><rect x="3" y="14" width="8" height="6" rx="1"/><rect x="13" y="14" width="8" height="6" rx="1"/>',
    panelSidebar: PANEL + '<path d="M9 4v16"/>',
    panelNotes: PANEL + '<path d="M3 15h18M6 18h8" />',
    panelThumbnails: PANEL + '<path d="M9 4v16M4 8h3M4 12h3M4 16h3" />',
    panelInspector: PANEL + '<path d="M15 4v16M17 8h2M17 12h2" />',
    panelCode: PANEL + '<path d="m9 10-2 2 2 2M15 10l2 2-2 2"/>',
    panelConsole: PANEL + '<path d="m7 9 3 3-3 3M12 15h5"/>',
    fitSlide: SLIDE + '<path d="M7 9V8h2M17 9V8h-2M7 13v1h2M17 13v1h-2" stroke-width="1.5"/>',
    deviceDesktop: SCREEN,
    deviceTablet: '<rect x="5" y="3" width="14" height="18" rx="2"/><path d="M11 18h2"/>',
    deviceMobile: '<rect x="7" y="3" width="10" height="18" rx="2"/><path d="M11 18h2"/>',
    themeLight: '<circle cx="12" cy="12" r="4"/><path d="M12 2v2M12 20v2M2 12h2M20 12h2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4"/>',
    themeDark: '<path d="M21 13A9 9 0 1 1 11 3a7 7 0 0 0 10 10z"/>',
    tokens: '<circle cx="7" cy="7" r="3"/><circle cx="17" cy="7" r="3"/><circle cx="7" cy="17" r="3"/><rect x="14" y="14" width="6" height="6" rx="1"/>',
    diagram: '<rect x="9" y="3" width="6" height="5" rx="1"/><rect x="3" y="16" width="6" height="5" rx="1"/><rect x="15" y="16" width="6" height="5" rx="1"/><path d="M12 8v4M6 16v-4h12v4"/>',
    screenshot: '<path d="M3 8V5a2 2 0 0 1 2-2h3M16 3h3a2 2 0 0 1 2 2v3M21 16v3a2 2 0 0 1-2 2h-3M8 21H5a2 2 0 0 1-2-2v-3"/><circle cx="12" cy="12" r="3"/>',
    highlight: '<path d="m9 11-5 5v3h3l5-5"/><path d="m14 6 4 4-6 6-4-4z"/><rect x="3" y="20" width="18" height="3" rx="0.5" fill="#f5d547" stroke="none" data-colour-bar="true"/>',
  };

  const ICONS = Object.freeze(Object.fromEntries(NAMES.map((name) => {
    if (Object.prototype.hasOwnProperty.call(OWN, name)) return [name, svg(OWN[name])];
    return [name, Object.prototype.hasOwnProperty.call(shell, name) ? shell[name] : ''];
  }).filter(([, drawing]) => drawing !== '')));

  // The label survives as tooltip and accessible name: a control shown as a drawing keeps its words.
  function apply(id, name, options) {
    const doc = typeof document === 'undefined' ? null : document;
    const el = doc && doc.getElementById(id);
    if (!el || !Object.prototype.hasOwnProperty.call(ICONS, name)) return;
    const words = (el.textContent || '').trim();
    const title = el.getAttribute('title');
    const label = title || words;
    if (!title) el.setAttribute('title', label);
    el.setAttribute('aria-label', label);
    el.innerHTML = ICONS[name];
    const keepText = !!(options && options.keepText);
    if (keepText) {
      const span = doc.createElement('span');
      span.textContent = words || label;
      el.appendChild(span);
    }
    el.classList.add('ribbon-icon-btn');
    if (keepText) el.classList.add('with-label');
  }

  // A column chart has no drawing of its own: it is the family's.
  function chartTypeIcon(type) {
    const t = typeof type === 'string' ? type : '';
    const name = t === '' ? '' : 'chartType' + t.charAt(0).toUpperCase() + t.slice(1);
    return t !== 'column' && Object.prototype.hasOwnProperty.call(ICONS, name) ? ICONS[name] : ICONS.chartTypes;
  }

  return Object.freeze({ ICONS, NAMES, apply, chartTypeIcon });
})();
