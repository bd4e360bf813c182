// Test entry point shared by every test binary.
#include <gtest/gtest.h>

#include <cstdlib>

// Leaks of system libraries that LeakSanitizer sees at exit and we cannot free: the
// session bus connection SDL's video start-up opens and keeps for the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    // No test, nor a launcher a test starts, may open a browser.
    ::setenv("ZELK_NO_URL_OPENER", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
