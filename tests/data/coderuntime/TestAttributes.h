// Attribute classes that the test modules attach and the tests look for.
#pragma once

#include <string>

namespace testmodules {

struct Tag {
    std::string value;
};
struct Unused {};

}  // namespace testmodules
