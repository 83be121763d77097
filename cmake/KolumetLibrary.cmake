# kolumet_library(TARGET SOURCES file.cpp... CORE core... DEF file.def
#                 MAP file.map BUILDING BUILDING_DEFINE STATIC_DEFINE DEFINE
#                 [LINK lib...] [MATH] COMPILE_OPTIONS ...)
#
# One of the project's libraries, as a user links it: shared by default,
# static with -DBUILD_SHARED_LIBS=OFF (cmake/KolumetStaticArchive.cmake).
# Either way it shows a program exactly the names of its .def file:
#
#   Linux    the version script MAP, hidden visibility, --no-undefined
#   Windows  TARGET.dll exports the .def file's names at its fixed ordinals,
#            and imports from KERNEL32 and msvcrt only
#
# BUILDING marks the exported functions while the library is built;
# STATIC_DEFINE is what a program linking the archive sees.  LINK names the
# project's libraries this one brings with it (kolumet42x brings
# kolumet42).  MATH says that the code calls the C library's maths functions
# (sin, cos), which on ELF systems live in libm: a shared library links it
# itself, while a program that links the archive must link it too, so the
# archive's target (and its static .pc file, through the KOLUMET_MATH
# property) names it.  Sets KOLUMET_SHARED in the caller's scope.
include(KolumetStaticArchive)

function(kolumet_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "MATH" "DEF;MAP;BUILDING;STATIC_DEFINE"
                        "SOURCES;CORE;LINK;COMPILE_OPTIONS")
  if(NOT DEFINED BUILD_SHARED_LIBS OR BUILD_SHARED_LIBS)
    set(_shared ON)
    add_library(${target} SHARED ${arg_SOURCES})
    target_compile_options(${target} PRIVATE ${arg_COMPILE_OPTIONS})
    target_compile_definitions(${target} PRIVATE ${arg_BUILDING})
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:${arg_CORE}>)
  else()
    set(_shared OFF)
    kolumet_static_archive(${target} SOURCES ${arg_SOURCES}
      CORE ${arg_CORE}
      EXPORTS ${arg_DEF}
      DEFINE ${arg_STATIC_DEFINE} BUILDING ${arg_BUILDING}
      COMPILE_OPTIONS ${arg_COMPILE_OPTIONS})
  endif()
  set(KOLUMET_SHARED ${_shared} PARENT_SCOPE)
  set_target_properties(${target} PROPERTIES KOLUMET_MATH "${arg_MATH}")
  if(arg_MATH AND UNIX AND NOT APPLE AND NOT _shared)
    target_link_libraries(${target} INTERFACE m)
  endif()
  add_library(kolumet42::${target} ALIAS ${target})
  target_include_directories(${target}
    PUBLIC
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  )
  # Callers include <allegro.h> beside the headers and call Allegro
  # themselves, so linking a library brings Allegro along; the libraries
  # themselves do not link it.  Installed, the name comes from
  # kolumet42Config.cmake.
  target_link_libraries(${target} INTERFACE
    $<BUILD_INTERFACE:kolumet::allegro>
    $<INSTALL_INTERFACE:PkgConfig::kolumet42_allegro>
  )
  if(arg_LINK)
    target_link_libraries(${target} INTERFACE ${arg_LINK})
  endif()
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    # Linked by the C driver so that no C++ runtime library is pulled in.
    LINKER_LANGUAGE C
  )
  if(_shared)
    set_target_properties(${target} PROPERTIES
      VERSION ${PROJECT_VERSION}
      SOVERSION ${PROJECT_VERSION_MAJOR}
    )
  endif()

  if(_shared AND (CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME STREQUAL "FreeBSD"))
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${arg_MAP}"
      "LINKER:--as-needed"
    )
    if(NOT KOLUMET_SANITIZE)
      # Every symbol must resolve inside the library or libc.
      target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_MAP})
  endif()

  if(_shared AND WIN32)
    # The .def file pins the names and their ordinals and, being present,
    # keeps the linker from exporting anything else.  The gcc runtime is
    # linked in (64-bit arithmetic on i686 calls into libgcc), so the DLL
    # imports from KERNEL32 and msvcrt only.
    target_sources(${target} PRIVATE ${arg_DEF})
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target})
    target_link_options(${target} PRIVATE
      -static-libgcc -static-libstdc++
      "LINKER:--exclude-all-symbols"
      "LINKER:--no-undefined"
      # A .def name must match a cdecl symbol; never quietly bind it to an
      # @N-decorated stdcall one.
      "LINKER:--disable-stdcall-fixup"
    )
    # CMake appends the C++ driver's own libraries after the core, -lgcc_s
    # (libgcc's DLL import library) among them, and that would bind i686's
    # 64-bit division helpers to libgcc_s_dw2-1.dll; naming the static
    # libgcc right after the core binds them first.
    target_link_libraries(${target} PRIVATE gcc)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_DEF})
  endif()
endfunction()
