# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Install rules, desktop integration and the Debian package.
#
# Installs nestmark-cli always and the window (nestmark) when it is built,
# together with its desktop entry, icon, AppStream metainfo and manual. The
# version shown in the manuals, the metainfo and the package is
# PROJECT_VERSION.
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
install(TARGETS nestmark-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET nestmark)
  install(TARGETS nestmark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# --- Desktop entry, metainfo, icon -----------------------------------------
# Generated whether or not the window is built, so that they are validated
# either way; installed only with the window they describe.
configure_file(${_src}/${NESTMARK_APP_ID}.desktop.in
               ${NESTMARK_DATA_DIR}/${NESTMARK_APP_ID}.desktop @ONLY)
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
# Installed compressed, as Debian has them.
find_program(GZIP gzip REQUIRED)
foreach(page nestmark-cli nestmark)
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
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET nestmark)
  install(FILES ${NESTMARK_DATA_DIR}/man/nestmark.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# --- Shell completion -------------------------------------------------------
install(FILES ${_src}/bash-completion/nestmark-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

add_custom_target(nestmark_data ALL DEPENDS ${_generated})

# --- Debian package (cpack -G DEB, or the target "package") -----------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nestmark)
set(CPACK_PACKAGE_VENDOR "Nestmark developers")
set(CPACK_PACKAGE_CONTACT "Nestmark developers <nestmark@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Lines of at most 80 columns, as Debian's control files want them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Nestmark appends to one result file a block-marked listing of each C or"
  "C++ source it is given: every line is cut in front of each curly brace"
  "that counts, leading whitespace is dropped, and every piece is written"
  "behind a marker naming the enclosing brace blocks by number. The package"
  "holds the command nestmark-cli and, when built with it, the window"
  "nestmark.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

# The libraries come from dpkg-shlibdeps when it is there; fonts are no
# libraries, so they are named here: the window draws with "MS Sans Serif"
# from fonts-wine when it is installed, else with Liberation Sans Narrow.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
set(_depends)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: naming the package's libraries")
  list(APPEND _depends libc6 libstdc++6 libgcc-s1)
  if(TARGET nestmark)
    list(APPEND _depends libqt6widgets6 libqt6gui6 libqt6core6)
  endif()
endif()
if(TARGET nestmark)
  list(APPEND _depends fonts-liberation)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-wine)
endif()
list(JOIN _depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
