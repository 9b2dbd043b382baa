# How a Linux user gets Scoutly: beside the executable, `cmake --install`
# puts the desktop entry, the AppStream metadata, the icon in the hicolor
# theme, the manual page and the Debian copyright and changelog files;
# `cpack -G DEB` (or scripts/package) makes a Debian package from the same
# install rules.

include(GNUInstallDirs)

# The name the desktop knows the program by: the desktop entry, the AppStream
# component, the icon and the window's application id all carry it, and the
# files in data/ are named after it. It is a reverse-DNS name, as AppStream
# asks; the project has no domain of its own, so it takes the form used for
# projects without one.
set(SCOUTLY_APP_ID io.github.scoutly.Scoutly)
# The day this version was released: the AppStream release, the manual page
# and the Debian changelog show it.
set(SCOUTLY_RELEASE_DATE 2026-12-22)
# The Debian package's maintainer. The project has no mail address of its
# own, so the default names the developers at the reserved .invalid domain,
# which can never be mistaken for a real address; whoever publishes the
# package sets their own with -DSCOUTLY_MAINTAINER="Full Name <address>".
set(SCOUTLY_MAINTAINER "Scoutly developers <developers@scoutly.invalid>" CACHE STRING
    "The Debian package's maintainer, as: Full Name <address>")

# The program answers --version and announces itself to the desktop with the
# same name, version and id as its metadata.
target_compile_definitions(scoutly PRIVATE
    SCOUTLY_NAME="${PROJECT_NAME}"
    SCOUTLY_VERSION="${PROJECT_VERSION}"
    SCOUTLY_APP_ID="${SCOUTLY_APP_ID}"
)

# The icon theme's sizes are rendered at build time from the drawing the
# window itself shows, so the two can never differ.
set(SCOUTLY_ICON_SIZES 16 32 48 64 128 256)
set(SCOUTLY_ICON_DIR ${PROJECT_BINARY_DIR}/icons)

add_executable(scoutly_render_icons
    ${PROJECT_SOURCE_DIR}/tools/render_icons.cpp
    ${PROJECT_SOURCE_DIR}/src/app/icon.cpp
)
target_include_directories(scoutly_render_icons PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(scoutly_render_icons PRIVATE Qt6::Gui)

set(scoutly_icon_files)
foreach(size IN LISTS SCOUTLY_ICON_SIZES)
    list(APPEND scoutly_icon_files ${SCOUTLY_ICON_DIR}/${size}x${size}/apps/scoutly.png)
endforeach()

add_custom_command(
    OUTPUT ${scoutly_icon_files}
    COMMAND scoutly_render_icons ${SCOUTLY_ICON_DIR}
    DEPENDS scoutly_render_icons
    COMMENT "Rendering the icon for the hicolor theme"
    VERBATIM
)
add_custom_target(scoutly_icons ALL DEPENDS ${scoutly_icon_files})

# The manual page and the Debian changelog take the version and the release
# date from here; the copyright file takes its notice and licence text from
# LICENSE. Debian wants both text files compressed to the utmost and without
# a time stamp (gzip -9n), so the package is the same whenever it is built.
set(SCOUTLY_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
execute_process(
    COMMAND date -u -d "${SCOUTLY_RELEASE_DATE}" -R
    OUTPUT_VARIABLE SCOUTLY_RELEASE_DATE_RFC2822
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY
)
set(SCOUTLY_DEBIAN_REVISION 1)
configure_file(${PROJECT_SOURCE_DIR}/data/scoutly.1.in ${SCOUTLY_DOC_DIR}/scoutly.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/changelog.Debian.in ${SCOUTLY_DOC_DIR}/changelog.Debian @ONLY)

# The copyright file in Debian's machine-readable format: one paragraph for
# every file, with LICENSE's own notice and its text as the licence.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE scoutly_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" scoutly_notice "${scoutly_license}")
if(NOT scoutly_notice)
    message(FATAL_ERROR "LICENSE has no line 'Copyright (c) YEAR HOLDER'")
endif()
set(SCOUTLY_COPYRIGHT_NOTICE "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^[^\n]*\n+Copyright[^\n]*\n+" "" scoutly_license_text "${scoutly_license}")
string(STRIP "${scoutly_license_text}" scoutly_license_text)
string(REGEX REPLACE "\n\n" "\n.\n" scoutly_license_text "${scoutly_license_text}")
string(REGEX REPLACE "\n" "\n " SCOUTLY_LICENSE_TEXT " ${scoutly_license_text}")
configure_file(${PROJECT_SOURCE_DIR}/data/copyright.in ${SCOUTLY_DOC_DIR}/copyright @ONLY)

set(scoutly_gzipped)
foreach(name IN ITEMS scoutly.1 changelog.Debian)
    add_custom_command(
        OUTPUT ${SCOUTLY_DOC_DIR}/${name}.gz
        COMMAND gzip -9nf -k ${SCOUTLY_DOC_DIR}/${name}
        DEPENDS ${SCOUTLY_DOC_DIR}/${name}
        COMMENT "Compressing ${name}"
        VERBATIM
    )
    list(APPEND scoutly_gzipped ${SCOUTLY_DOC_DIR}/${name}.gz)
endforeach()
add_custom_target(scoutly_docs ALL DEPENDS ${scoutly_gzipped})

install(FILES ${PROJECT_SOURCE_DIR}/data/${SCOUTLY_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/${SCOUTLY_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Scoutly is offered for folders in the file managers' own context menus:
# the desktop entry claims no file type, so that it never becomes the
# default application for folders (see data/file-manager).
install(FILES ${PROJECT_SOURCE_DIR}/data/file-manager/${SCOUTLY_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/file-manager/actions)
install(FILES ${PROJECT_SOURCE_DIR}/data/kio/${SCOUTLY_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus)
foreach(size IN LISTS SCOUTLY_ICON_SIZES)
    install(FILES ${SCOUTLY_ICON_DIR}/${size}x${size}/apps/scoutly.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ${SCOUTLY_APP_ID}.png)
endforeach()
install(FILES ${SCOUTLY_DOC_DIR}/scoutly.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${SCOUTLY_DOC_DIR}/copyright ${SCOUTLY_DOC_DIR}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/scoutly)
install(FILES ${PROJECT_SOURCE_DIR}/data/scoutly.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME scoutly)

# The Debian package: scoutly_<version>-1_<arch>.deb. dpkg-shlibdeps finds
# the libraries the executable links (Qt 6, GLib, whose package holds the
# GIO that the program loads when it needs it); the platform plugins that
# Qt loads at run time are not linked, so they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scoutly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Scoutly developers")
set(CPACK_PACKAGE_CONTACT "${SCOUTLY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "classic desktop file finder")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Scoutly finds files by wildcard name or by the text they contain, under\n"
    "one directory or over whole drives, in one fixed-size grey window in the\n"
    "manner of a Windows 3.x utility. Stop ends a search at once; a found\n"
    "file's size, date and time are shown with a click, and the selected\n"
    "files can be launched with their default applications or deleted."
)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SCOUTLY_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Launch asks GIO for a file's type; without the MIME database every file is
# of unknown type and has no default application.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info")
include(CPack)
