# The Debian package: `cpack -G DEB` in a build configured as
# scripts/package.sh does (Release, no tests, installed under /usr).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelvor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmar Software")
set(CPACK_PACKAGE_CONTACT "Velmar Software <support@pelvor.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "municipal housing register client")
set(CPACK_PACKAGE_DESCRIPTION
    "The card index of families who applied for municipal housing: clerks\n\
register families and their members, find cards, move them between states,\n\
compute priority points, rank the families, print lists and certificates,\n\
export any list and keep an action log.\n\
Several workstations share one Firebird database; one machine alone uses\n\
the embedded engine on a local file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://pelvor.example.org")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs and plugins link (Qt 6, fbclient, libxlsxwriter,
# libzip, libsodium) come from dpkg-shlibdeps; what is loaded at run time is
# named here: the embedded Firebird engine for a local register, the fonts
# the printouts are laid out with, and xdg-open for opening exported files
# and the manual.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "firebird3.0-server-core, fonts-liberation2, fonts-dejavu-core, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins, qt6-wayland, firebird3.0-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server")

# The hooks the program's own tests use must never reach a package.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PelvorPackageCheck.cmake)
set(CPACK_PELVOR_TEST_HOOKS ${PELVOR_TEST_HOOKS})

include(CPack)
