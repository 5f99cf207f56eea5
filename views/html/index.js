// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The index: sorting by any column and a filter on the paths. Rows stay in
// groups of 256, which the browser lays out only when they come into view;
// keys and orders are worked out once, so that a sort or a filter is a pass
// over arrays and one placing of the rows.
"use strict";
(() => {
  // Source pages share this file: they have no #files.
  const table = document.getElementById("files");
  if (!table) return;
  const groups = Array.from(table.querySelectorAll(":scope > .k"));
  const rows = groups.flatMap((g) => Array.from(g.children));
  const heads = Array.from(table.querySelector(":scope > .h").children);
  const filter = document.getElementById("filter");
  const shown = document.getElementById("shown");
  const count = rows.length;
  const paths = rows.map((r) => r.firstElementChild.textContent);
  let lower = null;
  const orders = [];
  // The rows in ascending order of a column, ties in the index's order.
  function order(col) {
    if (orders[col]) return orders[col];
    const ids = new Int32Array(count).map((_, i) => i);
    if (col === 0) {
      const byPath = Array.from(ids).sort((a, b) => (paths[a] < paths[b] ? -1 : paths[a] > paths[b] ? 1 : a - b));
      return (orders[col] = Int32Array.from(byPath));
    }
    const keys = new Float64Array(count);
    rows.forEach((r, i) => {
      const cell = r.children[col];
      keys[i] = cell.dataset.value !== undefined ? +cell.dataset.value : +cell.textContent;
    });
    return (orders[col] = ids.sort((a, b) => keys[a] - keys[b] || a - b));
  }
  // Rows are put into a group only once it is near the window, or when
  // the page is idle: a sort or a filter moves a few hundred rows at once,
  // not all of them.
  let placed = rows;
  const stale = new Set();
  const near = new Set();
  function fill(g) {
    if (!stale.delete(g)) return;
    const n = groups.indexOf(g);
    g.replaceChildren(...placed.slice(n * 256, n * 256 + 256));
  }
  const seen = new IntersectionObserver(
    (entries) => {
      for (const e of entries) {
        if (e.isIntersecting) near.add(e.target);
        else near.delete(e.target);
        if (e.isIntersecting) fill(e.target);
      }
    },
    { rootMargin: "50% 0px" },
  );
  groups.forEach((g) => seen.observe(g));
  let waiting = false;
  function idle() {
    if (waiting || !stale.size) return;
    waiting = true;
    setTimeout(() => {
      waiting = false;
      let k = 0;
      for (const g of stale) {
        if (k++ === 8) break;
        fill(g);
      }
      idle();
    }, 30);
  }
  let col = -1;
  let dir = 1;
  function place() {
    const ids = col < 0 ? null : order(col);
    const words = filter.value.toLowerCase().split(/\s+/).filter(Boolean);
    if (words.length && !lower) lower = paths.map((p) => p.toLowerCase());
    const picked = [];
    for (let k = 0; k < count; k++) {
      const i = ids ? ids[dir > 0 ? k : count - 1 - k] : k;
      if (words.every((w) => lower[i].includes(w))) picked.push(rows[i]);
    }
    placed = picked;
    groups.forEach((g, n) => {
      g.hidden = n * 256 >= picked.length;
      stale.add(g);
    });
    // The groups in view take their rows now, the others when seen or idle.
    for (const g of near) fill(g);
    idle();
    shown.textContent = words.length ? picked.length + " of " + count + " sources" : "";
  }
  heads.forEach((head, n) => {
    head.addEventListener("click", () => {
      dir = col === n && dir > 0 ? -1 : 1;
      col = n;
      heads.forEach((h) => h.removeAttribute("aria-sort"));
      head.setAttribute("aria-sort", dir > 0 ? "ascending" : "descending");
      place();
    });
  });
  filter.addEventListener("input", place);
  if (filter.value) place();
  // The orders are worked out while the reader looks, one column at a time.
  heads.forEach((_, n) => setTimeout(() => order(n), 300 + 100 * n));
  document.documentElement.dataset.ready = "1";
})();
