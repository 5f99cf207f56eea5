// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "text/path_error.h"

#include <cstring>

namespace nestmark {

std::string PathError(std::string_view path, int err) {
  return std::string(path) + ": " + strerror(err);
}

}  // namespace nestmark
