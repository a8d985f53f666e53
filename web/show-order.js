// ShowOrder: the running order of a show. Hidden slides are skipped by stepping, starting and timing; only
// a slide link reaches them. A looping show wraps at either end. Pure.
'use strict';

const ShowOrder = (() => {
  // order: {total, hidden (a Set or a list of indexes), loop}
  const hiddenOf = (order) => (order.hidden instanceof Set ? order.hidden : new Set(order.hidden || []));

  // The next shown slide from `from` in the direction of `step`, or -1.
  function nextVisible(from, step, order) {
    const total = order.total;
    const hidden = hiddenOf(order);
    for (let i = from + step; i >= 0 && i < total; i += step) if (!hidden.has(i)) return i;
    if (!order.loop || total <= 0) return -1;
    let i = step > 0 ? 0 : total - 1;
    for (let n = 0; n < total; n += 1) {
      if (!hidden.has(i)) return i;
      i = (i + step + total) % total;
    }
    return -1;
  }

  // A show never opens on a hidden slide unless every slide is hidden.
  function firstVisible(preferred, order) {
    const hidden = hiddenOf(order);
    if (!hidden.has(preferred)) return preferred;
    const ahead = nextVisible(preferred, 1, order);
    if (ahead >= 0) return ahead;
    const back = nextVisible(preferred, -1, order);
    return back >= 0 ? back : preferred;
  }

  function first(order) {
    const hidden = hiddenOf(order);
    for (let i = 0; i < order.total; i += 1) if (!hidden.has(i)) return i;
    return 0;
  }

  function last(order) {
    const hidden = hiddenOf(order);
    for (let i = order.total - 1; i >= 0; i -= 1) if (!hidden.has(i)) return i;
    return order.total - 1;
  }

  return Object.freeze({ nextVisible, firstVisible, first, last });
})();
