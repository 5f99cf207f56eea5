// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "lsp/features.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/finding_kinds.h"

namespace nestmark::lsp {

namespace {

Range RangeOf(const View& v, size_t begin, size_t end) {
  return {v.doc.At(begin, v.enc), v.doc.At(end, v.enc)};
}

size_t Line(const View& v, size_t offset) { return v.doc.LineOf(offset); }

// Where the core's line `line` (1 for the first) ends, before its LF.
size_t CoreLineEnd(const Analysis& a, int64_t line, size_t size) {
  const auto l = static_cast<size_t>(line);
  if (l >= a.core_starts.size()) return size;
  return a.core_starts[l] - 1;
}

size_t CoreLineStart(const Analysis& a, int64_t line) {
  return a.CoreOffset(line, 1);
}

// The text of the document's line at `offset`, blanks trimmed, cut short.
std::string LineText(const View& v, size_t offset, size_t cap = 120) {
  const size_t line = Line(v, offset);
  std::string_view t(v.doc.text());
  size_t b = v.doc.LineStart(line), e = v.doc.LineEnd(line);
  while (b < e && (t[b] == ' ' || t[b] == '\t')) ++b;
  while (e > b && (t[e - 1] == ' ' || t[e - 1] == '\t')) --e;
  std::string s(t.substr(b, std::min(e - b, cap)));
  std::replace(s.begin(), s.end(), '\0', ' ');
  if (e - b > cap) s += "…";
  return s;
}

// The core's last line that a block's fold hides; a head that shares its
// body with a head in another branch folds to where that body ends.
int64_t BlockFoldEnd(const Analysis& a, size_t i) {
  const StructureBlock& b = a.rec.blocks[i];
  int64_t end = b.FoldEnd();
  if (b.closed_line == 0 && a.partner[i] >= 0) {
    const StructureBlock& p = a.rec.blocks[static_cast<size_t>(a.partner[i])];
    if (p.closed_line > b.open_line) end = std::max(end, p.FoldEnd());
  }
  return end;
}

// A block's extent in bytes: from its '{' to past its '}' (or its last
// line's end).
std::pair<size_t, size_t> BlockExtent(const View& v, size_t i) {
  const StructureBlock& b = v.a.rec.blocks[i];
  const size_t begin = v.a.CoreOffset(b.open_line, b.open_column);
  if (b.closed_line)
    return {begin, v.a.CoreOffset(b.closed_line, b.closed_column) + 1};
  const StructureBlock* p =
      v.a.partner[i] >= 0 ? &v.a.rec.blocks[static_cast<size_t>(v.a.partner[i])]
                          : nullptr;
  if (p && p->closed_line > b.open_line)
    return {begin, v.a.CoreOffset(p->closed_line, p->closed_column) + 1};
  return {begin, CoreLineEnd(v.a, b.last_line, v.doc.text().size())};
}

// A conditional's branch k in bytes, its directive line included; k = -1:
// the whole conditional.
std::pair<size_t, size_t> BranchExtent(const View& v,
                                       const StructureConditional& c, int k) {
  const size_t size = v.doc.text().size();
  const auto& l = c.lines;
  const int64_t last = static_cast<int64_t>(v.a.core_starts.size());
  if (k < 0) {
    return {CoreLineStart(v.a, l.front()),
            CoreLineEnd(v.a, c.merged ? l.back() : last, size)};
  }
  const auto n = static_cast<size_t>(k);
  const int64_t end = n + 1 < l.size() ? l[n + 1] - 1 : last;
  return {CoreLineStart(v.a, l[n]),
          CoreLineEnd(v.a, std::max(end, l[n]), size)};
}

// Whether a head opened in a branch reaches past that branch's end, so
// that the body after it is shared with the heads of the other branches.
bool OpensSharedBody(const Analysis& a, const StructureBlock& b) {
  if (b.conditional < 0) return false;
  const auto& lines =
      a.rec.conditionals[static_cast<size_t>(b.conditional)].lines;
  const auto next = static_cast<size_t>(b.branch) + 1;
  if (next >= lines.size()) return b.closed_line == 0;
  return b.closed_line == 0 || b.closed_line > lines[next];
}

// Symbols' values are C: none of their bytes may read as markdown.
std::string MarkdownText(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (std::string_view("\\`*_[]<>#|~&").find(c) != std::string_view::npos)
      out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string FoldingRanges(const View& v, const FoldingOptions& o) {
  struct Fold {
    size_t start, end;
    int64_t start_char;
    bool comment;
    std::string text;
  };
  std::vector<Fold> folds;
  const Analysis& a = v.a;
  const size_t size = v.doc.text().size();
  for (size_t i = 0; i < a.rec.blocks.size(); ++i) {
    const StructureBlock& b = a.rec.blocks[i];
    const size_t brace = a.CoreOffset(b.open_line, b.open_column);
    const size_t start = Line(v, brace);
    const size_t end = Line(v, CoreLineEnd(a, BlockFoldEnd(a, i), size));
    if (end <= start) continue;
    folds.push_back({start, end, v.doc.At(brace + 1, v.enc).character, false,
                     o.collapsed_text ? "{…}" : ""});
  }
  const int64_t last = static_cast<int64_t>(a.core_starts.size());
  for (const StructureConditional& c : a.rec.conditionals) {
    for (size_t k = 0; k < c.lines.size(); ++k) {
      if (k + 1 == c.lines.size() && c.merged) break;  // the #endif
      const size_t at = CoreLineStart(a, c.lines[k]);
      const int64_t stop = k + 1 < c.lines.size() ? c.lines[k + 1] - 1 : last;
      const size_t start = Line(v, at);
      const size_t end = Line(v, CoreLineEnd(a, stop, size));
      if (end <= start) continue;
      folds.push_back({start, end, -1, false,
                       o.collapsed_text ? LineText(v, at, 60) + " …" : ""});
    }
  }
  for (const StructureComment& c : a.rec.comments) {
    const size_t begin = static_cast<size_t>(c.begin);
    const size_t start = Line(v, begin);
    const size_t end = Line(v, static_cast<size_t>(c.end));
    if (end <= start) continue;
    folds.push_back({start, end, v.doc.At(begin, v.enc).character, true,
                     o.collapsed_text ? "/*…*/" : ""});
  }
  std::stable_sort(folds.begin(), folds.end(),
                   [](const Fold& x, const Fold& y) {
                     return std::tie(x.start, y.end) < std::tie(y.start, x.end);
                   });
  // Written straight out: a large file has hundreds of thousands.
  std::string out = "[";
  size_t count = 0;
  size_t prev_start = SIZE_MAX, prev_end = SIZE_MAX;
  for (const Fold& f : folds) {
    if (o.limit >= 0 && count >= static_cast<size_t>(o.limit)) break;
    if (o.line_only && f.start == prev_start && f.end == prev_end) continue;
    prev_start = f.start;
    prev_end = f.end;
    if (count++) out += ',';
    out += "{\"startLine\":";
    out += std::to_string(f.start);
    out += ",\"endLine\":";
    out += std::to_string(f.end);
    out += f.comment ? ",\"kind\":\"comment\"" : ",\"kind\":\"region\"";
    if (!o.line_only && f.start_char >= 0) {
      out += ",\"startCharacter\":";
      out += std::to_string(f.start_char);
    }
    if (!f.text.empty()) {
      out += ",\"collapsedText\":";
      out += json(f.text).dump(-1, ' ', false, json::error_handler_t::replace);
    }
    out += '}';
  }
  out += ']';
  return out;
}

std::vector<Diagnostic> Diagnostics(const View& v) {
  std::vector<Diagnostic> out;
  const std::string& t = v.doc.text();
  for (const Finding& f : v.a.findings) {
    Diagnostic d{{}, f.kind, f.text, std::nullopt, {}};
    if (f.column > 0) {
      const size_t at = std::min(v.a.CoreOffset(f.line, f.column), t.size());
      int units;
      const size_t len =
          at < t.size() ? CharBytes(t.data() + at, t.data() + t.size(), &units)
                        : 0;
      d.range = RangeOf(v, at, at + len);
    } else {
      const size_t at = CoreLineStart(v.a, f.line);
      d.range = RangeOf(v, at, v.doc.LineEnd(Line(v, at)));
    }
    if (f.related_line > 0) {
      const size_t at = CoreLineStart(v.a, f.related_line);
      d.related = RangeOf(v, at, v.doc.LineEnd(Line(v, at)));
      d.related_message =
          f.kind == FindingKind::kBranchDepth
              ? "the conditional's first branch: " + LineText(v, at)
              : LineText(v, at);
    } else if (f.kind == FindingKind::kUnclosedBlock) {
      // What is still open at the end: the innermost block's opener
      // around it.
      const size_t at = v.a.CoreOffset(f.line, std::max<int64_t>(f.column, 1));
      if (const int32_t b = v.a.BlockAt(at); b >= 0) {
        const size_t begin = BlockExtent(v, static_cast<size_t>(b)).first;
        d.related = RangeOf(v, begin, begin + 1);
        d.related_message = "the block's opener: " + LineText(v, begin);
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<std::vector<Range>> SelectionRanges(
    const View& v, const std::vector<Position>& positions) {
  std::vector<std::vector<Range>> out;
  const size_t size = v.doc.text().size();
  for (const Position& p : positions) {
    const size_t at = v.doc.Offset(p, v.enc);
    // The innermost levels only, however deep: the answer nests as deep.
    constexpr size_t kLevels = 128;
    std::vector<std::pair<size_t, size_t>> spans;
    for (int32_t b = v.a.BlockAt(at); b >= 0 && spans.size() < kLevels;
         b = v.a.rec.blocks[static_cast<size_t>(b)].parent)
      spans.push_back(BlockExtent(v, static_cast<size_t>(b)));
    for (const StructureConditional& c : v.a.rec.conditionals) {
      const auto whole = BranchExtent(v, c, -1);
      if (at < whole.first || at > whole.second) continue;
      spans.push_back(whole);
      for (size_t k = 0; k < c.lines.size(); ++k) {
        const auto br = BranchExtent(v, c, static_cast<int>(k));
        if (at >= br.first && at <= br.second) spans.push_back(br);
      }
    }
    spans.push_back({0, size});
    std::sort(spans.begin(), spans.end(), [](auto x, auto y) {
      return x.second - x.first < y.second - y.first;
    });
    // Each range must hold the one before it.
    std::vector<std::pair<size_t, size_t>> chain;
    for (const auto& s : spans) {
      if (s.first > at || s.second < at) continue;
      if (!chain.empty() &&
          (s.first > chain.back().first || s.second < chain.back().second ||
           s == chain.back()))
        continue;
      chain.push_back(s);
      if (chain.size() == 2 * kLevels) break;
    }
    if (chain.back() != std::pair<size_t, size_t>{0, size})
      chain.push_back({0, size});
    std::vector<Range>& ranges = out.emplace_back();
    ranges.reserve(chain.size());
    for (const auto& [b, e] : chain) ranges.push_back(RangeOf(v, b, e));
  }
  return out;
}

std::optional<HoverText> Hover(const View& v, Position p, bool markdown) {
  const Analysis& a = v.a;
  const std::string& t = v.doc.text();
  const size_t at = v.doc.Offset(p, v.enc);
  const auto it =
      std::upper_bound(a.core_starts.begin(), a.core_starts.end(), at);
  const size_t line =
      static_cast<size_t>(it - a.core_starts.begin());  // 1-based
  if (line == 0 || line > a.line_pieces.size()) return std::nullopt;
  const size_t first = a.line_pieces[line - 1];
  const size_t stop =
      line < a.line_pieces.size() ? a.line_pieces[line] : a.piece_begins.size();
  const size_t line_end = CoreLineEnd(a, static_cast<int64_t>(line), t.size());
  // Bounded however long or deep the line: an answer per keystroke.
  constexpr size_t kPieces = 16, kBlocks = 24;
  // Plain text is the same lines without the fences and code marks.
  const std::string fence = markdown ? "```" : "";
  const std::string tick = markdown ? "`" : "";
  std::string md;
  // A directive's branch under a configuration: its answer and why first.
  if (const Analysis::Branch* b = a.BranchOn(static_cast<int64_t>(line)))
    md += (markdown ? MarkdownText(b->why) : b->why) + "\n\n";
  md += markdown ? "```text\n" : "";
  for (size_t k = first; k < stop && k < first + kPieces; ++k) {
    const size_t b = a.piece_begins[k];
    size_t e = k + 1 < stop ? a.piece_begins[k + 1] : line_end;
    if (e > b && t[e - 1] == '\r' && k + 1 == stop) --e;
    std::string piece = t.substr(b, std::min<size_t>(e - b, 200));
    std::replace(piece.begin(), piece.end(), '\0', ' ');
    std::replace(piece.begin(), piece.end(), '\r', ' ');
    md += a.Marker(k, v.marker_char) + piece + "\n";
  }
  if (stop - first > kPieces)
    md += "… " + std::to_string(stop - first - kPieces) + " more pieces\n";
  md += fence.empty() ? "" : fence + "\n";
  const int32_t inner = a.BlockAt(at);
  if (inner >= 0) {
    md += "\nBlocks:\n";
    size_t shown = 0;
    for (int32_t b = inner; b >= 0;
         b = a.rec.blocks[static_cast<size_t>(b)].parent) {
      if (shown++ == kBlocks) {
        md += "- … and the blocks around them\n";
        break;
      }
      const StructureBlock& blk = a.rec.blocks[static_cast<size_t>(b)];
      const size_t open = a.CoreOffset(blk.open_line, blk.open_column);
      md += "- block " + std::to_string(blk.number) +
            ", line " + std::to_string(Line(v, open) + 1) + ": " + tick +
            LineText(v, open) + tick + "\n";
    }
  }
  std::string branches;
  for (const StructureConditional& c : a.rec.conditionals) {
    const auto whole = BranchExtent(v, c, -1);
    if (at < whole.first || at > whole.second) continue;
    for (size_t k = 0; k < c.lines.size(); ++k) {
      if (k + 1 == c.lines.size() && c.merged) break;
      const auto br = BranchExtent(v, c, static_cast<int>(k));
      if (at < br.first || at > br.second) continue;
      const size_t head = CoreLineStart(a, c.lines.front());
      const size_t here = CoreLineStart(a, c.lines[k]);
      branches += "- " + tick + LineText(v, head) + tick + ", line " +
                  std::to_string(Line(v, head) + 1);
      if (k > 0)
        branches += "; branch " + std::to_string(k + 1) + ", " + tick +
                    LineText(v, here) + tick + ", line " +
                    std::to_string(Line(v, here) + 1);
      branches += "\n";
    }
  }
  if (!branches.empty()) md += "\nBranches:\n" + branches;
  return HoverText{markdown, std::move(md)};
}

std::vector<std::pair<size_t, size_t>> InactiveLines(const View& v) {
  std::vector<std::pair<size_t, size_t>> out;
  const Analysis& a = v.a;
  const size_t size = v.doc.text().size();
  const auto lines = static_cast<int64_t>(a.core_starts.size());
  for (const auto& [first, last] : a.inactive_lines) {
    if (first < 1 || first > lines) continue;
    // A core line may hold lone CRs, which end the document's lines.
    const size_t b = Line(v, CoreLineStart(a, first));
    const size_t e = Line(v, CoreLineEnd(a, std::min(last, lines), size));
    if (!out.empty() && out.back().second + 1 >= b)
      out.back().second = std::max(out.back().second, e);
    else
      out.push_back({b, e});
  }
  return out;
}

std::vector<uint32_t> InactiveTokens(const View& v, size_t first, size_t last) {
  std::vector<uint32_t> data;
  size_t prev = 0;
  for (const auto& [b, e] : InactiveLines(v)) {
    for (size_t l = std::max(b, first); l <= e && l <= last; ++l) {
      const int64_t length = v.doc.At(v.doc.LineEnd(l), v.enc).character;
      if (length <= 0) continue;
      data.insert(data.end(), {static_cast<uint32_t>(l - prev), 0,
                               static_cast<uint32_t>(length), 0, 1});
      prev = l;
    }
  }
  return data;
}

std::vector<Range> InactiveRegions(const View& v) {
  std::vector<Range> out;
  for (const auto& [b, e] : InactiveLines(v))
    out.push_back(
        {{static_cast<int64_t>(b), 0}, v.doc.At(v.doc.LineEnd(e), v.enc)});
  return out;
}

std::vector<Range> Highlights(const View& v, Position p) {
  const Analysis& a = v.a;
  const std::string& t = v.doc.text();
  const size_t at = v.doc.Offset(p, v.enc);
  std::vector<Range> out;
  auto mark = [&](size_t b, size_t e) { out.push_back(RangeOf(v, b, e)); };
  // The brace under the cursor or just before it.
  for (size_t o : {at, at - 1}) {
    if (o >= t.size() || (t[o] != '{' && t[o] != '}')) continue;
    int32_t found = -1;
    for (size_t i = 0; i < a.rec.blocks.size() && found < 0; ++i) {
      const StructureBlock& b = a.rec.blocks[i];
      if (a.CoreOffset(b.open_line, b.open_column) == o ||
          (b.closed_line && a.CoreOffset(b.closed_line, b.closed_column) == o))
        found = static_cast<int32_t>(i);
    }
    if (found < 0) continue;
    const StructureBlock& f = a.rec.blocks[static_cast<size_t>(found)];
    const int64_t number = f.number;
    // Its partners: the heads in the other branches that open the body it
    // opens; a block closed inside its own branch has none.
    const bool shared = OpensSharedBody(a, f);
    std::vector<size_t> seen;
    for (size_t i = 0; i < a.rec.blocks.size(); ++i) {
      const StructureBlock& b = a.rec.blocks[i];
      const bool same = i == static_cast<size_t>(found) ||
                        (shared && b.conditional == f.conditional &&
                         b.branch != f.branch && b.parent == f.parent &&
                         b.number == number && OpensSharedBody(a, b));
      if (!same) continue;
      mark(a.CoreOffset(b.open_line, b.open_column),
           a.CoreOffset(b.open_line, b.open_column) + 1);
      if (b.closed_line) {
        const size_t c = a.CoreOffset(b.closed_line, b.closed_column);
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) {
          seen.push_back(c);
          mark(c, c + 1);
        }
      }
    }
    return out;
  }
  // A directive line: every directive of its conditional.
  const auto it =
      std::upper_bound(a.core_starts.begin(), a.core_starts.end(), at);
  const auto line = static_cast<int64_t>(it - a.core_starts.begin());
  for (const StructureConditional& c : a.rec.conditionals) {
    if (std::find(c.lines.begin(), c.lines.end(), line) == c.lines.end())
      continue;
    for (int64_t l : c.lines) {
      const size_t b = CoreLineStart(a, l);
      mark(b, v.doc.LineEnd(Line(v, b)));
    }
    break;
  }
  return out;
}

std::vector<InlayHint> InlayHints(const View& v, int64_t first_line,
                                  int64_t last_line) {
  const Analysis& a = v.a;
  std::vector<InlayHint> out;
  const size_t lines = v.doc.LineCount();
  const size_t from = static_cast<size_t>(std::max<int64_t>(first_line, 0));
  const size_t to =
      std::min(static_cast<size_t>(std::max<int64_t>(last_line, 0)),
               lines ? lines - 1 : 0);
  // The core's lines that begin within the range, each at its first piece.
  const size_t begin = v.doc.LineStart(std::min(from, lines - 1));
  const size_t end = v.doc.LineEnd(to);
  auto it = std::lower_bound(a.core_starts.begin(), a.core_starts.end(), begin);
  for (; it != a.core_starts.end() && *it <= end; ++it) {
    const size_t line = static_cast<size_t>(it - a.core_starts.begin());
    if (line >= a.line_pieces.size()) break;
    const size_t piece = a.line_pieces[line];
    if (piece >= a.piece_begins.size()) break;
    const std::string m = a.Marker(piece, v.marker_char);
    if (m.empty()) continue;
    out.push_back({v.doc.At(*it, v.enc), m});
  }
  return out;
}

}  // namespace nestmark::lsp
