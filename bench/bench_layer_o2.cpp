// overlap_point through the C++ face, built at -O2 (bench/CMakeLists.txt).
#define KOBENCH_FACE O2
#include "layer_face.h"
