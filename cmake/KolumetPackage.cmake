# Debian packages through CPack: `cpack -G DEB` in the build directory.
#
#   libkolumet42-1     libkolumet42.so.1, the ten functions
#   libkolumet42x-1    libkolumet42x.so.1, the companion library
#                      Each depends on libc only, as worked out by
#                      dpkg-shlibdeps from the library's NEEDED entries: the
#                      companion is built from the same core, it does not
#                      link the main library.
#   libkolumet42-dev   the headers, the .so links, the .pc files and the
#                      CMake package of both libraries; depends on both
#                      run-time packages at the exact version, on Allegro's
#                      development package and on pkg-config, which the .pc
#                      files and the CMake package require
#
# One development package for both: kolumet42.hpp is one header over both
# libraries, kolumet42x.h includes kolumet42.h, and the CMake package's one
# set of targets names both files, so neither half is usable alone.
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
set(CPACK_COMPONENTS_ALL runtime companion dev)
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

set(_kolumet_x_soname libkolumet42x-${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_COMPANION_PACKAGE_NAME ${_kolumet_x_soname})
set(CPACK_DEBIAN_COMPANION_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_COMPANION_PACKAGE_SHLIBDEPS ON)
set(CPACK_COMPONENT_COMPANION_DESCRIPTION
    "exact 2D collision tests for Allegro 4 sprites - companion library\n\
Where two sprites touch, how much overlaps, where a move first hits and\n\
which way out, and tools for collision masks, beside the ten functions of\n\
libkolumet42.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkolumet42-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# pkg-config reads the .pc files, and the CMake package finds Allegro through
# it (find_dependency(PkgConfig)); liballegro4-dev does not pull it in.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "${_kolumet_soname} (= ${PROJECT_VERSION}), ${_kolumet_x_soname} (= ${PROJECT_VERSION}), liballegro4-dev, pkg-config")
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "exact 2D collision tests for Allegro 4 sprites - development files\n\
Headers (C and C++), pkg-config files and CMake package of kolumet42 and\n\
its companion library kolumet42x.")

# Debian wants the licence in every package, as share/doc/PACKAGE/copyright.
foreach(_kolumet_component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${_kolumet_component} _kolumet_upper)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${_kolumet_upper}_PACKAGE_NAME}
    RENAME copyright COMPONENT ${_kolumet_component})
endforeach()

include(CPack)
