# kolumet_static_archive(TARGET SOURCES file.cpp... CORE core EXPORTS file.def
#                        DEFINE STATIC_DEFINE [BUILDING BUILDING_DEFINE]
#                        COMPILE_OPTIONS ...)
#
# A static library: one archive member holding the exported layer and the
# whole core, in which only the names of the .def file stay global (the ten
# ko_ functions for libkolumet42.a, the kox_ ones for libkolumet42x.a).
# DEFINE is what the library's own sources and every program that links the
# archive see (KOLUMET42_STATIC); BUILDING marks the exported functions
# visible on ELF.
#
# An archive of the plain objects would hand every core routine to the
# program that links it, as a global name that can clash with the program's
# own.  So the objects are joined first, as a shared library would join
# them, and then everything but the ten names is made local:
#
#   export/kolumet42.cpp.o ─┐   ld -r (partial link)          objcopy
#   libkolumet42_core.a ────┴─> kolumet42_all.o ─> ten globals, the rest local
#       (every member,                                         │
#        whatever it holds)                                    └─> libkolumet42.a
#
# On ELF the partial link also resolves the COMDAT groups of inline functions
# (--force-group-allocation): one copy stays, as a plain section, so that
# making its name local cannot leave the program's linker with a group whose
# name it shares with the program's own copy.  What the member still needs
# from outside stays undefined and comes from the program's link as usual:
# the C library, and libgcc, which every gcc or clang link brings (its
# helpers, the CPU model that __builtin_cpu_supports reads, and on i686
# Windows the frame registration that the compiler driver asks for in every
# link it makes, this one included).  Nothing needs the C++ runtime;
# tests/check_static.sh checks both.
#
# On Windows, .refptr.NAME symbols stay global as well: mingw's compiler
# makes one per datum of another module (__cpu_model, say) as a COMDAT
# shared by every object of the program that uses that datum.
function(kolumet_static_archive target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "CORE;EXPORTS;DEFINE;BUILDING"
                        "SOURCES;COMPILE_OPTIONS")

  set(_objects ${target}_objects)
  add_library(${_objects} OBJECT ${arg_SOURCES})
  target_compile_options(${_objects} PRIVATE ${arg_COMPILE_OPTIONS})
  target_link_libraries(${_objects} PRIVATE ${arg_CORE})
  # Not the BUILDING define on Windows: that would mark the functions
  # dllexport, and a program linking the archive would export them.
  target_compile_definitions(${_objects} PRIVATE ${arg_DEFINE})
  if(arg_BUILDING AND NOT WIN32)
    target_compile_definitions(${_objects} PRIVATE ${arg_BUILDING})
  endif()
  set_target_properties(${_objects} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
  )

  # The names to keep, read from the .def file that pins the DLL's exports;
  # i686 Windows decorates C names with a leading underscore.
  file(STRINGS ${arg_EXPORTS} _lines REGEX "^[ \t]+kox?_[a-z0-9_]+")
  set(_keep "")
  foreach(_line IN LISTS _lines)
    string(REGEX MATCH "kox?_[a-z0-9_]+" _name "${_line}")
    if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(APPEND _keep "_${_name}\n")
    else()
      string(APPEND _keep "${_name}\n")
    endif()
  endforeach()
  if(WIN32)
    string(APPEND _keep ".refptr.*\n")
  endif()
  set(_keep_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_globals.txt)
  file(WRITE ${_keep_file} "${_keep}")

  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "A static kolumet42 needs objcopy (binutils)")
  endif()
  set(_group_flag "")
  if(NOT WIN32 AND NOT APPLE)
    set(_group_flag "-Wl,--force-group-allocation")
  endif()
  set(_joined ${CMAKE_CURRENT_BINARY_DIR}/${target}_all${CMAKE_C_OUTPUT_EXTENSION})
  add_custom_command(OUTPUT ${_joined}
    COMMAND ${CMAKE_CXX_COMPILER} -r -nostdlib ${_group_flag} -o ${_joined}
            $<TARGET_OBJECTS:${_objects}>
            -Wl,--whole-archive $<TARGET_FILE:${arg_CORE}> -Wl,--no-whole-archive
    COMMAND ${CMAKE_OBJCOPY} --wildcard --keep-global-symbols=${_keep_file} ${_joined}
    DEPENDS ${_objects} $<TARGET_OBJECTS:${_objects}> ${arg_CORE} ${_keep_file}
    COMMAND_EXPAND_LISTS
    COMMENT "Joining ${target} into one object whose only globals are its exports"
    VERBATIM)
  set_source_files_properties(${_joined} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)

  add_library(${target} STATIC ${_joined})
  # Programs that link the archive must not mark the functions dllimport.
  target_compile_definitions(${target} INTERFACE ${arg_DEFINE})
endfunction()
