# Allegro 4 as the imported target kolumet::allegro.
#
# The library itself only needs Allegro's headers: the three Allegro calls it
# makes (bitmap_color_depth, bitmap_mask_color, getpixel) are inline reads of
# the bitmap's vtable.  Tests, examples and the demo link liballeg.
if(NOT TARGET kolumet::allegro)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KOLUMET_ALLEGRO REQUIRED IMPORTED_TARGET allegro)
  add_library(kolumet::allegro ALIAS PkgConfig::KOLUMET_ALLEGRO)

  add_library(kolumet_allegro_headers INTERFACE)
  target_include_directories(kolumet_allegro_headers INTERFACE ${KOLUMET_ALLEGRO_INCLUDE_DIRS})
  target_compile_options(kolumet_allegro_headers INTERFACE ${KOLUMET_ALLEGRO_CFLAGS_OTHER})
  add_library(kolumet::allegro_headers ALIAS kolumet_allegro_headers)
endif()
