// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The index: sorting by any column.
"use strict";
(() => {
  const table = document.getElementById("files");
  const body = table.tBodies[0];
  const rows = Array.from(body.rows);
  const heads = Array.from(table.tHead.rows[0].cells);
  function key(row, col) {
    const cell = row.cells[col];
    if (col === 0) return cell.textContent;
    if (cell.dataset.value !== undefined) return +cell.dataset.value;
    return +cell.textContent;
  }
  heads.forEach((th, col) => {
    th.addEventListener("click", () => {
      const dir = th.getAttribute("aria-sort") === "ascending" ? -1 : 1;
      heads.forEach((h) => h.removeAttribute("aria-sort"));
      th.setAttribute("aria-sort", dir > 0 ? "ascending" : "descending");
      const keyed = rows.map((r, i) => [key(r, col), i, r]);
      keyed.sort((a, b) => (a[0] < b[0] ? -dir : a[0] > b[0] ? dir : a[1] - b[1]));
      const frag = document.createDocumentFragment();
      for (const k of keyed) frag.append(k[2]);
      body.append(frag);
    });
  });
  document.documentElement.dataset.ready = "1";
})();
