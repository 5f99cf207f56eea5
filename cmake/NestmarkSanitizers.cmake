# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# NESTMARK_SANITIZE builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, failing on the first report.
option(NESTMARK_SANITIZE "Build with AddressSanitizer and UBSan" OFF)
if(NESTMARK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
