// Masks of turned, scaled and stretched sprites.
#include "walk.h"
