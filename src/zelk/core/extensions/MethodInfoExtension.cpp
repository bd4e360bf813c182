/*
 * Invokes a method through its descriptor, requires the returned any to hold a non-null
 * AsyncOperation, and completes with the result of that operation's task.
 */
#include "zelk/core/extensions/MethodInfoExtension.h"

#include <memory>

#include "zelk/core/base/Exception.h"

namespace zelk::core {

async::Task<std::any> MethodInfoExtension::InvokeAsync(const coderuntime::MethodInfo* method, void* obj,
                                                       std::vector<std::any> parameters) {
    if (method == nullptr)
        throw ArgumentNullException("method");
    std::any result = method->Invoke(obj, parameters);
    // The pointer form of any_cast gives nullptr on a type mismatch instead of throwing, so the
    // check below can name the method.
    auto* operation = std::any_cast<std::shared_ptr<coderuntime::AsyncOperation>>(&result);
    if (operation == nullptr || *operation == nullptr) {
        throw InvalidOperationException("Method " + method->Name() + " returns " + method->ReturnTypeName() +
                                        ", not an asynchronous operation");
    }
    std::shared_ptr<coderuntime::AsyncOperation> running = *operation;
    co_return co_await running->Task;
}

}  // namespace zelk::core
