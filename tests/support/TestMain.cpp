// Test entry point shared by every test binary.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // No test, nor a launcher a test starts, may open a browser.
    ::setenv("ZELK_NO_URL_OPENER", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
