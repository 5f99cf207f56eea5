// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The floor for listing line by line: copies a file to standard output with
// one write per CR LF ended line, the way line-buffered listings are written.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: write_lines FILE\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return perror(argv[1]), 1;
  std::vector<char> buf(1 << 20);
  size_t have = 0;
  for (;;) {
    ssize_t n = read(fd, buf.data() + have, buf.size() - have);
    if (n <= 0) break;
    have += static_cast<size_t>(n);
    char* line = buf.data();
    char* end = buf.data() + have;
    while (char* lf = static_cast<char*>(memchr(line, '\n', end - line))) {
      if (write(1, line, lf + 1 - line) < 0) return 1;
      line = lf + 1;
    }
    have = static_cast<size_t>(end - line);
    memmove(buf.data(), line, have);
    if (have == buf.size()) buf.resize(2 * buf.size());
  }
  if (have > 0 && write(1, buf.data(), have) < 0) return 1;
  return 0;
}
