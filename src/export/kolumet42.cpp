// The exported C interface.  Six functions forward to the core routine of
// the same name, untouched; the bounding-box tests and the version text live
// here.  Nothing in this file keeps state.
#include "kolumet42.h"

#include "../core/core.h"
#include "../core/window.h"

#ifdef _WIN32
// Only the basic types: <windows.h> would bring in the GDI's own BITMAP,
// which clashes with Allegro's.
#include <windef.h>
#endif

namespace core = kolumet::core;

namespace {
constexpr char version_text[] = KO_VERSION_STRING;
}

extern "C" {

KO_API int KO_CALL ko_check_bb_collision_bmp(BITMAP *spr1, BITMAP *spr2, int x1, int y1,
                                             int x2, int y2) {
    return core::rects_overlap(x1, y1, spr1->w, spr1->h, x2, y2, spr2->w, spr2->h);
}

KO_API int KO_CALL ko_check_bb_collision_general(int x1, int y1, int w1, int h1, int x2,
                                                 int y2, int w2, int h2) {
    return core::rects_overlap(x1, y1, w1, h1, x2, y2, w2, h2);
}

KO_API int KO_CALL ko_check_bb_collision_mask(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1,
                                              int x2, int y2) {
    return core::rects_overlap(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h);
}

KO_API int KO_CALL ko_check_pp_collision(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2,
                                         int y2) {
    return core::check_pp_collision(spr1, spr2, x1, y1, x2, y2);
}

KO_API int KO_CALL ko_check_pp_collision_amount(BITMAP *spr1, BITMAP *spr2, int x1, int y1,
                                                int x2, int y2, int vx, int vy) {
    return core::check_pp_collision_amount(spr1, spr2, x1, y1, x2, y2, vx, vy);
}

KO_API int KO_CALL ko_check_ppmask_collision(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1,
                                             int x2, int y2) {
    return core::check_ppmask_collision(m1, m2, x1, y1, x2, y2);
}

KO_API int KO_CALL ko_check_ppmask_collision_amount(LUMET_MASK *m1, LUMET_MASK *m2, int x1,
                                                    int y1, int x2, int y2, int vx, int vy) {
    return core::check_ppmask_collision_amount(m1, m2, x1, y1, x2, y2, vx, vy);
}

KO_API LUMET_MASK *KO_CALL ko_create_lumet_mask(BITMAP *bmp) {
    return core::create_lumet_mask(bmp);
}

KO_API void KO_CALL ko_destroy_lumet_mask(LUMET_MASK *mask) {
    core::destroy_lumet_mask(mask);
}

KO_API const char *KO_CALL ko_lumet_version_str(void) {
    return version_text;
}

#if defined(_WIN32) && !defined(KOLUMET42_STATIC)
// Loading runs no code of the library's own: every notification succeeds.
// The static library has none: the program's own DLL entry, if any, rules.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
#endif

}  // extern "C"
