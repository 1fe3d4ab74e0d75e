// inline_constants.c compiled as C++.
#include "inline_constants.c"
