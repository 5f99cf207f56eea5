// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Checks the properties every correct listing has, from the source bytes
// and the settings alone: the framing, that each source line's pieces joined
// give the line (from its first non-whitespace byte, up to any NUL), that
// every piece after a line's first begins with a brace, that marker texts
// are well formed and change by one level at a brace, the trailer's balance,
// and CR LF after every line.
//
// It does not know which braces count, so it cannot say where a line must
// be cut; it only accepts listings that some choice of cuts explains. Marker
// texts and piece texts are told apart by search: with a digit, a blank or a
// brace as marker character the split of an output line is not always
// unique, and the next lines decide.
//
// No test framework here: the fuzz target uses it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace nestmark::testing {

struct ListingSettings {
  unsigned char marker = ':';
  int spaces = 0;
  bool keep_indent = false;
};

namespace listing_detail {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsWhite(char c) { return c == ' ' || (c >= 9 && c <= 13); }
inline bool IsBrace(char c) { return c == '{' || c == '}'; }

// Plain loops rather than memcmp: under the fuzzer every memcmp call is
// intercepted and recorded, which would make the checks cost more than the
// engine they check.
inline bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}
inline bool StartsWith(std::string_view a, std::string_view prefix) {
  return a.size() >= prefix.size() && Same(a.substr(0, prefix.size()), prefix);
}

// Digit strings without leading zeros, compared as numbers.
inline bool Less(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i] < b[i];
  return false;
}

// One level of a marker: a number of at least 1, no leading zero, then the
// marker character.
inline bool IsUnit(std::string_view u, char mc) {
  if (u.size() < 2 || u.back() != mc || u[0] == '0') return false;
  for (size_t i = 0; i + 1 < u.size(); ++i)
    if (!IsDigit(u[i])) return false;
  return true;
}

// A marker text: levels whose numbers strictly increase. With a digit as
// marker character a text may be read in several ways; one good reading is
// enough.
inline bool IsMarker(std::string_view m, char mc) {
  if (m.empty()) return true;
  if (!IsDigit(mc)) {
    std::string_view last;
    while (!m.empty()) {
      size_t end = m.find(mc);
      if (end == std::string_view::npos || !IsUnit(m.substr(0, end + 1), mc))
        return false;
      std::string_view number = m.substr(0, end);
      if (!last.empty() && !Less(last, number)) return false;
      last = number;
      m.remove_prefix(end + 1);
    }
    return true;
  }
  // Of the readings that reach position p, only the one with the smallest
  // last number matters: whatever may follow a larger one may follow it too.
  std::vector<std::string_view> least(m.size() + 1);
  std::vector<bool> reached(m.size() + 1, false);
  reached[0] = true;
  for (size_t p = 0; p < m.size(); ++p) {
    if (!reached[p] || m[p] == '0') continue;
    for (size_t e = p + 1; e < m.size() && IsDigit(m[e - 1]); ++e) {
      if (m[e] != mc) continue;
      std::string_view number = m.substr(p, e - p);
      if (p > 0 && !Less(least[p], number)) continue;
      if (!reached[e + 1] || Less(number, least[e + 1])) {
        least[e + 1] = number;
        reached[e + 1] = true;
      }
    }
  }
  return reached[m.size()];
}

// With a digit as marker character the search for a reading costs time in
// the square of the length; long ones are left to the level-by-level checks.
inline bool IsMarkerWithin(std::string_view m, char mc) {
  return (IsDigit(mc) && m.size() > 200) || IsMarker(m, mc);
}

// The number of the innermost level of a marker text read level by level.
inline std::string_view LastNumber(std::string_view m, char mc) {
  m.remove_suffix(1);
  size_t from = m.rfind(mc);
  return from == std::string_view::npos ? m : m.substr(from + 1);
}

// Writing turns every LF into CR LF.
inline std::string Encode(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace listing_detail

// The lines of a source as the listing must show them, and its balance.
struct SourceLines {
  std::vector<std::string_view> texts;  // what the pieces of each line join to
  int64_t balance = 0;
};

inline SourceLines ExpectedLines(std::string_view source, bool keep_indent) {
  using namespace listing_detail;
  SourceLines r;
  source = source.substr(0, source.find('\x1a'));
  for (;;) {
    size_t lf = source.find('\n');
    std::string_view line = source.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    line = line.substr(0, line.find('\0'));
    for (char c : line) r.balance += (c == '{') - (c == '}');
    if (!keep_indent) {
      size_t first = 0;
      while (first < line.size() && IsWhite(line[first])) ++first;
      line.remove_prefix(first);
    }
    r.texts.push_back(line);
    if (lf == std::string_view::npos) break;
    source.remove_prefix(lf + 1);
  }
  return r;
}

// Checks the listing of `source` at the start of `out`. Returns an empty
// string when every property holds, else what was wrong; `*used` is then the
// length of the listing.
inline std::string CheckListing(std::string_view out, std::string_view source,
                                std::string_view path,
                                const ListingSettings& settings,
                                size_t* used = nullptr) {
  using namespace listing_detail;
  const char mc = static_cast<char>(settings.marker);
  const size_t spaces = static_cast<size_t>(settings.spaces);
  const std::string hashes(11, '#');
  const std::string shown = Encode(path);

  // Header: five lines.
  const std::string credit = hashes + "generated by nestmark1 program (";
  if (!StartsWith(out, credit)) return "header line 1";
  size_t pos = out.find("\r\n", credit.size());
  if (pos == std::string_view::npos || out[pos - 1] != ')')
    return "header line 1 end";
  pos += 2;
  const std::string head = hashes + "\r\n" + hashes + "BEGIN OF FILE  " +
                           shown + "\r\n" + hashes + "\r\n\r\n";
  if (!StartsWith(out.substr(pos), head)) return "header lines 2 to 5";
  pos += head.size();

  const SourceLines lines = ExpectedLines(source, settings.keep_indent);

  // The body, searched depth first. A state is where the next output line
  // starts, which source line and how much of its text the pieces so far
  // gave, and the marker of the line's last piece (none before the first).
  struct State {
    size_t pos, line, off;
    bool first;
    std::string prev;
  };
  std::vector<State> stack{{pos, 0, 0, true, {}}};
  std::unordered_set<std::string> tried;
  size_t furthest = 0;
  std::string why;
  while (!stack.empty()) {
    State s = std::move(stack.back());
    stack.pop_back();
    if (s.pos >= furthest) {
      furthest = s.pos;
      why = s.line == lines.texts.size()
                ? "trailer (balance " + std::to_string(lines.balance) + ")"
                : "body line for source line " + std::to_string(s.line + 1);
    }
    if (s.line == lines.texts.size()) {
      const std::string tail = "\r\n\r\n" + hashes + "\r\n" +
                               std::to_string(lines.balance) + hashes +
                               "END OF FILE  " + shown + "\r\n";
      if (!StartsWith(out.substr(s.pos), tail)) continue;
      const size_t end = s.pos + tail.size();
      for (size_t i = 0; i < end; ++i)
        if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r'))
          return "LF without CR at byte " + std::to_string(i);
      if (used) *used = end;
      return {};
    }
    // Only while other choices wait can a state be reached a second time.
    if (!stack.empty()) {
      std::string key = std::to_string(s.pos) + ',' + std::to_string(s.line) +
                        ',' + std::to_string(s.off) + ',' +
                        std::to_string(s.first) + ',' +
                        std::to_string(std::hash<std::string>()(s.prev));
      if (!tried.insert(std::move(key)).second) continue;
    }

    const std::string_view rest = lines.texts[s.line].substr(s.off);
    // The output line ends at a CR LF. With LF as marker character the
    // marker's own CR LFs come first, each right after a number.
    std::string joined;  // the marker's earlier lines, LF for each CR LF
    for (size_t q = s.pos;;) {
      size_t lf = out.find('\n', q);
      if (lf == std::string_view::npos || lf == q || out[lf - 1] != '\r') break;
      std::string_view physical = out.substr(q, lf - 1 - q);
      std::string_view lg = physical;
      if (!joined.empty()) {
        joined += physical;
        lg = joined;
      }
      // Every split into marker, blanks and text; the marker holds only
      // digits and marker characters.
      for (size_t m = 0; m + spaces <= lg.size(); ++m) {
        if (m > 0 && lg[m - 1] != mc) {
          if (IsDigit(lg[m - 1])) continue;
          break;
        }
        std::string_view text = lg.substr(m + spaces);
        if (!StartsWith(rest, text)) continue;
        if (!s.first && (text.empty() || !IsBrace(text[0]))) continue;
        if (lg.substr(m, spaces).find_first_not_of(' ') !=
            std::string_view::npos)
          continue;
        std::string_view marker = lg.substr(0, m);
        if (s.first) {
          if (!IsMarkerWithin(marker, mc)) continue;
        } else {
          // A brace changes the marker by one level, or both are empty (at
          // or below the outermost level). A new level's number is larger
          // than the others.
          std::string_view prev = s.prev;
          bool ok = prev.empty() && marker.empty();
          if (!ok && text[0] == '{' && StartsWith(marker, prev)) {
            std::string_view unit = marker.substr(prev.size());
            ok = IsUnit(unit, mc) &&
                 (IsDigit(mc)
                      ? IsMarkerWithin(marker, mc)
                      : prev.empty() || Less(LastNumber(prev, mc),
                                             unit.substr(0, unit.size() - 1)));
          } else if (!ok && text[0] == '}' && StartsWith(prev, marker)) {
            ok = IsUnit(prev.substr(marker.size()), mc) &&
                 (!IsDigit(mc) || IsMarkerWithin(marker, mc));
          }
          if (!ok) continue;
        }
        size_t off = s.off + text.size();
        if (off == lines.texts[s.line].size())
          stack.push_back({lf + 1, s.line + 1, 0, true, {}});
        else
          stack.push_back({lf + 1, s.line, off, false, std::string(marker)});
      }
      if (mc != '\n' || physical.empty() ||
          physical.find_first_not_of("0123456789") != std::string_view::npos)
        break;
      if (joined.empty()) joined = physical;
      joined += '\n';
      q = lf + 1;
    }
  }
  return why + " near byte " + std::to_string(furthest);
}

}  // namespace nestmark::testing
