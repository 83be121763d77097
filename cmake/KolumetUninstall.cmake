# cmake -DKOLUMET_MANIFEST=BUILD/install_manifest.txt -P KolumetUninstall.cmake
#
# Removes every file that the last install from one build directory put in
# place (the list cmake --install writes), honouring DESTDIR as the install
# did, then the package's own directory once it is empty.  A file that is
# gone already is skipped, so a second run does nothing.
if(NOT EXISTS "${KOLUMET_MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: no ${KOLUMET_MANIFEST} (run cmake --install first)")
endif()
file(STRINGS "${KOLUMET_MANIFEST}" _files)
set(_dirs "")
foreach(_f IN LISTS _files)
  set(_path "$ENV{DESTDIR}${_f}")
  if(EXISTS "${_path}" OR IS_SYMLINK "${_path}")
    message(STATUS "Removing ${_path}")
    file(REMOVE "${_path}")
  endif()
  get_filename_component(_dir "${_path}" DIRECTORY)
  if(_dir MATCHES "/cmake/kolumet42$")
    list(APPEND _dirs "${_dir}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _dirs)
foreach(_dir IN LISTS _dirs)
  file(GLOB _left "${_dir}/*")
  if(IS_DIRECTORY "${_dir}" AND NOT _left)
    file(REMOVE_RECURSE "${_dir}")
  endif()
endforeach()
