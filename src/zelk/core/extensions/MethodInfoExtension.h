// Calling a task-returning method of a code module and awaiting its result.
//
//   const auto* method = CommonUtils::GetType("Hotfix.Login")->GetMethod("FetchProfileAsync");
//   std::any profile = co_await MethodInfoExtension::InvokeAsync(method, nullptr, {std::string("id-7")});
//
// Thread affinity: the method runs on the calling thread; the returned task completes
// where the method's own task does and resumes its awaiter as every async::Task does.
#pragma once

#include <any>
#include <vector>

#include "async/Task.h"
#include "platform/coderuntime/TypeInfo.h"

namespace zelk::core {

class MethodInfoExtension {
public:
    /// Calls `method` on `obj` (nullptr for a static method; for an instance method a
    /// pointer to the declaring class) with `parameters`, awaits the `async::Task` it
    /// returns and completes with its value (an empty any for `Task<void>`). Every error
    /// completes the returned task rather than leaving this call: InvalidOperationException
    /// for a method that returns anything but a task, ArgumentNullException for a null
    /// method, coderuntime::InvocationException for wrong arguments, and the errors of the
    /// call and of the awaited task unchanged.
    static async::Task<std::any> InvokeAsync(const coderuntime::MethodInfo* method, void* obj,
                                             std::vector<std::any> parameters);
};

}  // namespace zelk::core
