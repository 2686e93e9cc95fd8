#include <gtest/gtest.h>
TEST(LumoTool, Placeholder) {}
