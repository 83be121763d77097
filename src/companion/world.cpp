// A world of many sprites: the broad phase and the exact pair tests.
#include "walk.h"
