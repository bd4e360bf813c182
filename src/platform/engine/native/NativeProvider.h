// Answers the native bridge's static calls (see `NativeBridge`). On a device the answers
// come from the application's native part; on the desktop from `DesktopNativeProvider`;
// tests install fakes.
//
// Thread affinity: `CallStatic` may be called from any thread; implementations must allow it.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

/// The error of a native call: unknown class or method, bad arguments, or a result of
/// the wrong type.
class NativeCallException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NativeProvider {
public:
    virtual ~NativeProvider() = default;
    /// Calls the static method `method` of `className` with `args` (a JSON array). Returns
    /// the result (null for none); throws `NativeCallException` when it cannot answer.
    virtual nlohmann::json CallStatic(const std::string& className, const std::string& method,
                                      const nlohmann::json& args) = 0;
};

}  // namespace engine
