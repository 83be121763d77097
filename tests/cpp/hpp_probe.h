// The probe translation unit's one entry point (see hpp_probe.cpp).
#ifndef KOLUMET_TESTS_HPP_PROBE_H
#define KOLUMET_TESTS_HPP_PROBE_H

struct BITMAP;

// Runs every function of kolumet42.hpp on two bitmaps and folds the answers
// into one number, so the result can be compared with the test's own TU.
int kolumet_hpp_probe(BITMAP *a, BITMAP *b);

#endif
