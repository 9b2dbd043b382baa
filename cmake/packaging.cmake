# How a Linux user gets Scoutly: beside the executable, `cmake --install`
# puts the desktop entry, the AppStream metadata and the icon in the hicolor
# theme; `cpack -G DEB` (or scripts/package) makes a Debian package from the
# same install rules.

include(GNUInstallDirs)

# The name the desktop knows the program by: the desktop entry, the AppStream
# component, the icon and the window's application id all carry it, and the
# files in data/ are named after it. It is a reverse-DNS name, as AppStream
# asks; the project has no domain of its own, so it takes the form used for
# projects without one.
set(SCOUTLY_APP_ID io.github.scoutly.Scoutly)
# The day this version was released, as the AppStream metadata gives it.
set(SCOUTLY_RELEASE_DATE 2026-12-22)
# The window announces itself to the desktop with the same id.
target_compile_definitions(scoutly PRIVATE SCOUTLY_APP_ID="${SCOUTLY_APP_ID}")

# The icon theme's sizes are rendered at build time from the drawing the
# window itself shows, so the two can never differ.
set(SCOUTLY_ICON_SIZES 16 32 48 64)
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

install(FILES ${PROJECT_SOURCE_DIR}/data/${SCOUTLY_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/${SCOUTLY_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS SCOUTLY_ICON_SIZES)
    install(FILES ${SCOUTLY_ICON_DIR}/${size}x${size}/apps/scoutly.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ${SCOUTLY_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/scoutly RENAME copyright)

# The Debian package: scoutly_<version>-1_<arch>.deb. dpkg-shlibdeps finds
# the libraries the executable links (Qt 6, GIO); the platform plugins that
# Qt loads at run time are not linked, so they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scoutly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Scoutly developers")
set(CPACK_PACKAGE_CONTACT "Scoutly developers <scoutly@localhost>")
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
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Launch asks GIO for a file's type; without the MIME database every file is
# of unknown type and has no default application.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info")
include(CPack)
