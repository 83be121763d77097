# KOLUMET_BUILD_FUZZ: libFuzzer needs clang.  Every target of the build gets
# libFuzzer's coverage hooks (-fsanitize=fuzzer-no-link), so the fuzzer is
# guided by the branches of the library itself and not only of the target;
# the fuzz target alone links libFuzzer's main.  Unless KOLUMET_SANITIZE asks
# for something else, a fuzz build runs under ASan and UBSan (set here before
# KolumetSanitize reads it, so that every sanitizer-aware part of the build
# sees it).
if(KOLUMET_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KOLUMET_BUILD_FUZZ needs clang: configure with "
                        "-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  if(NOT KOLUMET_SANITIZE)
    set(KOLUMET_SANITIZE "address,undefined")
  endif()
endif()
