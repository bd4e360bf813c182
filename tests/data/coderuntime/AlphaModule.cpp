// "Test.Alpha": two types with run-on-load methods in a known order, attributes on a type,
// and the methods the invocation tests call.
#include <memory>
#include <stdexcept>
#include <string>

#include "Journal.h"
#include "TestAttributes.h"
#include "async/Task.h"
#include "platform/coderuntime/ModuleBuilder.h"

namespace {

using coderuntime::Access;
using coderuntime::RuntimeInitializeOnLoadMethod;

class Boot {
public:
    // Being a member, this can take the addresses of private methods. The marker is on First,
    // Instance and Second but not on Unmarked, and Instance needs an object. Each method journals
    // its own name, so the journal shows exactly which ones ran and in what order.
    static void DescribeType(coderuntime::TypeBuilder<Boot>& type) {
        type.Attribute(testmodules::Tag{"first tag"})
            .Attribute(testmodules::Tag{"second tag"})
            .StaticMethod("First", &First, Access::NonPublic, RuntimeInitializeOnLoadMethod{})
            .StaticMethod("Unmarked", &Unmarked, Access::Public)
            .Method("Instance", &Boot::Instance, Access::Public, RuntimeInitializeOnLoadMethod{})
            .StaticMethod(
                "Second", &Second, Access::Public,
                RuntimeInitializeOnLoadMethod{RuntimeInitializeOnLoadMethod::LoadType::BeforeSceneLoad});
    }

private:
    static void First() { testjournal::Write("Boot.First"); }
    static void Second() { testjournal::Write("Boot.Second"); }
    static void Unmarked() { testjournal::Write("Boot.Unmarked"); }
    void Instance() { testjournal::Write("Boot.Instance"); }
};

class Later {
public:
    static void DescribeType(coderuntime::TypeBuilder<Later>& type) {
        type.StaticMethod("Only", &Only, Access::NonPublic, RuntimeInitializeOnLoadMethod{});
    }

private:
    // The only method of the second type; its entry shows where this type comes relative to Boot.
    static void Only() { testjournal::Write("Later.Only"); }
};

class Api {
public:
    // Gives Scale some object state to read: on a fresh object, Scale(5) is 15.
    int factor = 3;

    static async::Task<int> Twice(int x) { co_return x * 2; }
    static async::Task<> Quiet() {
        testjournal::Write("Api.Quiet");
        co_return;
    }
    // The shared_ptr is taken by value, so the coroutine frame keeps the promise alive while it
    // waits. The caller keeps its own pointer to set the result later.
    static async::Task<int> WaitFor(std::shared_ptr<async::Promise<int>> promise) {
        co_return co_await promise->GetTask();
    }
    // The unreachable co_return makes this a coroutine, so a caller gets a failed task and not an
    // exception from the call.
    static async::Task<int> Fails() {
        throw std::runtime_error("Api.Fails failed");
        co_return 0;
    }
    static void Plain() { testjournal::Write("Api.Plain"); }
    static std::string Join(std::string a, const std::string& b) { return a + b; }
    int Scale(int x) const { return x * factor; }
};

}  // namespace

// Boot is added before Later. Both describe themselves through DescribeType, while Api has no such
// member and passes its description as a lambda, which works because its methods are public.
CODERUNTIME_MODULE("Test.Alpha", "2.1.0.0") {
    module.AddType<Boot>("Boot", "Test.Alpha.Boot");
    module.AddType<Later>("Later", "Test.Alpha.Later");
    module.AddType<Api>("Api", "Test.Alpha.Api", [](coderuntime::TypeBuilder<Api>& type) {
        type.StaticMethod("Twice", &Api::Twice, Access::Public)
            .StaticMethod("Quiet", &Api::Quiet, Access::Public)
            .StaticMethod("WaitFor", &Api::WaitFor, Access::Public)
            .StaticMethod("Fails", &Api::Fails, Access::Public)
            .StaticMethod("Plain", &Api::Plain, Access::Public)
            .StaticMethod("Join", &Api::Join, Access::Public)
            .Method("Scale", &Api::Scale, Access::Public);
    });
}
