// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The index: sorting by any column. Rows stay in groups of 256, which the
// browser lays out only when they come into view.
"use strict";
(() => {
  const table = document.getElementById("files");
  const groups = Array.from(table.querySelectorAll(":scope > .k"));
  const rows = groups.flatMap((g) => Array.from(g.children));
  const heads = Array.from(table.querySelector(":scope > .h").children);
  function key(row, col) {
    const cell = row.children[col];
    if (col === 0) return cell.textContent;
    if (cell.dataset.value !== undefined) return +cell.dataset.value;
    return +cell.textContent;
  }
  heads.forEach((head, col) => {
    head.addEventListener("click", () => {
      const dir = head.getAttribute("aria-sort") === "ascending" ? -1 : 1;
      heads.forEach((h) => h.removeAttribute("aria-sort"));
      head.setAttribute("aria-sort", dir > 0 ? "ascending" : "descending");
      const keyed = rows.map((r, i) => [key(r, col), i, r]);
      keyed.sort((a, b) => (a[0] < b[0] ? -dir : a[0] > b[0] ? dir : a[1] - b[1]));
      groups.forEach((g, n) => g.replaceChildren(...keyed.slice(n * 256, n * 256 + 256).map((k) => k[2])));
    });
  });
  document.documentElement.dataset.ready = "1";
})();
