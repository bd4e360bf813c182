/*
 * Turns mangled names into readable text through the C++ ABI's demangler, which the type overload
 * and the stack walk both reach through the one string function.
 */
#include "async/DemangledName.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace async {

std::string DemangledName(const char* mangled) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

std::string DemangledName(const std::type_info& type) {
    return DemangledName(type.name());
}

std::vector<std::string> StackFrameNames(int skip) {
    constexpr int kMaxFrames = 48;
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    std::vector<std::string> names;
    // Frame 0 is this function: skip = 2 starts at frames[3].
    for (int i = skip + 1; i < count; ++i) {
        Dl_info info{};
        if (::dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr) {
            names.push_back(DemangledName(info.dli_sname));
        } else {
            // The zeroed info leaves dli_fname null when dladdr fails, which yields "?".
            names.emplace_back(info.dli_fname != nullptr ? info.dli_fname : "?");
        }
    }
    return names;
}

}  // namespace async
