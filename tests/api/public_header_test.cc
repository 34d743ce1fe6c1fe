// The public header as a C++ user includes it: none of its own helper macros
// stays defined (the C99 side is tests/api/public_header.c).
#include <gtest/gtest.h>

#include "cmht/cmht.h"

#ifdef CMHT_STATIC_ASSERT
#error "cmht.h leaves CMHT_STATIC_ASSERT defined"
#endif
#ifdef CMHT_AT
#error "cmht.h leaves CMHT_AT defined"
#endif

extern "C" int cmht_public_header_c_compiles(void);

TEST(PublicHeaderTest, CompilesAsC99AndCxxWithoutLeavingHelperMacros) {
  EXPECT_EQ(cmht_public_header_c_compiles(), CMHT_MAX_OPTIONS);
}
