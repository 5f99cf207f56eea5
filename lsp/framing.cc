// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "lsp/framing.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace nestmark::lsp {

namespace {

constexpr size_t kReadChunk = 64 * 1024;

// Content-Length's value, or -1 when the section has none that is valid.
// Header names are case-insensitive.
long long ContentLength(std::string_view header) {
  long long length = -1;
  while (!header.empty()) {
    size_t eol = header.find('\n');
    std::string_view line = header.substr(0, eol);
    header.remove_prefix(eol == std::string_view::npos ? header.size()
                                                       : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Looked for anywhere in the line: after a body that was announced too
    // short, its rest runs into the next header.
    constexpr std::string_view kName = "content-length:";
    size_t at = std::string_view::npos;
    for (size_t i = 0; i + kName.size() <= line.size(); ++i) {
      size_t k = 0;
      while (k < kName.size() &&
             std::tolower(static_cast<unsigned char>(line[i + k])) == kName[k])
        ++k;
      if (k == kName.size()) {
        at = i;
        break;
      }
    }
    if (at == std::string_view::npos) continue;
    line.remove_prefix(at);
    line.remove_prefix(kName.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
      line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    if (line.empty() || line.size() > 18) return -1;
    long long n = 0;
    for (char c : line) {
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
    }
    length = n;
  }
  return length;
}

// The end of the header section in `s` (past its blank line), or npos.
size_t HeaderEnd(std::string_view s) {
  for (size_t p = 0; (p = s.find('\n', p)) != std::string_view::npos; ++p) {
    if (p + 1 < s.size() && s[p + 1] == '\n') return p + 2;
    if (p + 2 < s.size() && s[p + 1] == '\r' && s[p + 2] == '\n') return p + 3;
  }
  return std::string_view::npos;
}

}  // namespace

bool MessageReader::Fill() {
  if (at_ > 0 && at_ >= buf_.size() / 2) {
    buf_.erase(0, at_);
    at_ = 0;
  }
  const size_t old = buf_.size();
  buf_.resize(old + kReadChunk);
  const ssize_t n = read_(buf_.data() + old, kReadChunk);
  buf_.resize(old + static_cast<size_t>(n > 0 ? n : 0));
  return n > 0;
}

bool MessageReader::HasBuffered() const {
  return HeaderEnd(std::string_view(buf_).substr(at_)) !=
         std::string_view::npos;
}

MessageReader::Status MessageReader::Next(std::string& body,
                                          std::string& error) {
  size_t end;
  // Blank lines between messages are no header.
  for (;;) {
    while (at_ < buf_.size() && (buf_[at_] == '\r' || buf_[at_] == '\n')) ++at_;
    end = HeaderEnd(std::string_view(buf_).substr(at_));
    if (end != std::string_view::npos) break;
    if (buf_.size() - at_ > kMaxHeaderBytes) {
      buf_.clear();
      at_ = 0;
      error = "a header section above " + std::to_string(kMaxHeaderBytes) +
              " bytes";
      return Status::kBadHeader;
    }
    if (!Fill()) {
      if (at_ < buf_.size()) error = "the stream ended inside a header";
      return Status::kEnd;
    }
  }
  const long long length =
      ContentLength(std::string_view(buf_).substr(at_, end));
  at_ += end;
  if (length < 0) {
    error = "a header without a valid Content-Length";
    return Status::kBadHeader;
  }
  const auto n = static_cast<unsigned long long>(length);
  if (n > limit_) {
    // Read past the body without keeping it.
    unsigned long long left = n;
    for (;;) {
      const size_t have = buf_.size() - at_;
      const size_t take =
          static_cast<size_t>(std::min<unsigned long long>(have, left));
      at_ += take;
      left -= take;
      if (left == 0) break;
      buf_.clear();
      at_ = 0;
      if (!Fill()) break;
    }
    error = "a body of " + std::to_string(n) + " bytes, above the limit of " +
            std::to_string(limit_);
    return left == 0 ? Status::kTooLarge : Status::kEnd;
  }
  // Straight into the body, with room behind it for a parser's padding:
  // a document of many megabytes is not copied on its way.
  const auto size = static_cast<size_t>(n);
  body.clear();
  body.reserve(size + kBodySlack);
  const size_t have = std::min(buf_.size() - at_, size);
  body.append(buf_, at_, have);
  at_ += have;
  while (body.size() < size) {
    const size_t old = body.size();
    body.resize(size);
    const ssize_t got = read_(body.data() + old, size - old);
    body.resize(old + static_cast<size_t>(got > 0 ? got : 0));
    if (got <= 0) {
      error = "the stream ended inside a body";
      return Status::kEnd;
    }
  }
  return Status::kMessage;
}

std::string Frame(std::string_view body) {
  std::string out =
      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

bool NestsDeeper(std::string_view body, int limit) {
  int depth = 0;
  for (const char *p = body.data(), *e = p + body.size(); p < e; ++p) {
    const char c = *p;
    if (c == '"') {
      // A string's end is the next quote behind an even run of
      // backslashes; the text of a document is one long string.
      for (;;) {
        const char* q = static_cast<const char*>(memchr(p + 1, '"', e - p - 1));
        if (!q) return false;
        const char* b = q;
        while (b > p + 1 && b[-1] == '\\') --b;
        p = q;
        if ((q - b) % 2 == 0) break;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace nestmark::lsp
