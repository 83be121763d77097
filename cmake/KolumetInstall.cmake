# Install rules, pkg-config file, CMake package and Debian packages.
#
# A project that adds kolumet42 with add_subdirectory gets none of this by
# default: it decides itself what it installs and how it packages.
option(KOLUMET_INSTALL "Generate install rules (and CPack packaging at top level)"
       ${KOLUMET_TOP_LEVEL})
if(NOT KOLUMET_INSTALL)
  return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(_kolumet_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/kolumet42)

# Two components, as Debian splits a library: the run-time package holds the
# versioned shared object and its SONAME link, the development package the
# headers, the unversioned link and the build-system files.
install(TARGETS kolumet42 kolumet42x
  EXPORT kolumet42Targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
)
install(FILES
  ${PROJECT_SOURCE_DIR}/include/kolumet42.h
  ${PROJECT_SOURCE_DIR}/include/kolumet42.hpp
  ${PROJECT_SOURCE_DIR}/include/kolumet42x.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT dev
)

install(EXPORT kolumet42Targets
  NAMESPACE kolumet42::
  DESTINATION ${_kolumet_cmakedir}
  COMPONENT dev
)
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/kolumet42Config.cmake.in
  ${PROJECT_BINARY_DIR}/kolumet42Config.cmake
  INSTALL_DESTINATION ${_kolumet_cmakedir}
)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/kolumet42ConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion
)
install(FILES
  ${PROJECT_BINARY_DIR}/kolumet42Config.cmake
  ${PROJECT_BINARY_DIR}/kolumet42ConfigVersion.cmake
  DESTINATION ${_kolumet_cmakedir}
  COMPONENT dev
)

# The .pc files name absolute directories, so they are written when
# installing: the prefix is then the one actually used (cmake --install
# --prefix, or the packaging prefix under CPack), not the one chosen at
# configure time.
# A program that links a static library must see its _STATIC define, or on
# Windows it would look for the functions in a DLL.
foreach(_pc kolumet42 kolumet42x)
  string(TOUPPER ${_pc} _upper)
  if(KOLUMET_SHARED)
    set(_kolumet_pc_cflags "")
  else()
    set(_kolumet_pc_cflags " -D${_upper}_STATIC")
  endif()
  set(_kolumet_pc_in ${PROJECT_SOURCE_DIR}/cmake/${_pc}.pc.in)
  set(_kolumet_pc_out ${PROJECT_BINARY_DIR}/pkgconfig/${_pc}.pc)
  install(CODE "
    set(KOLUMET_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(KOLUMET_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(KOLUMET_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(KOLUMET_PC_VERSION \"${PROJECT_VERSION}\")
    set(KOLUMET_PC_CFLAGS \"${_kolumet_pc_cflags}\")
    foreach(_d LIBDIR INCLUDEDIR)
      if(NOT IS_ABSOLUTE \"\${KOLUMET_PC_\${_d}}\")
        set(KOLUMET_PC_\${_d} \"\\\${prefix}/\${KOLUMET_PC_\${_d}}\")
      endif()
    endforeach()
    configure_file(\"${_kolumet_pc_in}\" \"${_kolumet_pc_out}\" @ONLY)
  " COMPONENT dev)
  install(FILES ${_kolumet_pc_out}
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT dev
  )
endforeach()

if(KOLUMET_TOP_LEVEL)
  include(KolumetPackage)
endif()
