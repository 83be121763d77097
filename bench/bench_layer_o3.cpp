// overlap_point through the C++ face, built at -O3 (bench/CMakeLists.txt).
#define KOBENCH_FACE O3
#include "layer_face.h"
