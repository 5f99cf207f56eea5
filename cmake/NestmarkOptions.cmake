# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# nestmark-cli's options, made from the one table of them, cli/options.table,
# when CMake runs (again whenever the table changes). Writes
# NESTMARK_OPTION_HEADER_DIR/cli/option_table.h, which cli/options.cc
# includes: the ids that its handlers switch on, getopt_long's tables and the
# options of --help. Sets, for NestmarkInstall:
#   NESTMARK_CLI_OPTIONS   the entries of the manual's OPTIONS section
#   NESTMARK_BASH_OPTIONS, NESTMARK_ZSH_OPTIONS, NESTMARK_FISH_OPTIONS
#                          the options of each shell's completion
set(NESTMARK_OPTION_TABLE ${PROJECT_SOURCE_DIR}/cli/options.table)
set(NESTMARK_OPTION_HEADER_DIR ${PROJECT_BINARY_DIR}/cli/include)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${NESTMARK_OPTION_TABLE})

# Where --help puts the text beside the options, and how wide it may get.
set(_nestmark_help_column 25)
set(_nestmark_help_width 80)

# The end of an option's lines: it needs both --help and the manual.
macro(_nestmark_option_done)
  if(NOT open STREQUAL "")
    if(NOT open_help)
      message(FATAL_ERROR "${table}: --${open} has no help line")
    endif()
    if(NOT open_man)
      message(FATAL_ERROR "${table}: --${open} has no man line")
    endif()
  endif()
  set(open "")
endmacro()

function(_nestmark_read_option_table table header)
  # Lines are cut off one by one rather than made a CMake list, so that the
  # ; [ ] and \ in the texts stay as they are.
  file(READ ${table} rest)
  set(n 0)
  set(open "")
  set(group "")
  set(seen_longs)
  set(seen_shorts)
  set(next_val 256)
  set(enum "")
  set(longs "")
  set(shorts "")
  set(help "")
  set(man "")
  set(bash "")
  set(zsh "")
  set(fish "")
  string(REPEAT " " ${_nestmark_help_column} indent)
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" at)
    if(at EQUAL -1)
      set(line "${rest}")
      set(rest "")
    else()
      string(SUBSTRING "${rest}" 0 ${at} line)
      math(EXPR at "${at} + 1")
      string(SUBSTRING "${rest}" ${at} -1 rest)
    endif()
    math(EXPR n "${n} + 1")
    set(where "${table}:${n}")

    if(line MATCHES "^(#.*)?$")
      continue()
    elseif(line MATCHES "^ +help +(.+)$")
      if(open STREQUAL "")
        message(FATAL_ERROR "${where}: a help line outside an option")
      endif()
      set(text "${CMAKE_MATCH_1}")
      if(open_help)
        string(APPEND help "${indent}")
      endif()
      string(APPEND help "${text}\n")
      string(LENGTH "${indent}${text}" width)
      if(width GREATER _nestmark_help_width)
        message(FATAL_ERROR
          "${where}: the help line is wider than ${_nestmark_help_width} columns")
      endif()
      set(open_help 1)
      continue()
    elseif(line MATCHES "^ +man +(.+)$")
      if(open STREQUAL "")
        message(FATAL_ERROR "${where}: a man line outside an option")
      endif()
      string(APPEND man "\n${CMAKE_MATCH_1}")
      set(open_man 1)
      continue()
    endif()

    _nestmark_option_done()
    if(line MATCHES "^group (.+)$")
      if(NOT group STREQUAL "")
        string(APPEND help "\n")
      endif()
      set(group "${CMAKE_MATCH_1}")
      string(APPEND help "${group}:\n")
      continue()
    elseif(line MATCHES "^note (.+)$")
      string(APPEND help "  ${CMAKE_MATCH_1}\n")
      string(LENGTH "  ${CMAKE_MATCH_1}" width)
      if(width GREATER _nestmark_help_width)
        message(FATAL_ERROR
          "${where}: the note is wider than ${_nestmark_help_width} columns")
      endif()
      continue()
    elseif(NOT line MATCHES
           "^(-[A-Za-z0-9]?) +--([a-z][a-z0-9]*(-[a-z0-9]+)*) +([^ ]+) +([^ ]+) +([^'\"`:]+)$")
      message(FATAL_ERROR "${where}: bad line: ${line}")
    endif()
    set(short "${CMAKE_MATCH_1}")
    set(long "${CMAKE_MATCH_2}")
    set(arg "${CMAKE_MATCH_4}")
    set(value "${CMAKE_MATCH_5}")
    set(text "${CMAKE_MATCH_6}")
    if(group STREQUAL "")
      message(FATAL_ERROR "${where}: --${long} comes before any group")
    endif()
    if(long IN_LIST seen_longs OR (NOT short STREQUAL "-" AND short IN_LIST seen_shorts))
      message(FATAL_ERROR "${where}: --${long} or ${short} is there twice")
    endif()
    list(APPEND seen_longs ${long})
    list(APPEND seen_shorts ${short})
    set(open ${long})
    set(open_help "")
    set(open_man "")

    # --marker-code: kMarkerCode.
    string(REPLACE "-" ";" words ${long})
    set(id k)
    foreach(word IN LISTS words)
      string(SUBSTRING ${word} 0 1 first)
      string(SUBSTRING ${word} 1 -1 others)
      string(TOUPPER ${first} first)
      string(APPEND id ${first}${others})
    endforeach()

    # The argument: its kind and how --help and the manual name it.
    if(arg STREQUAL "-")
      set(kind none)
      set(name "")
    elseif(arg MATCHES "^=([A-Za-z]+)$")
      set(kind required)
      set(name ${CMAKE_MATCH_1})
    elseif(arg MATCHES "^\\[=([A-Za-z]+)\\]$")
      set(kind optional)
      set(name ${CMAKE_MATCH_1})
    else()
      message(FATAL_ERROR "${where}: bad argument '${arg}' for --${long}")
    endif()
    set(has_arg ${kind}_argument)
    set(help_arg "")
    set(man_arg "")
    if(kind STREQUAL "none")
      set(has_arg no_argument)
    elseif(name MATCHES "^[A-Z]+$")
      # Stands for the value: in italics, in roman brackets.
      set(help_arg ${arg})
      set(man_arg " =\\fI${name}\\fR")
      if(kind STREQUAL "optional")
        set(man_arg " [=\\fI${name}\\fR]")
      endif()
    elseif(name MATCHES "^[a-z]+$")
      # The value itself: in bold.
      set(help_arg ${arg})
      set(man_arg " = ${name}")
      if(kind STREQUAL "optional")
        set(man_arg " [= ${name} ]")
      endif()
    else()
      message(FATAL_ERROR "${where}: ${name} is neither in capitals nor small")
    endif()

    # getopt_long's answer: the short letter, or 256 and up.
    if(short STREQUAL "-")
      set(val ${next_val})
      math(EXPR next_val "${next_val} + 1")
    else()
      string(SUBSTRING ${short} 1 1 letter)
      set(val "'${letter}'")
      string(APPEND shorts ${letter})
      if(kind STREQUAL "required")
        string(APPEND shorts ":")
      elseif(kind STREQUAL "optional")
        string(APPEND shorts "::")
      endif()
    endif()
    string(APPEND enum "  ${id} = ${val},\n")
    string(APPEND longs "    {\"${long}\", ${has_arg}, nullptr, ${val}},\n")

    # --help: "  -o, --output=FILE" with the text from column 25.
    if(short STREQUAL "-")
      set(tag "      --${long}${help_arg}")
    else()
      set(tag "  ${short}, --${long}${help_arg}")
    endif()
    string(LENGTH "${tag}" width)
    if(width LESS _nestmark_help_column)
      math(EXPR pad "${_nestmark_help_column} - ${width}")
      string(REPEAT " " ${pad} pad)
      string(APPEND help "${tag}${pad}")
    else()
      string(APPEND help "${tag}\n${indent}")
    endif()

    # The manual: .BR \-o ", " \-\-output =\fIFILE\fR
    string(REPLACE "-" "\\-" man_long "--${long}")
    if(short STREQUAL "-")
      set(man_tag "${man_long}${man_arg}")
    else()
      set(man_tag "\\${short} \", \" ${man_long}${man_arg}")
    endif()
    if(man_tag MATCHES " ")
      set(man_tag ".BR ${man_tag}")
    else()
      set(man_tag ".B ${man_tag}")
    endif()
    string(APPEND man "\n.TP\n${man_tag}")

    # The completions' value: none, file, text, one:WORD,... or
    # optional:WORD,... (see the bash completion).
    if(kind STREQUAL "none")
      if(NOT value STREQUAL "-")
        message(FATAL_ERROR "${where}: --${long} takes no argument to complete")
      endif()
      set(value none)
    elseif(value MATCHES "^(file|dir|text)$")
      if(kind STREQUAL "optional")
        message(FATAL_ERROR "${where}: an optional argument needs its words")
      endif()
    elseif(value MATCHES "^[a-z0-9-]+(,[a-z0-9-]+)*$")
      if(kind STREQUAL "optional")
        set(value optional:${value})
      else()
        set(value one:${value})
      endif()
    else()
      message(FATAL_ERROR "${where}: bad value '${value}' for --${long}")
    endif()
    string(APPEND bash "${short} --${long} ${value}\n")

    # zsh: '(-o --output)'{-o+,--output=}'[text]:output:_files'
    set(fish_line "complete -c nestmark-cli")
    set(fish_old_style "")
    if(NOT short STREQUAL "-" AND value MATCHES "^optional:(.*)")
      # fish knows no optional argument of a short option: as a short flag
      # -W would be offered in clusters (-Wh, -W0). Old-style options are
      # offered whole, -W and each -WVALUE.
      string(REPLACE "," ";" choices "${CMAKE_MATCH_1}")
      string(APPEND fish_old_style "complete -c nestmark-cli -o ${letter} -d '${text}'\n")
      foreach(choice IN LISTS choices)
        string(APPEND fish_old_style "complete -c nestmark-cli -o ${letter}${choice} -d '${text}'\n")
      endforeach()
    elseif(NOT short STREQUAL "-")
      string(APPEND fish_line " -s ${letter}")
    endif()
    string(APPEND fish_line " -l ${long}")
    if(value STREQUAL "none")
      set(suffixes "" "")
      set(action "")
    elseif(value MATCHES "^optional:(.*)")
      string(REPLACE "," " " choices "${CMAKE_MATCH_1}")
      set(suffixes "-" "=-")
      set(action "::${long}:(${choices})")
      string(APPEND fish_line " -f -a '${choices}'")
    elseif(value MATCHES "^one:(.*)")
      string(REPLACE "," " " choices "${CMAKE_MATCH_1}")
      set(suffixes "+" "=")
      set(action ":${long}:(${choices})")
      string(APPEND fish_line " -x -a '${choices}'")
    else()
      set(suffixes "+" "=")
      if(value STREQUAL "file")
        set(action ":${long}:_files")
        string(APPEND fish_line " -r -F")
      elseif(value STREQUAL "dir")
        set(action ":${long}:_files -/")
        string(APPEND fish_line " -x -a '(__fish_complete_directories)'")
      else()
        set(action ":${long}: ")
        string(APPEND fish_line " -x")
      endif()
    endif()
    list(GET suffixes 0 short_suffix)
    list(GET suffixes 1 long_suffix)
    if(short STREQUAL "-")
      set(zsh_names "'--${long}${long_suffix}")
    else()
      set(zsh_names "'(${short} --${long})'{${short}${short_suffix},--${long}${long_suffix}}'")
    endif()
    string(APPEND zsh "  ${zsh_names}[${text}]${action}' \\\n")
    string(APPEND fish "${fish_line} -d '${text}'\n${fish_old_style}")
  endwhile()
  _nestmark_option_done()
  if(NOT seen_longs)
    message(FATAL_ERROR "${table}: no option")
  endif()

  set(delimiter nestmark_options)
  if(help MATCHES "\\)${delimiter}\"")
    message(FATAL_ERROR "${table}: the help holds the raw string delimiter")
  endif()
  set(content "// Generated from cli/options.table by NestmarkOptions.cmake; do not edit.
#pragma once

#include <getopt.h>

namespace nestmark::cli {

// Each option by what getopt_long returns for it: its short letter, or 256
// and up when it has none.
enum class OptionId : int {
${enum}};

inline constexpr option kLongOptions[] = {
${longs}    {nullptr, 0, nullptr, 0},
};

// Without the leading flags that the parser adds.
inline constexpr char kShortOptions[] = \"${shorts}\";

// The options of --help, in their groups.
inline constexpr char kOptionHelp[] = R\"${delimiter}(${help})${delimiter}\";

}  // namespace nestmark::cli
")
  # Written only when it changes, so that options.cc is compiled only then.
  file(WRITE ${header}.new "${content}")
  file(COPY_FILE ${header}.new ${header} ONLY_IF_DIFFERENT)
  file(REMOVE ${header}.new)

  string(REGEX REPLACE "^\n" "" man "${man}")
  set(NESTMARK_CLI_OPTIONS "${man}" PARENT_SCOPE)
  set(NESTMARK_BASH_OPTIONS "${bash}" PARENT_SCOPE)
  set(NESTMARK_ZSH_OPTIONS "${zsh}" PARENT_SCOPE)
  set(NESTMARK_FISH_OPTIONS "${fish}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${NESTMARK_OPTION_HEADER_DIR}/cli)
_nestmark_read_option_table(${NESTMARK_OPTION_TABLE}
                            ${NESTMARK_OPTION_HEADER_DIR}/cli/option_table.h)
