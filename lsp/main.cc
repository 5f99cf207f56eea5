// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// nestmark-lsp: the structure of C and C++ sources for any editor that
// speaks the Language Server Protocol, over standard input and output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/identity.h"
#include "lsp/framing.h"
#include "lsp/server.h"
#include "lsp/settings.h"

namespace {

constexpr const char* kUsageHead =
    "Usage: nestmark-lsp [--stdio] [--help] [--version]\n"
    "Speaks the Language Server Protocol on standard input and output (the\n"
    "only way it speaks; --stdio, which many editors pass, says so): "
    "folding\n"
    "ranges for every block, preprocessor branch and block comment, the brace\n"
    "structure's findings as diagnostics, selection ranges, hover, document\n"
    "highlights and inlay hints with the listing's markers. Logs go to\n"
    "standard error. Settings (initializationOptions or\n"
    "workspace/didChangeConfiguration, bare or under \"nestmark\"):\n";

bool WriteAll(const std::string& s) {
  for (size_t at = 0; at < s.size();) {
    const ssize_t n = write(STDOUT_FILENO, s.data() + at, s.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

void Log(std::string_view what) {
  fprintf(stderr, "nestmark-lsp: %.*s\n", static_cast<int>(what.size()),
          what.data());
}

// Whether standard input has bytes to read now.
bool Readable() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = kUsageHead + nestmark::lsp::SettingsUsage();
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      fputs(usage.c_str(), stdout);
      return 0;
    }
    if (a == "--version") {
      printf("nestmark-lsp (Nestmark) %s\n%s", nestmark::kVersion,
             nestmark::kVersionNotice);
      return 0;
    }
    if (a == "--stdio") continue;  // what many clients pass
    fprintf(stderr, "nestmark-lsp: unknown option '%s'\n%s", argv[i],
            usage.c_str());
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  // A wider pipe takes a whole document in fewer turns between the editor
  // and the server; where it cannot be widened, the default does.
  fcntl(STDIN_FILENO, F_SETPIPE_SZ, 1 << 20);
  bool out_ok = true;
  nestmark::lsp::Server server(
      [&](const std::string& body) {
        if (out_ok) out_ok = WriteAll(nestmark::lsp::Frame(body));
      },
      Log);
  nestmark::lsp::MessageReader reader([](char* buf, size_t cap) -> ssize_t {
    for (;;) {
      const ssize_t n = read(STDIN_FILENO, buf, cap);
      if (n >= 0 || errno != EINTR) return n;
    }
  });
  // What has arrived together is handled together: a cancellation reaches
  // the requests before it, and diagnostics go out once for a burst of
  // edits.
  constexpr size_t kBatch = 256;
  std::vector<std::string> bodies;
  std::string body, error;
  bool ended = false;
  while (!ended && !server.exited() && out_ok) {
    bodies.clear();
    do {
      using Status = nestmark::lsp::MessageReader::Status;
      const Status s = reader.Next(body, error);
      if (s == Status::kMessage) {
        bodies.push_back(std::move(body));
      } else {
        server.Batch(bodies);
        bodies.clear();
        if (s == Status::kEnd) {
          if (!error.empty()) Log(error);
          ended = true;
          break;
        }
        server.Refuse(error);
      }
      error.clear();
    } while (bodies.size() < kBatch && (reader.HasBuffered() || Readable()));
    if (!bodies.empty()) server.Batch(bodies);
  }
  if (!server.exited()) Log("standard input ended without exit");
  return server.exit_code();
}
