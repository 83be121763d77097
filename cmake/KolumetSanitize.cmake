# KOLUMET_SANITIZE applies to every target of the build, so that the core,
# the shared library and the tests agree on one runtime.
if(KOLUMET_SANITIZE)
  set(_kolumet_san -fsanitize=${KOLUMET_SANITIZE} -fno-omit-frame-pointer)
  if(NOT KOLUMET_SANITIZE STREQUAL "thread")
    list(APPEND _kolumet_san -fno-sanitize-recover=all)
  endif()
  add_compile_options(${_kolumet_san})
  add_link_options(${_kolumet_san})
endif()
