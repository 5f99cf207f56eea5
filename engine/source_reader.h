// Reads a source file's bytes and divides them into lines: CR LF counts as
// one LF, a lone CR is an ordinary character, Ctrl-Z ends the text, and the
// piece after the last LF is a line too.
#pragma once

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace nestmark {

constexpr size_t kReadBlock = 256 * 1024;

// Calls on_line(begin, end) for every line of the file open at `fd`, in
// order; a line may hold NUL bytes. `buf` is reused scratch that grows with
// the longest line. Returns 0, or the errno of a failed read (the lines read
// before it are still delivered, the text read so far counting as the last).
//
// Performance-critical: one read per block, memchr for line ends.
template <class OnLine>
int ReadLines(int fd, std::vector<char>& buf, OnLine&& on_line) {
  if (buf.size() < kReadBlock) buf.resize(kReadBlock);
  size_t have = 0;  // an unfinished line waits at the start of buf
  int error = 0;
  for (;;) {
    if (have == buf.size()) buf.resize(buf.size() * 2);
    ssize_t n = read(fd, buf.data() + have, buf.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;
    char* chunk = buf.data() + have;
    char* end = chunk + n;
    bool ctrl_z = false;
    if (void* z = memchr(chunk, 0x1A, static_cast<size_t>(n))) {
      end = static_cast<char*>(z);
      ctrl_z = true;
    }
    char* line = buf.data();
    char* scan = chunk;
    while (char* lf = static_cast<char*>(
               memchr(scan, '\n', static_cast<size_t>(end - scan)))) {
      char* e = lf;
      if (e > line && e[-1] == '\r') --e;
      on_line(static_cast<const char*>(line), static_cast<const char*>(e));
      line = scan = lf + 1;
    }
    have = static_cast<size_t>(end - line);
    if (line != buf.data()) memmove(buf.data(), line, have);
    if (ctrl_z) break;
  }
  const char* last = buf.data();
  on_line(last, last + have);
  return error;
}

}  // namespace nestmark
