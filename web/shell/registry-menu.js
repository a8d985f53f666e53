// RegistryMenu: turns a short per-place menu specification into the item records ContextMenu draws, from a
// registry that names each command once (label, icon, the button that carries it out, where it applies).
'use strict';

const RegistryMenu = (() => {
  const serves = (command, context) => {
    const places = command && Array.isArray(command.contexts) ? command.contexts : [];
    return places.includes(context) || places.includes('any');
  };

  function build(options) {
    const o = options || {};
    const act = o.act || {};
    // Indexed by id; of two records with one id, the later counts.
    const index = new Map();
    for (const c of o.registry || []) if (c && typeof c.id === 'string') index.set(c.id, c);

    const usable = (id) => {
      const c = index.get(id);
      return c && (c.phone !== false || o.all === true) && serves(c, o.context) ? c : null;
    };

    function commandItem(entry) {
      const id = typeof entry === 'string' ? entry : entry.command;
      const c = usable(id);
      if (!c) return null;
      const why = typeof act.blocked === 'function' ? act.blocked(id) : false;
      const item = {
        label: c.label,
        icon: c.icon,
        disabled: why || false,
        action: () => {
          if (typeof act.run === 'function') act.run(id);
        },
      };
      if (typeof act.active === 'function' && act.active(id) === true) item.checked = true;
      if (typeof entry === 'object') {
        for (const key of Object.keys(entry)) if (key !== 'command') item[key] = entry[key];
      }
      return item;
    }

    function entryItem(entry) {
      if (!entry) return null;
      if (typeof entry === 'string') return commandItem(entry);
      if (typeof entry !== 'object') return null;
      if (Object.prototype.hasOwnProperty.call(entry, 'item')) return entry.item || null;
      if (Object.prototype.hasOwnProperty.call(entry, 'group')) {
        const submenu = (entry.commands || []).map((c) => (c ? commandItem(c) : null)).filter(Boolean);
        return submenu.length ? { label: entry.group, icon: entry.icon, submenu } : null;
      }
      if (typeof entry.command === 'string') return commandItem(entry);
      return null;
    }

    const out = [];
    for (const section of o.spec || []) {
      const items = (section || []).map(entryItem).filter(Boolean);
      if (!items.length) continue;
      if (out.length) out.push({ separator: true });
      out.push(...items);
    }
    return out;
  }

  return Object.freeze({ build, serves });
})();
