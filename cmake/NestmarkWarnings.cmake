# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Warnings for the project's own targets; kept PRIVATE so that they never
# leak into whatever links them.
# NESTMARK_WERROR makes them errors: make test builds so, while a package
# build does not, since a newer compiler may warn of more.
option(NESTMARK_WERROR "Treat warnings in the project's own code as errors" OFF)
function(nestmark_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(NESTMARK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
