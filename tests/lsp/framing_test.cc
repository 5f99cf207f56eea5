// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The framing of the byte stream, hostile streams included: every outcome
// is a message, an error to answer, or the end, in bounded memory.
#include "lsp/framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace nestmark::lsp {
namespace {

using namespace std::string_literals;

using Status = MessageReader::Status;

// Reads `stream` in pieces of at most `chunk` bytes.
MessageReader From(const std::string& stream, size_t chunk = 7,
                   size_t limit = kMaxMessageBytes) {
  auto at = std::make_shared<size_t>(0);
  return MessageReader(
      [stream, chunk, at](char* buf, size_t cap) -> ssize_t {
        const size_t n = std::min({cap, chunk, stream.size() - *at});
        memcpy(buf, stream.data() + *at, n);
        *at += n;
        return static_cast<ssize_t>(n);
      },
      limit);
}

std::vector<std::string> All(MessageReader r,
                             std::vector<Status>* statuses = nullptr) {
  std::vector<std::string> out;
  std::string body, error;
  for (;;) {
    const Status s = r.Next(body, error);
    if (statuses) statuses->push_back(s);
    if (s == Status::kEnd) break;
    out.push_back(s == Status::kMessage ? body : "!" + error);
  }
  return out;
}

TEST(Framing, ReadsMessagesWhateverTheHeadersAndChunks) {
  const std::string stream =
      "Content-Length: 2\r\n\r\n{}"
      "content-type: application/vscode-jsonrpc; charset=utf-8\r\n"
      "CONTENT-LENGTH:3\r\n\r\n[1]"
      "\r\n"  // stray blank line between messages
      "Content-Length: 0\n\n"
      "Content-Length: 5\r\n\r\n\0\r\n{}"s;
  for (size_t chunk : {1, 3, 1000}) {
    EXPECT_EQ(All(From(stream, chunk)),
              (std::vector<std::string>{"{}", "[1]", "", "\0\r\n{}"s}))
        << chunk;
  }
}

TEST(Framing, HostileStreamsGiveErrorsNotMessages) {
  struct Case {
    std::string stream;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {"X-Other: 1\r\n\r\nContent-Length: 1\r\n\r\n1",
       {"!a header without a valid Content-Length", "1"}},
      {"Content-Length: -4\r\n\r\n",
       {"!a header without a valid Content-Length"}},
      {"Content-Length: 99999999999999999999\r\n\r\n",
       {"!a header without a valid Content-Length"}},
      {"Content-Length: 12abc\r\n\r\n",
       {"!a header without a valid Content-Length"}},
      // Above the limit: read past, then the next message.
      {"Content-Length: 20\r\n\r\n01234567890123456789"
       "Content-Length: 2\r\n\r\nok",
       {"!a body of 20 bytes, above the limit of 16", "ok"}},
      // Announced too short: the rest of the body runs into the next
      // header, which is still found.
      {"Content-Length: 4\r\n\r\n{\"a\":1}Content-Length: 2\r\n\r\nok",
       {"{\"a\"", "ok"}},
      // Truncated: the end, no message.
      {"Content-Length: 10\r\n\r\nabc", {}},
      {"Content-Length: 10", {}},
      {"Content-Length: 1000000\r\n\r\n{", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(All(From(c.stream, 5, 16)), c.out)
        << testing::PrintToString(c.stream);
}

TEST(Framing, AnEndlessHeaderIsDroppedAsItComes) {
  std::string stream(3 * kMaxHeaderBytes, 'x');
  stream += "\r\n\r\nContent-Length: 1\r\n\r\nz";
  std::vector<Status> statuses;
  const auto out = All(From(stream, 4096), &statuses);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "z");
  EXPECT_EQ(statuses.front(), Status::kBadHeader);
}

TEST(Framing, FramesAndMeasuresNesting) {
  EXPECT_EQ(Frame("{}"), "Content-Length: 2\r\n\r\n{}");
  EXPECT_FALSE(NestsDeeper("[[[]]]", 3));
  EXPECT_TRUE(NestsDeeper("[[[[]]]]", 3));
  // Brackets inside strings, escaped quotes included, do not nest.
  EXPECT_FALSE(NestsDeeper(R"({"a":"[[[[\"[[[[\\","b":[]})", 2));
  EXPECT_TRUE(NestsDeeper(R"({"a":"\\",[[[]]]})", 3));
  EXPECT_TRUE(NestsDeeper(std::string(100000, '['), 256));
}

}  // namespace
}  // namespace nestmark::lsp
