// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// A source page: folding by block, the extent of the block under the
// pointer, jumps from a marker's numbers to the lines that opened them.
// Everything it knows of the file's structure is numbers from #data; it
// never turns page text into markup.
"use strict";
(() => {
  const data = JSON.parse(document.getElementById("data").textContent);
  const code = document.getElementById("code");
  const { bo, be, bd, bp } = data;
  const lines = data.n;
  const line = (n) => document.getElementById(String(n));

  // The first piece of each line, counting the pieces of the whole file:
  // lines have one piece unless data.pc pairs a line with its count.
  const firstPiece = new Int32Array(lines + 1);
  const pieceCount = new Int32Array(lines).fill(1);
  for (let i = 0; i < data.pc.length; i += 2) pieceCount[data.pc[i] - 1] = data.pc[i + 1];
  for (let i = 0; i < lines; i++) firstPiece[i + 1] = firstPiece[i] + pieceCount[i];
  // Each piece's innermost block, from pairs of block and run length.
  const pt = new Int32Array(firstPiece[lines]);
  for (let i = 0, k = 0; i < data.pt.length; i += 2) pt.fill(data.pt[i], k, (k += data.pt[i + 1]));

  code.style.setProperty("--nw", String(lines).length + 1 + "ch");
  code.style.setProperty("--mw", Math.max(data.mw, 1) + 1 + "ch");

  // The fold of a line is the outermost block that opens on it and spans
  // more lines.
  const foldOf = new Map();
  for (let b = 0; b < bo.length; b++) {
    if (be[b] <= bo[b]) continue;
    const other = foldOf.get(bo[b]);
    if (other === undefined || bd[b] < bd[other]) foldOf.set(bo[b], b);
  }
  for (const n of foldOf.keys()) line(n).classList.add("o");

  const folded = new Uint8Array(bo.length);
  const cover = new Int32Array(lines + 2); // folded blocks hiding each line

  // The newline that ends a line's text, split off so that what the page
  // adds goes before it.
  function lineEnd(p) {
    let last = p.lastChild;
    while (last && last.nodeType !== Node.TEXT_NODE && last.localName === "em") last = last.previousSibling;
    if (!last || last.nodeType !== Node.TEXT_NODE || !last.data.endsWith("\n")) return null;
    return last.data.length === 1 ? last : last.splitText(last.data.length - 1);
  }

  function showFolded(b, on) {
    const p = line(bo[b]);
    p.classList.toggle("z", on);
    const old = p.querySelector(":scope > .more");
    if (old) old.remove();
    if (on) {
      const more = document.createElement("span");
      more.className = "more";
      const n = be[b] - bo[b];
      more.textContent = "\u22EF " + n + (n === 1 ? " line" : " lines");
      p.insertBefore(more, lineEnd(p));
    }
  }

  function setFold(b, on) {
    if (folded[b] === +on) return;
    folded[b] = +on;
    const d = on ? 1 : -1;
    for (let n = bo[b] + 1; n <= be[b]; n++) {
      const c = (cover[n] += d);
      if (on ? c === 1 : c === 0) line(n).classList.toggle("h", on);
    }
    showFolded(b, on);
  }

  // Folds exactly the folds for which want(b) holds, in one pass over the
  // lines however many there are.
  function foldWhere(want) {
    const diff = new Int32Array(lines + 3);
    for (const b of foldOf.values()) {
      const on = want(b);
      if (folded[b] !== +on) showFolded(b, on);
      folded[b] = +on;
      if (on) {
        diff[bo[b] + 1]++;
        diff[be[b] + 1]--;
      }
    }
    let c = 0;
    for (let n = 1; n <= lines; n++) {
      c += diff[n];
      if (cover[n] > 0 !== c > 0) line(n).classList.toggle("h", c > 0);
      cover[n] = c;
    }
  }

  // Unfolds whatever hides line n.
  function reveal(n) {
    if (cover[n] === 0) return;
    for (const b of foldOf.values())
      if (folded[b] && bo[b] < n && n <= be[b]) setFold(b, false);
  }

  // The block a line is in: the deepest of its pieces' blocks, the last of
  // equals (so "} else {" means the block it opens).
  function blockOf(n) {
    let best = -1;
    for (let k = firstPiece[n - 1]; k < firstPiece[n]; k++) {
      const b = pt[k];
      if (b >= 0 && (best < 0 || bd[b] >= bd[best])) best = b;
    }
    return best;
  }

  const hl = document.createElement("div");
  hl.id = "hl";
  code.prepend(hl);
  let shown = -1;
  function highlight(b) {
    if (b === shown) return;
    shown = b;
    if (b < 0) {
      hl.style.display = "none";
      return;
    }
    let last = data.bl ? data.bl[b] : be[b] + 1;
    if (last > lines) last = lines;
    while (last > bo[b] && cover[last] > 0) last--;
    const base = code.getBoundingClientRect().top;
    const top = line(bo[b]).getBoundingClientRect().top - base;
    const bottom = line(last).getBoundingClientRect().bottom - base;
    hl.style.top = top + "px";
    hl.style.height = Math.max(bottom - top, 0) + "px";
    hl.style.display = "block";
  }

  function lineOf(target) {
    const p = target.closest && target.closest("#code p");
    return p ? +p.id : 0;
  }

  code.addEventListener("mouseover", (e) => {
    const n = lineOf(e.target);
    if (n) highlight(blockOf(n));
  });
  code.addEventListener("mouseleave", () => highlight(-1));

  function jump(n) {
    reveal(n);
    const p = line(n);
    if (location.hash === "#" + n) p.scrollIntoView({ block: "start" });
    else location.hash = "#" + n;
    p.classList.remove("flash");
    void p.offsetWidth; // restarts the animation
    p.classList.add("flash");
  }

  code.addEventListener("click", (e) => {
    const t = e.target;
    const n = lineOf(t);
    if (!n) return;
    const p = line(n);
    const number = t.closest("u > b");
    if (number) {
      // Level k of piece `piece` of line n: walk out from its innermost
      // block to level k.
      const u = number.parentElement;
      const piece = Array.prototype.indexOf.call(p.querySelectorAll(":scope > u"), u);
      const level = Array.prototype.indexOf.call(u.querySelectorAll(":scope > b"), number) + 1;
      let b = pt[firstPiece[n - 1] + piece];
      if (b === undefined || b < 0) return;
      for (let steps = bd[b] - level; steps > 0; steps--) b = bp[b];
      jump(bo[b]);
      return;
    }
    const fold = foldOf.get(n);
    if (fold === undefined) return;
    const inGutter = e.clientX - p.getBoundingClientRect().left < parseFloat(getComputedStyle(p).paddingLeft);
    if (inGutter || t.classList.contains("more")) setFold(fold, !folded[fold]);
  });

  const depthBox = document.getElementById("depth");
  const foldToDepth = (d) => foldWhere((b) => bd[b] >= d);
  document.getElementById("fold-all").addEventListener("click", () => foldWhere(() => true));
  document.getElementById("unfold-all").addEventListener("click", () => foldWhere(() => false));
  document.getElementById("fold-depth").addEventListener("click", () => foldToDepth(Math.max(1, +depthBox.value || 1)));
  document.getElementById("inline").addEventListener("change", (e) => code.classList.toggle("noinline", !e.target.checked));
  document.addEventListener("keydown", (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey || e.target.matches("input, textarea")) return;
    if (e.key === "0") foldWhere(() => true);
    else if (e.key === "u") foldWhere(() => false);
    else if (e.key >= "1" && e.key <= "9") {
      depthBox.value = e.key;
      foldToDepth(+e.key);
    }
  });

  // The findings, at their lines.
  for (const li of document.querySelectorAll("#findings > li")) {
    const p = line(+li.dataset.line);
    if (!p) continue;
    const em = document.createElement("em");
    em.className = "w";
    em.textContent = "\u26A0 " + li.textContent.replace(/^line \d+: /, "");
    p.append(em);
    p.classList.add("W");
  }
  document.getElementById("stats").textContent = document.getElementById("summary").textContent;

  // Tells a test or a user script that the page is ready, and how.
  window.nestmark = { foldWhere, setFold, reveal, blockOf, foldOf, folded, data };
  document.documentElement.dataset.ready = "1";
})();
