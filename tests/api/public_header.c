/* The public header as a C99 user includes it: it compiles, and leaves none
 * of its own helper macros behind. */
#include "cmht/cmht.h"

#ifdef CMHT_STATIC_ASSERT
#error "cmht.h leaves CMHT_STATIC_ASSERT defined"
#endif
#ifdef CMHT_AT
#error "cmht.h leaves CMHT_AT defined"
#endif

/* A user may name a macro of its own the same way. */
#define CMHT_STATIC_ASSERT(c) ((void)0)

int cmht_public_header_c_compiles(void);
int cmht_public_header_c_compiles(void) { return CMHT_MAX_OPTIONS; }
