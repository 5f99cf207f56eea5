// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "run/file_processor.h"

namespace nestmark::ui {

namespace {

std::string Folder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string CannotAppendTo(const std::string& path) {
  // Opened without O_CREAT, an existing file is neither created nor touched.
  int fd = open(path.c_str(),
                O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    close(fd);
    return {};
  }
  // A pipe with no reader yet may still get one; the listing waits for it.
  if (errno == ENXIO) return {};
  if (errno != ENOENT) return PathError(path, errno);
  // Missing: its folder must exist and let a file be made in it.
  struct stat folder;
  if (stat(Folder(path).c_str(), &folder) != 0) return PathError(path, errno);
  if (!S_ISDIR(folder.st_mode)) return PathError(path, ENOTDIR);
  if (access(Folder(path).c_str(), W_OK | X_OK) != 0)
    return PathError(path, errno);
  return {};
}

}  // namespace nestmark::ui
