// zelk-launcher: the player application. Grows into the full launch; for now it starts
// the log facade and reports that the framework is up.
#include "zelk/core/log/Log.h"

int main() {
    zelk::core::Log::Info("zelk-launcher starting");
    return 0;
}
