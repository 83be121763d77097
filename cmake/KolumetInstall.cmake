# Install rules, pkg-config files, CMake package, uninstall target and
# Debian packages.
#
# A project that adds kolumet42 with add_subdirectory gets none of this by
# default: it decides itself what it installs and how it packages.
#
# The shared and the static build install into one prefix side by side, in
# either order, and each consumer gets the kind it asks for:
#
#                      shared build                static build
#   libraries          libkolumet42{,x}.so*        libkolumet42{,x}.a
#                      (Windows: .dll, .dll.a)
#   pkg-config         kolumet42.pc                kolumet42-static.pc
#                      kolumet42x.pc               kolumet42x-static.pc
#   CMake              kolumet42SharedTargets      kolumet42StaticTargets
#                      (find_package(kolumet42 COMPONENTS shared|static))
#
# A static build also installs kolumet42.pc and kolumet42x.pc, which then
# only name their -static modules, unless the shared build's files are
# there already: so a prefix that holds only the archives links them with
# the plain names, and the shared build's files are never replaced.
option(KOLUMET_INSTALL "Generate install rules (and CPack packaging at top level)"
       ${KOLUMET_TOP_LEVEL})
if(NOT KOLUMET_INSTALL)
  return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(_kolumet_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/kolumet42)
if(KOLUMET_SHARED)
  set(_kolumet_kind Shared)
else()
  set(_kolumet_kind Static)
endif()

# Components as Debian splits a library: one run-time package per library
# holds its versioned shared object and SONAME link; the development package
# holds the headers, the unversioned links, the archives and the build-system
# files of both.
install(TARGETS kolumet42
  EXPORT kolumet42${_kolumet_kind}Targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
)
install(TARGETS kolumet42x
  EXPORT kolumet42${_kolumet_kind}Targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT companion
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT companion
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

install(EXPORT kolumet42${_kolumet_kind}Targets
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
#
# The static modules name the archives by their paths: beside a shared
# library, -lkolumet42 would link the .so (or on Windows the DLL's import
# library).  A program that links an archive must also see its _STATIC
# define, or on Windows it would look for the functions in a DLL.
set(_kolumet_pcdir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(_kolumet_pc_files "")
foreach(_pc kolumet42 kolumet42x)
  string(TOUPPER ${_pc} _upper)
  if(KOLUMET_SHARED)
    set(_name ${_pc})
    set(_libs "-L\\\${libdir} -l${_pc}")
    set(_cflags "")
    set(_requires_main kolumet42)
  else()
    set(_name ${_pc}-static)
    set(_libs "\\\${libdir}/${CMAKE_STATIC_LIBRARY_PREFIX}${_pc}${CMAKE_STATIC_LIBRARY_SUFFIX}")
    get_target_property(_math ${_pc} KOLUMET_MATH)
    if(_math AND UNIX AND NOT APPLE)
      string(APPEND _libs " -lm")
    endif()
    set(_cflags " -D${_upper}_STATIC")
    set(_requires_main kolumet42-static)
  endif()
  set(_out ${PROJECT_BINARY_DIR}/pkgconfig/${_name}.pc)
  install(CODE "
    set(KOLUMET_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(KOLUMET_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(KOLUMET_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(KOLUMET_PC_VERSION \"${PROJECT_VERSION}\")
    set(KOLUMET_PC_NAME \"${_name}\")
    set(KOLUMET_PC_LIBS \"${_libs}\")
    set(KOLUMET_PC_CFLAGS \"${_cflags}\")
    set(KOLUMET_PC_REQUIRES_MAIN \"${_requires_main}\")
    foreach(_d LIBDIR INCLUDEDIR)
      if(NOT IS_ABSOLUTE \"\${KOLUMET_PC_\${_d}}\")
        set(KOLUMET_PC_\${_d} \"\\\${prefix}/\${KOLUMET_PC_\${_d}}\")
      endif()
    endforeach()
    configure_file(\"${PROJECT_SOURCE_DIR}/cmake/${_pc}.pc.in\" \"${_out}\" @ONLY)
  " COMPONENT dev)
  list(APPEND _kolumet_pc_files ${_out})
endforeach()
install(FILES ${_kolumet_pc_files} DESTINATION ${_kolumet_pcdir} COMPONENT dev)

if(NOT KOLUMET_SHARED)
  foreach(_pc kolumet42 kolumet42x)
    set(_alias ${PROJECT_BINARY_DIR}/pkgconfig-alias/${_pc}.pc)
    file(WRITE ${_alias}
"# Only the static library is installed here: this module is ${_pc}-static.
Name: ${_pc}
Description: ${_pc}, as ${_pc}-static
Version: ${PROJECT_VERSION}
Requires: ${_pc}-static = ${PROJECT_VERSION}
")
    # The shared build's module has no Requires of a -static module.
    install(CODE "
      set(_dir \"${_kolumet_pcdir}\")
      if(NOT IS_ABSOLUTE \"\${_dir}\")
        set(_dir \"\${CMAKE_INSTALL_PREFIX}/\${_dir}\")
      endif()
      set(_old \"\$ENV{DESTDIR}\${_dir}/${_pc}.pc\")
      set(_static_alias TRUE)
      if(EXISTS \"\${_old}\")
        file(STRINGS \"\${_old}\" _req REGEX \"^Requires:.*${_pc}-static\")
        if(NOT _req)
          set(_static_alias FALSE)
        endif()
      endif()
      if(_static_alias)
        file(INSTALL DESTINATION \"\${_dir}\" TYPE FILE FILES \"${_alias}\")
      else()
        message(STATUS \"Kept (the shared library's): \${_old}\")
      endif()
    " COMPONENT dev)
  endforeach()
endif()

# cmake --build BUILD --target uninstall removes what the last
# cmake --install of BUILD installed, as listed in its install_manifest.txt.
if(KOLUMET_TOP_LEVEL AND NOT TARGET uninstall)
  add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DKOLUMET_MANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
            -P ${PROJECT_SOURCE_DIR}/cmake/KolumetUninstall.cmake
    COMMENT "Removing the files of the last install"
    VERBATIM)
endif()

if(KOLUMET_TOP_LEVEL)
  include(KolumetPackage)
endif()
