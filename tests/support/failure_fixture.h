// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Test fixture for the failure matrices: two sources and a result with
// earlier content, in a folder open to the unprivileged user that some
// cases run as.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "run/file_processor.h"
#include "support/child.h"
#include "support/files.h"

namespace nestmark::testing {

inline const ChildSetup kAsIs = [] { return true; };

class FailureFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    a = dir.Path("a.c");
    b = dir.Path("b.c");
    res = dir.Path("result.txt");
    WriteFile(a, "int a() {\n  return 1;\n}\n");
    WriteFile(b, "{ b; }");
    WriteFile(res, earlier);
    chmod(res.c_str(), 0666);
  }

  // The listing of `path` alone, from a fresh context, with `shown` (or the
  // path) in its header.
  std::string Listing(const std::string& path, const std::string& shown = "") {
    std::string scratch = dir.Path("scratch.txt");
    std::filesystem::remove(scratch);
    Context ctx;
    int fd = open(path.c_str(), O_RDONLY);
    ProcessFile(ctx, {shown.empty() ? path : shown, fd}, {scratch});
    close(fd);
    return ReadFile(scratch);
  }

  TempDir dir;
  std::string a, b, res;
  const std::string earlier = "earlier listing {\r\nwith its line end\r\n";
};

}  // namespace nestmark::testing
