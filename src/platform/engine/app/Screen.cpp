/*
 * Holds one process-wide screen size in two plain variables, read and written without locking.
 */
#include "platform/engine/app/Screen.h"

namespace engine {
namespace {
float width = 1280;
float height = 720;
}  // namespace

float Screen::Width() {
    return width;
}
float Screen::Height() {
    return height;
}
void Screen::SetSize(float w, float h) {
    width = w;
    height = h;
}

}  // namespace engine
