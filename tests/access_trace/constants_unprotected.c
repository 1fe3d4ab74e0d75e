/* constants.c with volatile defined away: the trace's stand-in. */
#define QUILLET_TRACE_UNPROTECTED
#include "constants.c"
