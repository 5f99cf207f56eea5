// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// A source page: folding by block, the extent of the block under the
// pointer, jumps from a marker's numbers to the lines that opened them,
// line links, the keyboard, and copies of the source text alone.
// Everything it knows of the file's structure is numbers from #data; it
// never turns page text into markup.
"use strict";
(() => {
  // The index shares this file: it has no #data.
  const source = document.getElementById("data");
  if (!source) return;
  const data = JSON.parse(source.textContent);
  const code = document.getElementById("code");
  // The tools, made here rather than carried by every page.
  {
    const el = (tag, attrs, ...kids) => {
      const e = document.createElement(tag);
      for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
      e.append(...kids);
      return e;
    };
    const tools = el("span", { class: "tools" },
      el("button", { id: "fold-all", title: "Fold every block (0)" }, "Fold all"),
      el("button", { id: "unfold-all", title: "Unfold every block (u)" }, "Unfold all"),
      el("label", {}, "Fold to depth ", el("input", { id: "depth", type: "number", min: "1", value: "1" })),
      el("button", { id: "fold-depth", title: "Fold the blocks at this depth and deeper (1 to 9)" }, "Fold"),
      el("label", {}, el("input", { id: "inline", type: "checkbox", checked: "" }), " piece markers"),
      el("label", {}, el("input", { id: "wrap", type: "checkbox" }), " wrap lines"),
      el("button", { id: "keys", "aria-expanded": "false", title: "The keys (?)" }, "Keys"),
    );
    document.getElementById("stats").after(tools);
  }
  // The file gives its lines no ids, a tenth of its bytes: they are
  // numbered here, before anything looks one up.
  {
    let n = 0;
    for (const g of code.children) for (const p of g.children) p.id = ++n;
  }
  const lines = data.n;
  // Most numbers come as steps: each block's opening line from the one
  // before, its ends from its opening line and from each other, its parent
  // as the distance back (0 for none).
  const { bd } = data;
  const bo = new Int32Array(bd.length);
  const be = new Int32Array(bd.length);
  const bl = new Int32Array(bd.length);
  const bp = new Int32Array(bd.length);
  for (let b = 0, at = 0; b < bd.length; b++) {
    bo[b] = at += data.bo[b];
    be[b] = bo[b] + data.be[b];
    bl[b] = be[b] + data.bl[b];
    bp[b] = data.bp[b] ? b - data.bp[b] : -1;
  }
  // The lines, in order: looked up by number at every fold.
  const lineList = Array.from(code.getElementsByTagName("p"));
  const line = (n) => lineList[n - 1] || null;
  // Folds are not kept across a reload: a scroll offset of the folded page
  // would land elsewhere. The line link, if any, places the page instead.
  if ("scrollRestoration" in history) history.scrollRestoration = "manual";

  // The first piece of each line, counting the pieces of the whole file:
  // lines have one piece unless data.pc pairs a line (its step from the
  // line before) with its count.
  const firstPiece = new Int32Array(lines + 1);
  const pieceCount = new Int32Array(lines).fill(1);
  for (let i = 0, at = 0; i < data.pc.length; i += 2) pieceCount[(at += data.pc[i]) - 1] = data.pc[i + 1];
  for (let i = 0; i < lines; i++) firstPiece[i + 1] = firstPiece[i] + pieceCount[i];
  // Each piece's innermost block, from pairs of block (its step from the
  // block before) and run length.
  const pt = new Int32Array(firstPiece[lines]);
  for (let i = 0, k = 0, b = 0; i < data.pt.length; i += 2) pt.fill((b += data.pt[i]), k, (k += data.pt[i + 1]));

  code.style.setProperty("--nw", String(lines).length + 1 + "ch");
  code.style.setProperty("--mw", Math.max(data.mw, 1) + 1 + "ch");
  // The gutter's bound in pixels, for markers whose own font is no measure.
  const probe = document.createElement("span");
  probe.textContent = "0".repeat(100);
  code.append(probe);
  const ch = probe.getBoundingClientRect().width / 100;
  probe.remove();

  // Deep markers, whose numbers stand apart, can be shortened in the middle.
  const first = code.querySelector("u.d > b");
  if (first && first.nextSibling) {
    // As shown: the character, or its badge.
    const mc = [...first.nextSibling.textContent].map((c) => "\\" + c.codePointAt(0).toString(16) + " ");
    code.classList.add("split");
    code.style.setProperty("--mc", '"' + mc.join("") + '"');
  }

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
  const hasFinding = new Uint8Array(lines + 1);
  // Folded lines stay findable: find-in-page unfolds what it finds.
  const hide = (p, on) => (on ? (p.hidden = "until-found") : p.removeAttribute("hidden"));
  code.addEventListener("beforematch", (e) => reveal(lineOf(e.target)));
  const cover = new Int32Array(lines + 2); // folded blocks hiding each line
  // Under a configuration: the lines it leaves out, which the reader may
  // hide.
  const ruled = new Uint8Array(lines + 2);
  for (const p of code.querySelectorAll("p.x")) ruled[+p.id] = 1;
  let hidingRuled = false;
  const gone = (n) => cover[n] > 0 || (hidingRuled && ruled[n] === 1);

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
      if (on ? c === 1 : c === 0) hide(line(n), on);
    }
    showFolded(b, on);
    sizeGroups();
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
      if (cover[n] > 0 !== c > 0) hide(line(n), c > 0);
      cover[n] = c;
    }
    sizeGroups();
  }

  // A group of lines off screen takes the height it is given, and one it
  // remembered from when last seen would be wrong after a fold or a change
  // of wrapping: the page's length and every link's place would be off.
  // Each group is given the height of its lines on show, exact for lines
  // that do not wrap.
  const groups = code.getElementsByClassName("k");
  const given = new Float64Array(groups.length).fill(-1);
  let lineHeight = 0;
  let findingHeight = 0;
  function sizeGroups() {
    if (!lineHeight) {
      lineHeight = parseFloat(getComputedStyle(line(1)).minHeight) || 19.5;
      const em = code.querySelector("em.w");
      const s = em && getComputedStyle(em);
      findingHeight = s ? em.offsetHeight + parseFloat(s.marginTop) + parseFloat(s.marginBottom) : 0;
    }
    const wrapped = code.classList.contains("wrap");
    const room = wrapped ? Math.max(code.clientWidth - parseFloat(getComputedStyle(line(1)).paddingLeft), ch) : 0;
    for (let g = 0, n = 1; g < groups.length; g++) {
      let h = 0;
      for (const end = Math.min(n + 255, lines); n <= end; n++) {
        if (gone(n)) continue;
        h += wrapped ? lineHeight * Math.max(1, Math.ceil((line(n).textContent.length * ch) / room)) : lineHeight;
        if (hasFinding[n]) h += findingHeight;
      }
      if (given[g] !== h) groups[g].style.containIntrinsicBlockSize = h + "px";
      given[g] = h;
    }
    // A group the browser has laid out keeps that height when off screen
    // (content-visibility: auto remembers it over the one given), so the
    // groups it has shown are laid out again, once; wrapped lines are only
    // estimated, so there every group is.
    const again = wrapped ? Array.from(groups) : [...met];
    for (const g of again) g.style.contentVisibility = "visible";
    if (again.length) void code.offsetHeight;
    for (const g of again) g.style.contentVisibility = "";
  }
  // The groups the browser has laid out on screen.
  const met = new Set();
  code.addEventListener("contentvisibilityautostatechange", (e) => e.skipped || met.add(e.target), true);


  // Unfolds whatever hides a line from n to m.
  function reveal(n, m = n) {
    if (!(n > 0)) return;
    let any = false;
    for (let k = n; k <= m && !any; k++) any = cover[k] > 0;
    if (!any) return;
    for (const b of foldOf.values())
      if (folded[b] && bo[b] < m && n <= be[b]) setFold(b, false);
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
    let last = bl[b];
    if (last > lines) last = lines;
    while (last > bo[b] && gone(last)) last--;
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

  // Line links: #L12, #L12-L20, and the plain #12 of the findings.
  const bar = document.getElementById("bar");
  let marked = [];
  function parseHash() {
    const m = /^#L?(\d+)(?:-L?(\d+))?$/.exec(location.hash);
    if (!m) return null;
    const a = Math.min(Math.max(+m[1], 1), lines);
    const b = m[2] ? Math.min(Math.max(+m[2], 1), lines) : a;
    return [Math.min(a, b), Math.max(a, b)];
  }
  function showHash() {
    const r = parseHash();
    for (const p of marked) p.classList.remove("s");
    marked = [];
    if (!r) return;
    reveal(r[0], r[1]);
    if (hidingRuled && ruled.subarray(r[0], r[1] + 1).includes(1)) hideRuled(false);
    if (r[1] - r[0] < 5000) for (let n = r[0]; n <= r[1]; n++) marked.push(line(n));
    for (const p of marked) p.classList.add("s");
    const p = line(r[0]);
    clearOfBar();
    p.scrollIntoView({ block: "start" });
    // Groups above may take their real height once seen: look again.
    requestAnimationFrame(() => p.scrollIntoView({ block: "start" }));
    current(r[0], false);
  }
  addEventListener("hashchange", showHash);
  // Lines scrolled to stay clear of the header while it stays on screen.
  function clearOfBar() {
    const top = getComputedStyle(bar).position === "sticky" ? bar.offsetHeight : 0;
    code.style.setProperty("--top", top + 8 + "px");
  }
  // Where the gutter's marker goes, in pixels: the shortened markers have
  // no font of their own to measure by.
  function placeMarkers() {
    const bw = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--bw"));
    code.style.setProperty("--gl", (String(lines).length + 1 + bw + 3) * ch + "px");
    // The gutter's width: the widest marker, up to a bound for the window.
    const g = "min(" + (Math.max(data.mw, 1) + 1) * ch + "px, " + (innerWidth < 700 ? 10 : 24) * ch + "px, 28vw)";
    code.style.setProperty("--g", g);
    code.style.setProperty("--gm", "calc(" + g + " + " + ch + "px)");
    clearOfBar();
  }
  placeMarkers();
  addEventListener("resize", placeMarkers);
  let anchor = 0;
  function link(n, range) {
    const r = parseHash();
    const from = range && r ? (n < r[0] ? r[1] : r[0]) : n;
    anchor = from;
    const h = from === n ? "#L" + n : "#L" + Math.min(from, n) + "-L" + Math.max(from, n);
    if (location.hash === h) showHash();
    else location.hash = h;
  }

  function jump(n) {
    link(n, false);
    const p = line(n);
    p.classList.remove("flash");
    void p.offsetWidth; // restarts the animation
    p.classList.add("flash");
  }

  // The level of a marker in plain text ("1:2:") that x falls on: the
  // numbers up to its marker character. None when the character is a digit.
  function levelAt(u, x) {
    const t = u.firstChild;
    if (!t || t.nodeType !== Node.TEXT_NODE || u.childNodes.length !== 1) return 0;
    const s = t.data.trimEnd();
    const mc = s.slice(-1);
    if (!mc || (mc >= "0" && mc <= "9")) return 0;
    const r = document.createRange();
    r.setStart(t, 0);
    for (let i = 0, level = 0; i < s.length; i++) {
      if (s[i] !== mc) continue;
      level++;
      r.setEnd(t, i + 1);
      if (x <= r.getBoundingClientRect().right) return level;
    }
    return 0;
  }

  code.addEventListener("click", (e) => {
    const t = e.target;
    const n = lineOf(t);
    if (!n) return;
    const p = line(n);
    const number = t.closest("u > b");
    const u = number ? number.parentElement : t.closest("#code p > u");
    const level = number ? Array.prototype.indexOf.call(u.querySelectorAll(":scope > b"), number) + 1 : u ? levelAt(u, e.clientX) : 0;
    if (level) {
      // Level k of piece `piece` of line n: walk out from its innermost
      // block to level k.
      const piece = Array.prototype.indexOf.call(p.querySelectorAll(":scope > u"), u);
      let b = pt[firstPiece[n - 1] + piece];
      if (b === undefined || b < 0) return;
      for (let steps = bd[b] - level; steps > 0; steps--) b = bp[b];
      jump(bo[b]);
      return;
    }
    const x = e.clientX - p.getBoundingClientRect().left;
    const style = getComputedStyle(p);
    if (t === p && x < parseFloat(getComputedStyle(p, "::before").width)) {
      link(n, e.shiftKey);
      return;
    }
    current(n, false);
    const fold = foldOf.get(n);
    if (fold === undefined) return;
    if (x < parseFloat(style.paddingLeft) || t.classList.contains("more")) setFold(fold, !folded[fold]);
  });

  // The keyboard: one line of the code takes the focus at a time.
  let cur = 0;
  function current(n, focus = true) {
    const old = cur && line(cur);
    // The focus stays in the code when the current line moves.
    if (old && document.activeElement === old) focus = true;
    if (old && n !== cur) {
      old.removeAttribute("tabindex");
      old.removeAttribute("role");
      old.removeAttribute("aria-expanded");
    }
    cur = n;
    const p = line(n);
    p.tabIndex = 0;
    const fold = foldOf.get(n);
    if (fold !== undefined) {
      p.setAttribute("role", "button");
      p.setAttribute("aria-expanded", String(!folded[fold]));
    }
    if (focus) {
      p.focus({ preventScroll: true });
      p.scrollIntoView({ block: "nearest" });
    }
    tellWhy();
  }
  // Why a directive's branch is compiled or not, for the keyboard too: the
  // line with the focus shows its title.
  let why = null;
  function tellWhy() {
    const p = cur && line(cur);
    const text = p && document.activeElement === p ? p.title : "";
    if (!text && !why) return;
    if (!why) {
      why = document.createElement("div");
      why.id = "why";
      why.setAttribute("role", "status");
      document.body.append(why);
    }
    why.textContent = text;
    why.hidden = !text;
    placeWhy();
  }
  // A phone lays out a page wider than itself in a wider viewport, where a
  // box fixed at the corner would be off screen: it keeps to what shows.
  function placeWhy() {
    const v = window.visualViewport;
    if (!why || why.hidden || !v) return;
    why.style.maxWidth = Math.max(v.width - 16, 100) + "px";
    why.style.left = v.offsetLeft + Math.max(v.width - why.offsetWidth - 16, 8) + "px";
    why.style.top = v.offsetTop + v.height - why.offsetHeight - 16 + "px";
  }
  if (window.visualViewport) {
    visualViewport.addEventListener("resize", placeWhy);
    visualViewport.addEventListener("scroll", placeWhy);
  }
  code.addEventListener("focusout", () => setTimeout(tellWhy));
  // The next line on show from n, in the direction d.
  function step(n, d, count = 1) {
    for (let k = n + d; k >= 1 && k <= lines && count > 0; k += d)
      if (!gone(k)) {
        n = k;
        count--;
      }
    return n;
  }
  code.addEventListener("keydown", (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey || !cur || e.target !== line(cur)) return;
    const fold = foldOf.get(cur);
    const page = Math.max(1, Math.floor(innerHeight / line(cur).offsetHeight) - 2);
    const moves = { ArrowDown: 1, j: 1, ArrowUp: -1, k: -1, PageDown: page, PageUp: -page };
    if (e.key in moves) current(step(cur, Math.sign(moves[e.key]), Math.abs(moves[e.key])));
    else if (e.key === "Home") current(1);
    else if (e.key === "End") current(step(lines + 1, -1));
    else if ((e.key === "Enter" || e.key === " ") && fold !== undefined) {
      setFold(fold, !folded[fold]);
      current(cur);
    } else if (e.key === "ArrowLeft" && fold !== undefined && !folded[fold]) {
      setFold(fold, true);
      current(cur);
    } else if (e.key === "ArrowRight" && fold !== undefined && folded[fold]) {
      setFold(fold, false);
      current(cur);
    } else if (e.key === "o" || e.key === "ArrowLeft") {
      // To the line that opened the block, one level out each time.
      let b = blockOf(cur);
      while (b >= 0 && bo[b] === cur) b = bp[b];
      if (b >= 0) jump(bo[b]);
      if (b >= 0) current(bo[b]);
    } else if (e.key === "l" || e.key === "L") link(cur, e.shiftKey);
    else return;
    e.preventDefault();
    e.stopPropagation();
  });
  code.addEventListener("focusin", (e) => {
    const n = lineOf(e.target);
    if (n && n !== cur) current(n, false);
    else tellWhy();
  });

  const depthBox = document.getElementById("depth");
  const foldToDepth = (d) => foldWhere((b) => bd[b] >= d);
  document.getElementById("fold-all").addEventListener("click", () => foldWhere(() => true));
  document.getElementById("unfold-all").addEventListener("click", () => foldWhere(() => false));
  document.getElementById("fold-depth").addEventListener("click", () => foldToDepth(Math.max(1, +depthBox.value || 1)));
  document.getElementById("inline").addEventListener("change", (e) => code.classList.toggle("noinline", !e.target.checked));

  // Long lines wrap or scroll, as the reader last chose.
  const wrapBox = document.getElementById("wrap");
  const wrap = (on) => {
    wrapBox.checked = on;
    if (code.classList.contains("wrap") === on) return;
    code.classList.toggle("wrap", on);
    sizeGroups();
    try {
      localStorage.setItem("nestmark.wrap", on ? "1" : "");
    } catch {}
  };
  try {
    wrap(!!localStorage.getItem("nestmark.wrap"));
  } catch {}
  wrapBox.addEventListener("change", () => wrap(wrapBox.checked));

  // The lines a configuration leaves out shown dimmed or not at all.
  const ruledBox = document.getElementById("inactive");
  function hideRuled(on) {
    ruledBox.checked = on;
    if (hidingRuled === on) return;
    hidingRuled = on;
    code.classList.toggle("hidex", on);
    sizeGroups();
    if (cur && gone(cur)) current(step(cur, -1) === cur ? step(cur, 1) : step(cur, -1), false);
    try {
      localStorage.setItem("nestmark.inactive", on ? "1" : "");
    } catch {}
  }
  if (ruledBox) {
    try {
      hideRuled(!!localStorage.getItem("nestmark.inactive"));
    } catch {}
    ruledBox.addEventListener("change", () => hideRuled(ruledBox.checked));
  }

  const KEYS = [
    ["Tab", "into the code, at the current line"],
    ["\u2193 \u2191  j k", "next, previous line"],
    ["PgDn PgUp Home End", "by a screen, to the ends"],
    ["Enter  Space", "fold or unfold the block the line opens"],
    ["\u2190 \u2192", "fold, unfold; \u2190 on an open line: to its block's first line"],
    ["o", "to the line that opened the line's block (again: one level out)"],
    ["l  L", "link to the line; extend the linked range to it"],
    ["0  u  1-9", "fold all, unfold all, fold to that depth"],
    ["w", "wrap long lines or scroll them"],
    ["?  Esc", "show, hide these keys"],
    ["click a number", "link to the line; shift-click: a range"],
  ];
  const keysButton = document.getElementById("keys");
  let help = null;
  function toggleHelp(on = !help || help.hidden) {
    if (!help) {
      help = document.createElement("div");
      help.id = "help";
      help.setAttribute("role", "dialog");
      help.setAttribute("aria-label", "Keys");
      const dl = document.createElement("dl");
      for (const [k, what] of KEYS) {
        const dt = document.createElement("dt");
        const dd = document.createElement("dd");
        dt.textContent = k;
        dd.textContent = what;
        dl.append(dt, dd);
      }
      help.append(dl);
      document.body.append(help);
    }
    help.hidden = !on;
    keysButton.setAttribute("aria-expanded", String(on));
  }
  keysButton.addEventListener("click", () => toggleHelp());
  document.addEventListener("keydown", (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey || e.target.matches("input, textarea")) return;
    if (e.key === "0") foldWhere(() => true);
    else if (e.key === "u") foldWhere(() => false);
    else if (e.key >= "1" && e.key <= "9") {
      depthBox.value = e.key;
      foldToDepth(+e.key);
    } else if (e.key === "w") wrap(!wrapBox.checked);
    else if (e.key === "?") toggleHelp();
    else if (e.key === "Escape" && help) toggleHelp(false);
    else return;
    if (cur && foldOf.has(cur)) line(cur).setAttribute("aria-expanded", String(!folded[foldOf.get(cur)]));
  });

  // A copy holds the source text of what is selected: no markers, slots,
  // findings or fold counts, one line break a line, badges turned back into
  // the characters they stand for (a byte that is no UTF-8 into U+FFFD).
  const CONTROLS = "NUL SOH STX ETX EOT ENQ ACK BEL BS HT LF VT FF CR SO SI DLE DC1 DC2 DC3 DC4 NAK SYN ETB CAN EM SUB ESC FS GS RS US DEL".split(" ");
  function badge(s) {
    if (s.startsWith("\\x")) return "\uFFFD";
    if (s.startsWith("U+")) return String.fromCodePoint(parseInt(s.slice(2), 16));
    const c = CONTROLS.indexOf(s);
    return c < 0 ? "" : String.fromCharCode(c === 32 ? 0x7f : c);
  }
  function sourceText(node) {
    let out = "";
    for (const n of node.childNodes) {
      if (n.nodeType === Node.TEXT_NODE) out += n.data;
      else if (n.localName === "i") out += badge(n.textContent);
      else if (n.localName === "del") out += sourceText(n);
    }
    return out;
  }
  document.addEventListener("copy", (e) => {
    const sel = getSelection();
    if (!sel.rangeCount || sel.isCollapsed) return;
    const range = sel.getRangeAt(0);
    if (!range.intersectsNode(code)) return;
    const part = range.cloneContents();
    // The code's lines alone, which are numbered: not the footer's summary.
    const ps = Array.from(part.querySelectorAll("p")).filter((p) => /^\d+$/.test(p.id));
    const text = ps.length
      ? ps.map((p) => sourceText(p).replace(/\n$/, "")).join("\n")
      : sourceText(part);
    e.clipboardData.setData("text/plain", text);
    e.preventDefault();
  });

  // The findings, at their lines.
  for (const li of document.querySelectorAll("#findings > li")) {
    const p = line(+li.dataset.line);
    if (!p) continue;
    hasFinding[+li.dataset.line] = 1;
    const em = document.createElement("em");
    em.className = "w";
    em.textContent = "\u26A0 " + li.textContent.replace(/^line \d+: /, "");
    p.append(em);
    p.classList.add("W");
  }
  document.getElementById("stats").textContent = document.getElementById("summary").textContent;

  // Heights worked out, not remembered: a group's last height holds only
  // until the next fold.
  if (lines % 256 || hasFinding.includes(1) || code.classList.contains("wrap")) sizeGroups();
  // Tells a test or a user script that the page is ready, and how.
  if (parseHash()) showHash();
  else current(1, false);
  window.nestmark = { foldWhere, setFold, reveal, blockOf, foldOf, folded, data, hideRuled };
  document.documentElement.dataset.ready = "1";
})();
