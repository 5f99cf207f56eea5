// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/finding_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "cli/messages.h"
#include "text/utf8.h"

namespace nestmark::cli {

namespace {

constexpr std::string_view kBold = "\033[01m\033[K";
constexpr std::string_view kGreen = "\033[01;32m\033[K";
constexpr std::string_view kPlain = "\033[m\033[K";

// Lines longer than this are shown as a window around the caret.
constexpr size_t kWindow = 240;

bool IsNameByte(char c) {
  return c == '_' || (c >= '0' && c <= '9') ||
         ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' ||
                        s.back() == '\r' || s.back() == '\f'))
    s.remove_suffix(1);
  return s;
}

// The display width of a code point: 0 for combining marks, 2 for the
// wide East Asian ranges and emoji, 1 otherwise.
int Width(uint32_t cp) {
  if ((cp >= 0x300 && cp <= 0x36F) || (cp >= 0x200B && cp <= 0x200F)) return 0;
  if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
      (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD))
    return 2;
  return 1;
}

// The column of a line's first byte that is no blank, 1 for the first.
int64_t FirstNonBlank(std::string_view line) {
  size_t i = line.find_first_not_of(" \t\f\v");
  return i == std::string_view::npos ? 1 : static_cast<int64_t>(i) + 1;
}

}  // namespace

std::string HeadName(std::string_view line) {
  if (line.empty() || !(IsNameByte(line[0]) || line[0] == '~')) return {};
  const size_t paren = line.find('(');
  if (paren == std::string_view::npos) return {};
  const std::string_view before = line.substr(0, paren);
  // An initializer or a declaration of something else, not a head.
  if (before.find_first_of("=;{}\"'") != std::string_view::npos) return {};
  std::string_view name = TrimEnd(before);
  size_t b = name.size();
  while (b > 0 &&
         (IsNameByte(name[b - 1]) || name[b - 1] == ':' || name[b - 1] == '~'))
    --b;
  name = name.substr(b);
  while (!name.empty() && name.front() == ':') name.remove_prefix(1);
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return {};
  static const std::set<std::string_view> kNotNames = {
      "if",      "for",    "while", "switch", "return",     "sizeof",
      "do",      "else",   "case",  "typeof", "__typeof__", "__attribute__",
      "alignof", "defined"};
  if (kNotNames.count(name)) return {};
  return std::string(name);
}

std::string_view FunctionTracker::Feed(std::string_view line) {
  line = TrimEnd(line);
  if (line.empty()) return function_;
  const char first = line[0];
  if (first == '}') {
    // The line that ends a function is still its own.
    before_ = function_;
    function_.clear();
    pending_.clear();
    return before_;
  }
  if (first == '#') return function_;
  if (first == '{') {
    if (function_.empty() && !pending_.empty()) function_ = pending_;
    pending_.clear();
    return function_;
  }
  if (first == ' ' || first == '\t' || first == '\f' || first == '\v') {
    if (function_.empty() && !pending_.empty()) {
      if (line.find('{') != std::string_view::npos) {
        function_ = pending_;
        pending_.clear();
      } else if (line.back() == ';' &&
                 line.find('(') != std::string_view::npos) {
        pending_.clear();  // a prototype over several lines
      }
    }
    return function_;
  }
  if (!function_.empty()) return function_;
  if (std::string name = HeadName(line); !name.empty()) {
    pending_ = std::move(name);
    const size_t paren = line.find('(');
    if (line.find('{', paren) != std::string_view::npos) {
      function_ = pending_;
      pending_.clear();
    } else if (line.back() == ';') {
      pending_.clear();
    }
  } else if (!pending_.empty() && line.back() != ';' && line.back() != ',') {
    // Only old-style parameter declarations come between a head and its
    // body.
    pending_.clear();
  }
  return function_;
}

DisplayLine Display(std::string_view line, int64_t byte_column) {
  DisplayLine out;
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const auto* e = p + line.size();
  const size_t caret_at =
      byte_column > 0 ? static_cast<size_t>(byte_column - 1) : line.size() + 1;
  int64_t column = 0;  // display columns so far
  for (size_t i = 0; i < line.size();) {
    if (i == caret_at) out.caret = column + 1;
    const unsigned char c = p[i];
    if (c == '\t') {
      const int64_t to = (column / 8 + 1) * 8;
      out.text.append(static_cast<size_t>(to - column), ' ');
      column = to;
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t n = c >= 0x80 ? DecodeUtf8(p + i, e, cp) : 0;
    // C1 controls, the line separators and the bidirectional controls
    // could break or rearrange the line.
    if (n && (cp < 0xA0 || cp == 0x2028 || cp == 0x2029 ||
              (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069)))
      n = 0;
    if (n) {
      out.text.append(line.substr(i, n));
      column += Width(cp);
      i += n;
    } else if (c < 0x20 || c >= 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      out.text.append("<").append(1, kHex[c >> 4]).append(1, kHex[c & 15]);
      out.text.append(">");
      column += 4;
      ++i;
    } else {
      out.text.push_back(static_cast<char>(c));
      ++column;
      ++i;
    }
  }
  if (caret_at == line.size()) out.caret = column + 1;
  return out;
}

QuotedLines ReadQuotedLines(const std::string& path,
                            const std::vector<int64_t>& wanted,
                            const std::function<void()>* wait_for_descriptors) {
  QuotedLines lines;
  if (wanted.empty() || path.empty() || path == "-") return lines;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE) && wait_for_descriptors) {
    (*wait_for_descriptors)();
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  }
  if (fd < 0) return lines;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return lines;
  }
  const std::set<int64_t> want(wanted.begin(), wanted.end());
  const int64_t last = *want.rbegin();
  FunctionTracker tracker;
  std::string line;
  int64_t number = 1;
  auto line_done = [&] {
    if (line.size() && line.back() == '\r') line.pop_back();
    const std::string_view function = tracker.Feed(line);
    if (want.count(number)) {
      QuotedLine& q = lines[number];
      q.function = function;
      q.text = line;
    }
    line.clear();
    ++number;
  };
  char buffer[1 << 16];
  // Long lines are kept whole only up to a limit: what is shown of them is
  // a window near the columns of the findings.
  constexpr size_t kKept = 1 << 20;
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (const char* b = buffer; b < buffer + got;) {
      const char* nl = static_cast<const char*>(
          memchr(b, '\n', static_cast<size_t>(buffer + got - b)));
      const char* end = nl ? nl : buffer + got;
      if (line.size() < kKept)
        line.append(
            b, std::min(static_cast<size_t>(end - b), kKept - line.size()));
      b = end;
      if (!nl) break;
      ++b;
      line_done();
      if (number > last) {
        close(fd);
        return lines;
      }
    }
  }
  if (!line.empty()) line_done();
  close(fd);
  return lines;
}

std::string_view RelatedNote(FindingKind kind) {
  switch (kind) {
    case FindingKind::kBranchDepth: return "in this conditional";
    case FindingKind::kUnclosedBlock: return "the '}' that closed it";
    default: return "related to this line";
  }
}

void SortFindings(std::vector<Finding>& findings) {
  std::stable_sort(
      findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
      });
}

namespace {

// The quoted line and a caret under `column` (0: its first non-blank byte),
// as GCC shows them: "   12 | text" and "      |   ^".
void AppendQuote(std::string& out, int64_t number, std::string_view text,
                 int64_t column, bool color) {
  std::string_view shown = text;
  int64_t col = column > 0 ? column : FirstNonBlank(text);
  if (shown.size() > kWindow) {
    const size_t at = static_cast<size_t>(col - 1);
    size_t from = at > kWindow / 2 ? at - kWindow / 2 : 0;
    if (from > shown.size()) from = shown.size();
    // Not into the middle of a UTF-8 sequence.
    while (from > 0 && (static_cast<unsigned char>(shown[from]) & 0xC0) == 0x80)
      --from;
    size_t to = std::min(shown.size(), from + kWindow);
    while (to < shown.size() &&
           (static_cast<unsigned char>(shown[to]) & 0xC0) == 0x80)
      ++to;
    shown = shown.substr(from, to - from);
    col -= static_cast<int64_t>(from);
  }
  const DisplayLine d = Display(shown, col);
  std::string num = std::to_string(number);
  if (num.size() < 4) num.insert(0, 4 - num.size(), ' ');
  out.append(" ").append(num).append(" | ").append(d.text).append("\n");
  out.append(" ").append(num.size(), ' ').append(" | ");
  if (d.caret > 0) {
    out.append(static_cast<size_t>(d.caret - 1), ' ');
    if (color) out.append(kGreen);
    out.append("^");
    if (color) out.append(kPlain);
  }
  out.append("\n");
}

}  // namespace

std::string FormatReport(std::string_view path,
                         const std::vector<Finding>& findings,
                         const QuotedLines& lines, const ReportStyle& style) {
  std::string out;
  bool first = true;
  std::string function;  // of the finding before
  for (const Finding& f : findings) {
    const auto line = lines.find(f.line);
    if (style.functions && line != lines.end() &&
        (first ? !line->second.function.empty()
               : line->second.function != function)) {
      function = line->second.function;
      if (style.color)
        out.append(kBold).append(path).append(":").append(kPlain);
      else
        out.append(path).append(":");
      if (function.empty()) {
        out.append(" At top level:\n");
      } else {
        out.append(" In function '");
        if (style.color) out.append(kBold);
        out.append(function);
        if (style.color) out.append(kPlain);
        out.append("':\n");
      }
    }
    first = false;
    out += DiagnosticLine(path, f.line, LevelName(Info(f.kind).level), f.text,
                          f.column, Id(f.kind), style.color);
    if (style.caret && line != lines.end() && f.column > 0)
      AppendQuote(out, f.line, line->second.text, f.column, style.color);
    if (f.related_line > 0 && f.related_line != f.line) {
      const auto related = lines.find(f.related_line);
      const int64_t column =
          related != lines.end() ? FirstNonBlank(related->second.text) : 0;
      out += DiagnosticLine(path, f.related_line, "note", RelatedNote(f.kind),
                            column, {}, style.color);
      if (style.caret && related != lines.end())
        AppendQuote(out, f.related_line, related->second.text, column,
                    style.color);
    }
  }
  return out;
}

}  // namespace nestmark::cli
