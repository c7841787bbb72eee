/*
 * Checks that parameter 0 defaults to 0.8 in plain units.
 */
#include <gtest/gtest.h>

#include "params/params.h"

TEST(ParamsSmoke, CatalogueHasDefaults) { EXPECT_FLOAT_EQ(quor::toPlain(0, quor::defaultNormalizedValue(0)), 0.8f); }
