# Which of the tests and the demo this build makes.
#
# KOLUMET_BUILD_TESTS and KOLUMET_BUILD_EXAMPLES are ON, OFF or AUTO (the
# default of a top-level build).  AUTO builds a part when what it needs is
# there and otherwise leaves it out, saying so in one status line, so that
# the library builds with Allegro alone.  ON makes a missing dependency an
# error that names the Debian package to install.  The examples in examples/
# need only Allegro; the demo needs Allegro's loadpng as well.
#
# Afterwards both variables are plain ON or OFF, and KOLUMET_BUILD_DEMO says
# whether the demo is built.
set(_kolumet_skipped "")

# kolumet_part(VAR OPTION WHAT FOUND DEPENDENCY PACKAGE) resolves VAR, asked
# for through OPTION, for a part that needs DEPENDENCY (Debian's PACKAGE),
# present when FOUND is true.
macro(kolumet_part var option what found dependency package)
  string(TOUPPER "${${option}}" _kolumet_want)
  if(NOT _kolumet_want STREQUAL "AUTO" AND NOT ${option})
    set(${var} OFF)
  elseif(${found})
    set(${var} ON)
  elseif(_kolumet_want STREQUAL "AUTO")
    set(${var} OFF)
    list(APPEND _kolumet_skipped "${what} (no ${dependency}, Debian package ${package})")
  else()
    message(FATAL_ERROR "${option}=${${option}}, but ${what} cannot be built without "
                        "${dependency}: apt-get install ${package}, or configure with "
                        "-D${option}=OFF")
  endif()
endmacro()

string(TOUPPER "${KOLUMET_BUILD_TESTS}" _kolumet_tests)
if(_kolumet_tests STREQUAL "AUTO" OR KOLUMET_BUILD_TESTS)
  find_package(GTest QUIET)
endif()
kolumet_part(KOLUMET_BUILD_TESTS KOLUMET_BUILD_TESTS "the tests" GTest_FOUND GoogleTest
             libgtest-dev)

string(TOUPPER "${KOLUMET_BUILD_EXAMPLES}" _kolumet_examples)
if(_kolumet_examples STREQUAL "AUTO" OR KOLUMET_BUILD_EXAMPLES)
  pkg_check_modules(KOLUMET_LOADPNG QUIET IMPORTED_TARGET loadpng)
endif()
kolumet_part(KOLUMET_BUILD_DEMO KOLUMET_BUILD_EXAMPLES "the demo" KOLUMET_LOADPNG_FOUND
             "Allegro's loadpng" libloadpng4-dev)
if(_kolumet_examples STREQUAL "AUTO")
  set(KOLUMET_BUILD_EXAMPLES ON)
endif()

if(_kolumet_skipped)
  list(JOIN _kolumet_skipped " and " _kolumet_skipped)
  message(STATUS "kolumet42: not building ${_kolumet_skipped}")
endif()
