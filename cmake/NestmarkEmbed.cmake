# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Embeds text files in the program as C++ string constants, each with the
# base64 SHA-256 digest that a Content-Security-Policy names it by.
#
#   nestmark_embed(OUTPUT out.cc NAMESPACE ns [MINIFY] NAMES kA kB
#                  FILES a.css b.js)
# defines `ns::kA[]` and `ns::kAHash[]` ("sha256-...") in out.cc. MINIFY drops
# indentation, whole-line comments and empty lines.
# Run as a script (cmake -P) it does the work at build time, so that editing
# an embedded file rebuilds the program.

if(CMAKE_SCRIPT_MODE_FILE)
  function(_nestmark_base64_of_hex hex out)
    set(abc "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
    string(LENGTH "${hex}" len)
    set(result "")
    set(i 0)
    while(i LESS len)
      math(EXPR left "${len} - ${i}")
      if(left GREATER_EQUAL 6)
        string(SUBSTRING "${hex}" ${i} 6 chunk)
        set(bytes 3)
      else()
        string(SUBSTRING "${hex}" ${i} ${left} chunk)
        math(EXPR bytes "${left} / 2")
        while(left LESS 6)
          string(APPEND chunk "0")
          math(EXPR left "${left} + 1")
        endwhile()
      endif()
      math(EXPR v "0x${chunk}")
      math(EXPR chars "${bytes} + 1")
      foreach(k RANGE 0 3)
        if(k LESS chars)
          math(EXPR sextet "(${v} >> (18 - 6 * ${k})) & 63")
          string(SUBSTRING "${abc}" ${sextet} 1 c)
          string(APPEND result "${c}")
        else()
          string(APPEND result "=")
        endif()
      endforeach()
      math(EXPR i "${i} + 6")
    endwhile()
    set(${out} "${result}" PARENT_SCOPE)
  endfunction()

  separate_arguments(names UNIX_COMMAND "${NAMES}")
  separate_arguments(files UNIX_COMMAND "${FILES}")
  set(text "// Generated from the files named below; do not edit.\n")
  if(NAMESPACE)
    string(APPEND text "namespace ${NAMESPACE} {\n")
  endif()
  foreach(name file IN ZIP_LISTS names files)
    file(READ "${file}" content)
    if(MINIFY)
      # Every page carries these: drop indentation, whole-line comments and
      # empty lines (the line breaks stay, for JavaScript's sake).
      string(PREPEND content "\n")
      string(REGEX REPLACE "\n[ \t]+" "\n" content "${content}")
      string(REGEX REPLACE "\n//[^\n]*" "" content "${content}")
      string(REGEX REPLACE "\n/\\*[^\n]*\\*/" "" content "${content}")
      string(REGEX REPLACE "\n\n+" "\n" content "${content}")
      string(REGEX REPLACE "^\n" "" content "${content}")
      if(file MATCHES "\\.css$")
        # Style has no line breaks to keep, nor blanks beside its
        # punctuation (those inside strings and calc() do not stand there).
        string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" content "${content}")
        string(REGEX REPLACE "\n+" " " content "${content}")
        string(REGEX REPLACE " *([{};,]) *" "\\1" content "${content}")
        string(REGEX REPLACE ": +" ":" content "${content}")
        string(REGEX REPLACE ";}" "}" content "${content}")
        string(STRIP "${content}" content)
        string(APPEND content "\n")
      endif()
    endif()
    if(content MATCHES "\\)nestmark_embed\"")
      message(FATAL_ERROR "${file} holds the raw string delimiter")
    endif()
    string(SHA256 digest "${content}")
    _nestmark_base64_of_hex("${digest}" b64)
    string(APPEND text "// ${file}\nextern const char ${name}[];\n"
           "const char ${name}[] = R\"nestmark_embed(${content})nestmark_embed\";\n"
           "extern const char ${name}Hash[];\n"
           "const char ${name}Hash[] = \"sha256-${b64}\";\n")
  endforeach()
  if(NAMESPACE)
    string(APPEND text "}  // namespace ${NAMESPACE}\n")
  endif()
  file(WRITE "${OUTPUT}.tmp" "${text}")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(_nestmark_embed_script ${CMAKE_CURRENT_LIST_FILE})
function(nestmark_embed)
  cmake_parse_arguments(E "MINIFY" "OUTPUT;NAMESPACE" "NAMES;FILES" ${ARGN})
  list(JOIN E_NAMES " " names)
  list(JOIN E_FILES " " files)
  add_custom_command(OUTPUT ${E_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${E_OUTPUT} -DNAMESPACE=${E_NAMESPACE}
            -DMINIFY=${E_MINIFY}
            "-DNAMES=${names}"
            "-DFILES=${files}" -P ${_nestmark_embed_script}
    DEPENDS ${E_FILES} ${_nestmark_embed_script}
    COMMENT "Embedding ${E_NAMES}" VERBATIM)
endfunction()
