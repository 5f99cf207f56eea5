// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// WriteFully against a scripted write function: short writes that end
// inside a vector or on its edge, interrupted calls, calls that take
// nothing, and failures.
#include "engine/listing_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace nestmark {
namespace {

// What each call does: take at most `take` bytes, or fail with `error`.
struct Step {
  ssize_t take;
  int error = 0;
};

std::vector<Step> script;
size_t next_step;
std::string written;
std::vector<int> counts;  // the vector count of every call

ssize_t Scripted(int, const iovec* v, int count) {
  counts.push_back(count);
  Step s = next_step < script.size() ? script[next_step++] : Step{1 << 30};
  if (s.error != 0) {
    errno = s.error;
    return -1;
  }
  ssize_t done = 0;
  for (int i = 0; i < count && done < s.take; ++i) {
    size_t n = std::min(v[i].iov_len, static_cast<size_t>(s.take - done));
    written.append(static_cast<const char*>(v[i].iov_base), n);
    done += static_cast<ssize_t>(n);
  }
  return done;
}

TEST(WriteFully, GoesOnUntilEveryByteIsWrittenOrAWriteFails) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int result;
    std::string written;
  };
  const Case cases[] = {
      {"all at once", {}, 0, "abcdefgh"},
      {"short writes inside and on the edges of vectors",
       {{1}, {2}, {4}, {1}},
       0,
       "abcdefgh"},
      {"interrupted calls are made again",
       {{-1, EINTR}, {3}, {-1, EINTR}},
       0,
       "abcdefgh"},
      {"a call that takes nothing is an error", {{3}, {0}}, EIO, "abc"},
      {"a failure stops the writes", {{5}, {-1, ENOSPC}}, ENOSPC, "abcde"},
  };
  for (const Case& c : cases) {
    script = c.steps;
    next_step = 0;
    written.clear();
    counts.clear();
    std::string a = "abc", b, d = "defgh";
    iovec v[3] = {{a.data(), a.size()}, {b.data(), 0}, {d.data(), d.size()}};
    EXPECT_EQ(WriteFully(7, v, 3, Scripted), c.result) << c.name;
    EXPECT_EQ(written, c.written) << c.name;
    EXPECT_EQ(next_step, c.steps.size()) << c.name;  // every step was taken
  }
}

TEST(WriteFully, SkipsEmptyVectorsAndWritesNothingForNone) {
  script.clear();
  next_step = 0;
  written.clear();
  counts.clear();
  std::string a = "xy";
  iovec v[3] = {{nullptr, 0}, {nullptr, 0}, {a.data(), a.size()}};
  EXPECT_EQ(WriteFully(7, v, 3, Scripted), 0);
  EXPECT_EQ(written, "xy");
  EXPECT_EQ(counts, std::vector<int>{1});  // the empty ones are not passed on
  counts.clear();
  EXPECT_EQ(WriteFully(7, v, 2, Scripted), 0);
  EXPECT_TRUE(counts.empty());
}

}  // namespace
}  // namespace nestmark
