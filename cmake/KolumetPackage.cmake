# Debian packages through CPack: `cpack -G DEB` in the build directory.
#
#   libkolumet42-1     the shared library; depends on libc only, as worked
#                      out by dpkg-shlibdeps from the library's NEEDED entries
#   libkolumet42-dev   headers, the .so link, kolumet42.pc and the CMake
#                      package; depends on the exact library version and on
#                      Allegro's development package and on pkg-config,
#                      which kolumet42.pc and the CMake package require
#
# Configure with -DCMAKE_INSTALL_PREFIX=/usr so that GNUInstallDirs picks
# Debian's multiarch library directory.
set(CPACK_PACKAGE_NAME kolumet42)
set(CPACK_PACKAGE_VENDOR "kolumet42")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "kolumet42 developers <kolumet42@localhost>" CACHE STRING
    "Maintainer field of the Debian packages")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

set(_kolumet_soname libkolumet42-${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${_kolumet_soname})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# A shlibs file, so that programs packaged against the library get the right
# dependency from their own dpkg-shlibdeps run, and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "exact 2D collision tests for Allegro 4 sprites - shared library\n\
Bounding-box, pixel-perfect and push-out tests between Allegro 4 bitmaps\n\
and one-bit-per-pixel collision masks, behind ten plain C functions.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkolumet42-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# pkg-config reads kolumet42.pc, and the CMake package finds Allegro through
# it (find_dependency(PkgConfig)); liballegro4-dev does not pull it in.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "${_kolumet_soname} (= ${PROJECT_VERSION}), liballegro4-dev, pkg-config")
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "exact 2D collision tests for Allegro 4 sprites - development files\n\
Headers (C and C++), pkg-config file and CMake package of kolumet42.")

# Debian wants the licence in every package, as share/doc/PACKAGE/copyright.
foreach(_kolumet_component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${_kolumet_component} _kolumet_upper)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${_kolumet_upper}_PACKAGE_NAME}
    RENAME copyright COMPONENT ${_kolumet_component})
endforeach()

include(CPack)
