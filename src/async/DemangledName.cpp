#include "async/DemangledName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace async {

std::string DemangledName(const char* mangled) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

std::string DemangledName(const std::type_info& type) {
    return DemangledName(type.name());
}

}  // namespace async
