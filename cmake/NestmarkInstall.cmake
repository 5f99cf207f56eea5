# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Install rules and desktop integration.
#
# Installs nestmark-cli with its manual and shell completion, and
# nestmark-lsp with its manual, always, and the
# window (nestmark) when it is built, together with its desktop entry, icons,
# AppStream metainfo and manual. The version shown in the manuals and the
# metainfo is PROJECT_VERSION; debian/ splits the install into the packages
# nestmark-cli and nestmark.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The desktop entry, icon and metainfo are named after this id.
set(NESTMARK_APP_ID io.github.nestmark.Nestmark)
set(NESTMARK_DATA_DIR ${PROJECT_BINARY_DIR}/packaging)
set(_src ${PROJECT_SOURCE_DIR}/packaging)
set(_generated)

# --- Programs ---------------------------------------------------------------
install(TARGETS nestmark-cli nestmark-lsp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET nestmark)
  install(TARGETS nestmark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# --- Desktop entry, metainfo, icon -----------------------------------------
# Generated whether or not the window is built, so that they are validated
# either way; installed only with the window they describe.
configure_file(${_src}/${NESTMARK_APP_ID}.desktop.in
               ${NESTMARK_DATA_DIR}/${NESTMARK_APP_ID}.desktop @ONLY)
# The project's homepage, for the metainfo (and a package's Homepage field):
# none until the project has one.
set(NESTMARK_HOMEPAGE "" CACHE STRING "The project's homepage URL, if it has one")
if(NESTMARK_HOMEPAGE)
  set(NESTMARK_HOMEPAGE_URL "  <url type=\"homepage\">${NESTMARK_HOMEPAGE}</url>\n")
else()
  set(NESTMARK_HOMEPAGE_URL "")
endif()
configure_file(${_src}/${NESTMARK_APP_ID}.metainfo.xml.in
               ${NESTMARK_DATA_DIR}/${NESTMARK_APP_ID}.metainfo.xml @ONLY)

set(_icon_svg ${_src}/icons/${NESTMARK_APP_ID}.svg)
set(NESTMARK_ICON_SIZES 16 24 32 48 64 128 256)
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(STATUS "rsvg-convert not found: installing the SVG icon only")
  set(NESTMARK_ICON_SIZES)
endif()
foreach(size IN LISTS NESTMARK_ICON_SIZES)
  set(_png ${NESTMARK_DATA_DIR}/icons/${size}/${NESTMARK_APP_ID}.png)
  add_custom_command(
    OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${NESTMARK_DATA_DIR}/icons/${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${_png} ${_icon_svg}
    DEPENDS ${_icon_svg}
    COMMENT "Rendering the ${size}x${size} icon")
  list(APPEND _generated ${_png})
endforeach()

# The window carries the rendered icons, so that it shows its icon wherever
# it runs, installed or not.
if(TARGET nestmark AND NESTMARK_ICON_SIZES)
  find_package(Qt6 REQUIRED COMPONENTS Core)
  set(_icon_pngs)
  foreach(size IN LISTS NESTMARK_ICON_SIZES)
    set(_png ${NESTMARK_DATA_DIR}/icons/${size}/${NESTMARK_APP_ID}.png)
    set_source_files_properties(${_png} PROPERTIES QT_RESOURCE_ALIAS ${size}.png)
    list(APPEND _icon_pngs ${_png})
  endforeach()
  add_library(nestmark_window_icon OBJECT)
  target_link_libraries(nestmark_window_icon PRIVATE Qt6::Core)
  qt_add_resources(nestmark_window_icon nestmark_window_icon
    PREFIX /nestmark/icons FILES ${_icon_pngs})
  target_link_libraries(nestmark PRIVATE nestmark_window_icon)
endif()

if(TARGET nestmark)
  install(FILES ${NESTMARK_DATA_DIR}/${NESTMARK_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${NESTMARK_DATA_DIR}/${NESTMARK_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${_icon_svg}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size IN LISTS NESTMARK_ICON_SIZES)
    install(FILES ${NESTMARK_DATA_DIR}/icons/${size}/${NESTMARK_APP_ID}.png
            DESTINATION
              ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

# --- Manual pages -----------------------------------------------------------
# Installed compressed, as Debian has them. nestmark-cli's OPTIONS section is
# NESTMARK_CLI_OPTIONS, written from the table of options (see
# NestmarkOptions).
find_program(GZIP gzip REQUIRED)
foreach(page nestmark-cli nestmark-lsp nestmark)
  set(_man ${NESTMARK_DATA_DIR}/man/${page}.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.in ${_man} @ONLY)
  add_custom_command(
    OUTPUT ${_man}.gz
    COMMAND ${GZIP} -9 -n -c ${_man} > ${_man}.gz
    DEPENDS ${_man} ${PROJECT_SOURCE_DIR}/man/${page}.1.in
    COMMENT "Compressing the manual ${page}(1)")
  list(APPEND _generated ${_man}.gz)
endforeach()
install(FILES ${NESTMARK_DATA_DIR}/man/nestmark-cli.1.gz
              ${NESTMARK_DATA_DIR}/man/nestmark-lsp.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET nestmark)
  install(FILES ${NESTMARK_DATA_DIR}/man/nestmark.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# --- Shell completion -------------------------------------------------------
# The bash, zsh and fish completions are written from the table of options
# (see NestmarkOptions).
# The names that nestmark-cli lists from a directory, offered as sources.
set(_suffixes c h C H cc cp cpp cxx c++ CPP CXX hh hp hpp hxx h++ inl ipp tcc tpp)
list(JOIN _suffixes "|" NESTMARK_BASH_SOURCES)
set(NESTMARK_ZSH_SOURCES "${NESTMARK_BASH_SOURCES}")

set(_completion ${NESTMARK_DATA_DIR}/completion)
configure_file(${_src}/completion/nestmark-cli.bash.in
               ${_completion}/bash/nestmark-cli @ONLY)
configure_file(${_src}/completion/nestmark-cli.fish.in
               ${_completion}/fish/nestmark-cli.fish @ONLY)
# zsh finds a completion by the #compdef line, which must come first.
configure_file(${_src}/completion/nestmark-cli.zsh.in
               ${_completion}/zsh.body @ONLY)
file(READ ${_completion}/zsh.body _zsh)
file(CONFIGURE OUTPUT ${_completion}/zsh/_nestmark-cli
     CONTENT "#compdef nestmark-cli\n${_zsh}" @ONLY)
install(FILES ${_completion}/bash/nestmark-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${_completion}/zsh/_nestmark-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${_completion}/fish/nestmark-cli.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

add_custom_target(nestmark_data ALL DEPENDS ${_generated})
