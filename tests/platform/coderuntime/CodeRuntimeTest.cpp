/*
 * Checks loading code modules from bytes, the signature rules around that, lookup, invocation and
 * supplementary metadata. Modules go into a registry shared by the whole process, and no test here
 * takes one out again. A test that expects a module to be absent therefore needs a name that no
 * earlier test has loaded. Refusals are checked twice where possible: by the exception and by a
 * registry that has not changed. The metadata tests at the end first check the comparison and the
 * parser alone, then the shared host state.
 */
#include "platform/coderuntime/CodeRuntime.h"

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Journal.h"
#include "TestAttributes.h"
#include "platform/coderuntime/detail/MemoryFile.h"
#include "support/CodeModules.h"

// A built-in module of this test binary, registered when the binary loads. It claims a
// type name that the module "Order.C" also describes: lookup must answer with the module
// that registered first.
namespace {
// Gives AddType a C++ type to bind to; its content does not matter, since only the names and the
// attribute are looked at.
struct BuiltinThing {};
}  // namespace
CODERUNTIME_BUILTIN_MODULE(TestBuiltin, "Test.Builtin", "0.9.0.0") {
    module.AddType<BuiltinThing>(
        "Startup", "Order.C.Startup",
        [](coderuntime::TypeBuilder<BuiltinThing>& type) { type.Attribute(testmodules::Tag{"builtin"}); });
}

namespace coderuntime {
namespace {

using test::LoadTestModuleOnce;
using test::SignedTestModule;
using test::TestIdentity;
using test::TestModuleBytes;

// Keeps the order of the list, so comparing the names also checks the order of the methods.
std::vector<std::string> Names(const std::vector<const MethodInfo*>& methods) {
    std::vector<std::string> names;
    for (const MethodInfo* m : methods)
        names.push_back(m->Name());
    return names;
}

// What a loader of hot-update code does right after a load.
void RunOnLoad(const ModuleInfo& module) {
    // Walks static methods only, so a marked instance method is never called with a null object.
    // IsRunOnLoad then drops the unmarked ones.
    for (const TypeInfo* type : module.Types()) {
        for (const MethodInfo* method : type->StaticMethods()) {
            if (CodeRuntime::IsRunOnLoad(*method))
                method->Invoke(nullptr, {});
        }
    }
}

TEST(CodeRuntime, ModuleFromBytesDescribesItsTypesMethodsAndAttributes) {
    const ModuleInfo& alpha = LoadTestModuleOnce("Test.Alpha");
    EXPECT_EQ(alpha.FullName(), "Test.Alpha, Version=2.1.0.0");
    EXPECT_FALSE(alpha.IsBuiltin());
    // Fatal on purpose: the lines below index into this list.
    ASSERT_EQ(alpha.Types().size(), 3u);
    const TypeInfo& boot = *alpha.Types()[0];
    EXPECT_EQ(boot.Name(), "Boot");
    EXPECT_EQ(boot.FullName(), "Test.Alpha.Boot");
    EXPECT_EQ(boot.Module(), &alpha);
    EXPECT_EQ(alpha.Types()[2]->FullName(), "Test.Alpha.Api");

    // Declaration order; the instance method is a method of the type but not static.
    ASSERT_EQ(boot.Methods().size(), 4u);
    // "Instance" is the fourth method and is missing here. The other three keep their declaration
    // order, which the run-on-load order depends on.
    EXPECT_EQ(Names(boot.StaticMethods()), (std::vector<std::string>{"First", "Unmarked", "Second"}));
    const MethodInfo* first = boot.GetMethod("First");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsStatic());
    // A private method is still described, so that a loader can find and run it.
    EXPECT_FALSE(first->IsPublic());
    EXPECT_EQ(first->DeclaringType(), &boot);
    EXPECT_FALSE(boot.GetMethod("Instance")->IsStatic());
    EXPECT_TRUE(boot.GetMethod("Instance")->HasAttribute<RuntimeInitializeOnLoadMethod>());

    // The first attribute of the class asked for; none of a class never attached.
    ASSERT_NE(boot.GetAttribute<testmodules::Tag>(), nullptr);
    EXPECT_EQ(boot.GetAttribute<testmodules::Tag>()->value, "first tag");
    EXPECT_EQ(boot.GetAttribute<testmodules::Unused>(), nullptr);

    const MethodInfo* twice = alpha.Types()[2]->GetMethod("Twice");
    EXPECT_TRUE(twice->ReturnsTask());
    EXPECT_EQ(twice->ReturnTypeName(), "async::Task<int>");
    EXPECT_FALSE(alpha.Types()[2]->GetMethod("Plain")->ReturnsTask());
    // The lookup across modules returns the same TypeInfo object that the module lists, so types
    // can be compared by address.
    EXPECT_EQ(CodeRuntime::FindType("Test.Alpha.Later"), alpha.Types()[1]);
}

TEST(CodeRuntime, RunOnLoadTakesMarkedStaticMethodsInTypeThenMethodOrder) {
    const ModuleInfo& alpha = LoadTestModuleOnce("Test.Alpha");
    // The journal is shared by the process. Clearing it drops whatever earlier calls wrote, so the
    // entries below come from this run alone.
    testjournal::Clear();
    RunOnLoad(alpha);
    // Private and public static methods with the marker; not the unmarked one, not the
    // instance method that carries the marker.
    EXPECT_EQ(testjournal::Entries(), (std::vector<std::string>{"Boot.First", "Boot.Second", "Later.Only"}));
}

TEST(CodeRuntime, InvokeConvertsArgumentsExactlyAndRefusesWrongCalls) {
    const TypeInfo* api = LoadTestModuleOnce("Test.Alpha").GetType("Test.Alpha.Api");
    ASSERT_NE(api, nullptr);
    std::vector<std::any> args{std::string("ab"), std::string("cd")};
    EXPECT_EQ(std::any_cast<std::string>(api->GetMethod("Join")->Invoke(nullptr, args)), "abcd");
    // A method without a result gives back an empty any, not one that holds a placeholder.
    EXPECT_FALSE(api->GetMethod("Plain")->Invoke(nullptr, {}).has_value());

    // The second any holds a `const char*`, not a std::string. Argument types must match exactly,
    // so the call is refused although C++ itself would convert.
    std::vector<std::any> wrongType{std::string("ab"), "cd"};
    EXPECT_THROW(api->GetMethod("Join")->Invoke(nullptr, wrongType), InvocationException);
    std::vector<std::any> tooFew{std::string("ab")};
    EXPECT_THROW(api->GetMethod("Join")->Invoke(nullptr, tooFew), InvocationException);
    std::vector<std::any> one{3};
    EXPECT_THROW(api->GetMethod("Scale")->Invoke(nullptr, one), InvocationException);

    // A task-returning method hands back the running operation.
    std::vector<std::any> twenty{20};
    std::any result = api->GetMethod("Twice")->Invoke(nullptr, twenty);
    // The pointer form of any_cast gives null on another type instead of throwing, and it points
    // into `result`, which must stay alive while `operation` is used.
    auto* operation = std::any_cast<std::shared_ptr<AsyncOperation>>(&result);
    ASSERT_NE(operation, nullptr);
    // The task's value arrives in an any of its own: 20 doubled is 40.
    EXPECT_EQ(std::any_cast<int>((*operation)->Task.Get()), 40);
}

TEST(CodeRuntime, SignedModuleLoadsUnderAnyAcceptedKey) {
    const PublicKey other = PublicKeyOf(std::array<uint8_t, 32>{1, 2, 3});
    // The key that fits stands second, so the check has to go on after the first one fails.
    const std::vector<PublicKey> keys{other, test::TestPublicKey()};
    const ModuleInfo& module =
        CodeRuntime::LoadSignedModule(SignedTestModule("Order.A"), TestIdentity("Order.A"), keys);
    EXPECT_EQ(module.Name(), "Order.A");
    EXPECT_EQ(CodeRuntime::FindModule("Order.A"), &module);
}

TEST(CodeRuntime, RefusedSignaturesOpenNothing) {
    const std::vector<PublicKey> keys{test::TestPublicKey()};
    const std::vector<PublicKey> otherKeys{PublicKeyOf(std::array<uint8_t, 32>{9})};
    // Both changes flip a single bit: here one in the content, a third of the way in, and below
    // the top bit of the last byte, which belongs to the signature at the end.
    std::vector<uint8_t> changed = SignedTestModule("Tamper.A");
    changed[changed.size() / 3] ^= 0x01;  // a byte of the plain part, after signing
    std::vector<uint8_t> badSignature = SignedTestModule("Tamper.A");
    badSignature.back() ^= 0x80;

    // Each case is loaded under the identity of "Tamper.A". An empty key list refuses the module
    // rather than turning the check off. The last kinds of case carry genuine signatures, made for
    // another name, another package or another module, so the signature must cover the identity as
    // well as the bytes.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<PublicKey> keys;
    } cases[] = {
        {"changed after signing", changed, keys},
        {"changed signature", badSignature, keys},
        {"unsigned", TestModuleBytes("Tamper.A"), keys},
        {"signed by another key", SignedTestModule("Tamper.A"), otherKeys},
        {"no accepted key", SignedTestModule("Tamper.A"), {}},
        // A good signature binds the name and the package the module is loaded as.
        {"signed for another name", SignedTestModule("Tamper.A", {"Order.A", test::kTestPackage}), keys},
        {"signed for another package", SignedTestModule("Tamper.A", {"Tamper.A", "OtherPackage"}), keys},
        {"another module's signed bytes", SignedTestModule("After.A"), keys},
        {"shorter than a signature", std::vector<uint8_t>(64, 0), keys},
    };
    // The count would also reveal a module registered under an unexpected name, which the lookups
    // below could not.
    const size_t before = CodeRuntime::Modules().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(CodeRuntime::LoadSignedModule(c.bytes, TestIdentity("Tamper.A"), c.keys),
                     SignatureException);
    }
    EXPECT_EQ(CodeRuntime::Modules().size(), before);
    EXPECT_EQ(CodeRuntime::FindModule("Tamper.A"), nullptr);
    // Holds only while "After.A" is not loaded. A later test in the same process loads it, so the
    // order of these two tests matters.
    EXPECT_EQ(CodeRuntime::FindModule("After.A"), nullptr);
}

TEST(CodeRuntime, BatchLoadsInListOrderAndStopsAtTheFirstRefusedModule) {
    const std::vector<PublicKey> keys{test::TestPublicKey()};
    std::vector<uint8_t> changed = SignedTestModule("Metadata.A");
    changed[changed.size() / 2] ^= 0x04;
    // The changed module stands between two good ones: "Order.D" must reach the callback before
    // the exception, and "Throw.A" must stay unloaded although its own signature is good.
    const std::vector<std::vector<uint8_t>> modules{SignedTestModule("Order.D"), changed,
                                                    SignedTestModule("Throw.A")};
    const std::vector<SignedModuleBytes> spans{{modules[0], TestIdentity("Order.D")},
                                               {modules[1], TestIdentity("Metadata.A")},
                                               {modules[2], TestIdentity("Throw.A")}};
    std::vector<std::string> loaded;
    EXPECT_THROW(CodeRuntime::LoadSignedModules(
                     spans, keys, [&](const ModuleInfo& module) { loaded.push_back(module.Name()); }),
                 SignatureException);
    // The callback runs as each module is loaded, so the caller knows what was loaded even when
    // the batch ends in an exception.
    EXPECT_EQ(loaded, (std::vector<std::string>{"Order.D"}));
    EXPECT_EQ(CodeRuntime::FindModule("Metadata.A"), nullptr);
    EXPECT_EQ(CodeRuntime::FindModule("Throw.A"), nullptr);
}

// Another process of the same user can open the memory file through /proc/PID/fd/N; here a
// second thread does the same through /proc/self/fd in the window between the write and
// the seal. What it changes there must be refused, and after the seal nothing changes.
class SealedModuleFile : public ::testing::Test {
protected:
    // The hook captures `this`. Left in place, it would be called by the next load in the process,
    // after the fixture is gone.
    void TearDown() override {
        detail::MemoryFile::SetAfterWriteHookForTesting({});
        if (_writer >= 0)
            ::close(_writer);
    }
    // Opens the file for writing from another thread before the seal; when `patch`, also
    // changes one byte of the code there.
    void OpenBeforeSeal(bool patch) {
        // The hook gets the loader's descriptor after the bytes are written and before the seal.
        // The thread is joined inside it, so its work ends before the seal and its references to
        // the hook's locals stay valid.
        detail::MemoryFile::SetAfterWriteHookForTesting([this, patch](int fd) {
            std::thread([&] {
                // Opening through /proc makes a new open file with its own write access, as
                // another process would get, instead of sharing the loader's.
                _writer = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC);
                // The last byte (of the section headers, which the loader never reads):
                // the module would still run, changed.
                const off_t last = ::lseek(fd, 0, SEEK_END) - 1;
                uint8_t byte = 0;
                // Without `patch`, the file is opened but left as it was. The other conditions
                // keep `_patched` false when the open or the read fails.
                if (patch && _writer >= 0 && ::pread(_writer, &byte, 1, last) == 1) {
                    byte ^= 0x01;
                    _patched = ::pwrite(_writer, &byte, 1, last) == 1;
                }
            }).join();
        });
    }
    // Stays -1 until the hook has opened the file; a valid descriptor is kept past the load, so
    // that a test can try to write after the seal.
    int _writer = -1;
    bool _patched = false;
};

TEST_F(SealedModuleFile, ChangeBetweenWriteAndSealIsRefused) {
    OpenBeforeSeal(true);
    const std::vector<PublicKey> keys{test::TestPublicKey()};
    EXPECT_THROW(CodeRuntime::LoadSignedModule(SignedTestModule("Seal.A"), TestIdentity("Seal.A"), keys),
                 SignatureException);
    // Shows that the refusal followed a real change. If the thread could not write, the bytes
    // would still be good and the test would say nothing about the window.
    EXPECT_TRUE(_patched) << "the second thread could not write the file before the seal";
    EXPECT_EQ(CodeRuntime::FindModule("Seal.A"), nullptr);

    // The same in a batch, where the files are made and checked on worker threads.
    const std::vector<std::vector<uint8_t>> modules{SignedTestModule("Seal.A")};
    // A batch of one is enough to take the batch path, and the same hook is still installed.
    const std::vector<SignedModuleBytes> spans{{modules[0], TestIdentity("Seal.A")}};
    EXPECT_THROW(CodeRuntime::LoadSignedModules(spans, keys, [](const ModuleInfo&) {}), SignatureException);
    EXPECT_EQ(CodeRuntime::FindModule("Seal.A"), nullptr);
}

TEST_F(SealedModuleFile, DescriptorOpenedBeforeTheSealCannotWriteAfterIt) {
    // The bytes stay unchanged, so the load succeeds and leaves a writable descriptor from before
    // the seal.
    OpenBeforeSeal(false);
    const std::vector<PublicKey> keys{test::TestPublicKey()};
    EXPECT_EQ(CodeRuntime::LoadSignedModule(SignedTestModule("Seal.B"), TestIdentity("Seal.B"), keys).Name(),
              "Seal.B");
    // With a descriptor of -1 the write below would also return -1, but for a reason that has
    // nothing to do with the seal.
    ASSERT_GE(_writer, 0);
    const uint8_t byte = 0x5a;
    EXPECT_EQ(::pwrite(_writer, &byte, 1, 0), -1);
    // EPERM is what Linux reports for a write to a memory file sealed against writing. errno is
    // read before any other system call can change it.
    EXPECT_EQ(errno, EPERM);
}

TEST(CodeRuntime, BytesThatAreNoModuleOfThisMachineAreRefusedBeforeOpening) {
    const std::vector<uint8_t> good = TestModuleBytes("After.A");
    // Copies the header out, lets `patch` edit it and copies it back into a fresh copy of the
    // bytes. memcpy avoids reading a struct through a byte pointer, and `good` stays as it was for
    // the last check.
    auto patched = [&](auto patch) {
        std::vector<uint8_t> bytes = good;
        Elf64_Ehdr header;
        std::memcpy(&header, bytes.data(), sizeof(header));
        patch(header);
        std::memcpy(bytes.data(), &header, sizeof(header));
        return bytes;
    };
    // A fixed pattern rather than real randomness, so each run sees the same bytes. It starts 7,
    // 138, 13, which is not the ELF magic.
    std::vector<uint8_t> random(4096);
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<uint8_t>(i * 131 + 7);

    // The program header offset in the last case is 2^64 - 9. Adding one 56-byte header wraps
    // around to 47, which looks like a place inside the file, so the bounds check must not rely on
    // the plain sum. "Last byte missing" shows that even the smallest cut is noticed.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"foreign bytes", random},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + sizeof(Elf64_Ehdr))},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"last byte missing", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"other machine", patched([](Elf64_Ehdr& h) { h.e_machine = EM_RISCV; })},
        {"executable", patched([](Elf64_Ehdr& h) { h.e_type = ET_EXEC; })},
        {"32-bit", patched([](Elf64_Ehdr& h) { h.e_ident[EI_CLASS] = ELFCLASS32; })},
        {"program headers outside", patched([](Elf64_Ehdr& h) { h.e_phoff = ~uint64_t{0} - 8; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(CodeRuntime::LoadModule(c.bytes), ModuleLoadException);
    }
    // Checked before the good load below, which puts this very name into the registry.
    EXPECT_EQ(CodeRuntime::FindModule("After.A"), nullptr);
    // The untouched bytes still load: nothing was left half registered.
    EXPECT_EQ(CodeRuntime::LoadModule(good).Name(), "After.A");
}

// Looking up a symbol with dlsym also searches the libraries a module depends on, so finding an
// entry function is not enough: it must be the module's own.
TEST(CodeRuntime, LibraryWithoutItsOwnEntryFunctionIsRefused) {
    try {
        CodeRuntime::LoadModule(TestModuleBytes("NoEntry"));
        FAIL() << "loaded a library without an entry function";
    } catch (const ModuleLoadException& e) {
        EXPECT_NE(std::string(e.what()).find("entry function"), std::string::npos) << e.what();
    }
    // Its dependency's entry function was not taken for its own.
    EXPECT_EQ(CodeRuntime::FindModule("Test.EntryLib"), nullptr);
}

TEST(CodeRuntime, ASecondModuleOfTheSameNameIsRefused) {
    // Makes sure the name is taken, whether or not an earlier test has already loaded the module.
    // The plain LoadModule below then has to meet a duplicate.
    LoadTestModuleOnce("Order.B");
    const size_t before = CodeRuntime::Modules().size();
    EXPECT_THROW(CodeRuntime::LoadModule(TestModuleBytes("Order.B")), ModuleLoadException);
    EXPECT_EQ(CodeRuntime::Modules().size(), before);
}

TEST(CodeRuntime, LookupAsksBuiltinModulesFirstThenLoadedOnesInLoadOrder) {
    const ModuleInfo* builtin = CodeRuntime::FindModule("Test.Builtin");
    ASSERT_NE(builtin, nullptr);
    EXPECT_TRUE(builtin->IsBuiltin());
    EXPECT_NE(CodeRuntime::FindModule("Zelk.Core"), nullptr);  // the core library registers itself too

    const ModuleInfo& orderC = LoadTestModuleOnce("Order.C");
    // The built-in module and "Order.C" both describe this type name. The lookup must give the
    // built-in's TypeInfo, while asking `orderC` directly gives a different object with the same
    // name.
    const TypeInfo* found = CodeRuntime::FindType("Order.C.Startup");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Module(), builtin);
    EXPECT_NE(orderC.GetType("Order.C.Startup"), found);
    EXPECT_EQ(CodeRuntime::FindType("No.Such.Type"), nullptr);
}

TEST(CodeRuntime, BuiltinDescriptionOfAnotherAbiIsLeftOut) {
    // The headers hold only the address of this description. Being static, it outlives the test,
    // whatever registration does with the pointer.
    static ModuleDescription description{"Test.OtherAbi", "1.0", {}};
    const CodeModuleHeader header{kModuleMagic, kModuleAbiVersion + 1, CODERUNTIME_TOOLCHAIN, "",
                                  &description};
    // The first header differs from an accepted one in the ABI version, the second in the
    // toolchain text, so each check is tried alone. Neither call may throw: such a module is left
    // out quietly.
    RegisterBuiltinModule(header);
    const CodeModuleHeader otherToolchain{kModuleMagic, kModuleAbiVersion, "gxx-abi 1", "", &description};
    RegisterBuiltinModule(otherToolchain);
    EXPECT_EQ(CodeRuntime::FindModule("Test.OtherAbi"), nullptr);
}

// ---- supplementary metadata ----------------------------------------------------------

const std::string kPrint(64, 'a');
// Fingerprints are 64 lowercase hex digits. These two are well formed and differ, so a mismatch
// comes from the comparison and not from the format.
const std::string kOtherPrint(64, 'b');

TEST(MetadataDescriptor, InterfaceCheckPerMode) {
    // Exact wants the same version and then the same fingerprint. Superset also takes a higher
    // version with the same major number, and then the fingerprint does not count: 2.4.0 passes
    // with another print. An older version (2.2.9) or another major number (3.0.0, 1.9.0) fails in
    // both modes, even with an equal print.
    const HostInterface host{"2.3.0", kPrint};
    const struct {
        HostInterface module;
        MetadataLoadResult exact;
        MetadataLoadResult superset;
    } cases[] = {
        {{"2.3.0", kPrint}, MetadataLoadResult::Ok, MetadataLoadResult::Ok},
        {{"2.3.0", kOtherPrint},
         MetadataLoadResult::FingerprintMismatch,
         MetadataLoadResult::FingerprintMismatch},
        {{"2.4.0", kOtherPrint}, MetadataLoadResult::FrameworkMismatch, MetadataLoadResult::Ok},
        {{"2.3.1", kPrint}, MetadataLoadResult::FrameworkMismatch, MetadataLoadResult::Ok},
        {{"2.2.9", kPrint}, MetadataLoadResult::FrameworkMismatch, MetadataLoadResult::FrameworkMismatch},
        {{"3.0.0", kPrint}, MetadataLoadResult::FrameworkMismatch, MetadataLoadResult::FrameworkMismatch},
        {{"1.9.0", kPrint}, MetadataLoadResult::FrameworkMismatch, MetadataLoadResult::FrameworkMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module.FrameworkVersion + " " + c.module.Fingerprint.substr(0, 1));
        // Comparing the names instead of the enum values makes a failure readable.
        EXPECT_STREQ(ToString(CheckInterface(c.module, host, MetadataMode::Exact)), ToString(c.exact));
        EXPECT_STREQ(ToString(CheckInterface(c.module, host, MetadataMode::Superset)), ToString(c.superset));
    }
}

std::vector<uint8_t> Bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(MetadataDescriptor, ParseRoundTripsAndNamesWhatIsWrong) {
    const MetadataDescriptor descriptor{"Zelk.Core.dll", {"1.0.0", kPrint}};
    const auto parsed = MetadataDescriptor::Parse(Bytes(descriptor.ToText()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Assembly, "Zelk.Core.dll");
    EXPECT_EQ(parsed->Interface.FrameworkVersion, "1.0.0");
    EXPECT_EQ(parsed->Interface.Fingerprint, kPrint);
    const std::string crlf =
        "zelk-metadata 1\r\nassembly: A.dll\r\nframework: 1.0\r\nfingerprint: " + kPrint + "\r\n";
    EXPECT_TRUE(MetadataDescriptor::Parse(Bytes(crlf)));

    // Starts with the line break that ends the first line, so a case can put any format line
    // before otherwise good fields.
    const std::string rest = "\nassembly: A.dll\nframework: 1.0\nfingerprint: " + kPrint + "\n";
    // An unknown format number gets its own result, unlike text that is broken. The other rows
    // include a missing field, an empty version part ("1..0"), uppercase hex and a repeated field.
    // The "\x7f" literal is split because E is a hex digit and would otherwise become part of the
    // escape.
    const struct {
        std::string text;
        MetadataLoadResult result;
    } bad[] = {
        {"", MetadataLoadResult::BadFormat},
        {"\x7f"
         "ELF garbage",
         MetadataLoadResult::BadFormat},
        {"zelk-metadata 2" + rest, MetadataLoadResult::UnsupportedFormat},
        {"zelk-metadata 1\nassembly: A.dll\nframework: 1.0\n", MetadataLoadResult::BadFormat},
        {"zelk-metadata 1\nassembly: A.dll\nframework: 1..0\nfingerprint: " + kPrint,
         MetadataLoadResult::BadFormat},
        {"zelk-metadata 1\nassembly: A.dll\nframework: 1.0\nfingerprint: " + std::string(64, 'A'),
         MetadataLoadResult::BadFormat},
        {"zelk-metadata 1" + rest + "assembly: B.dll\n", MetadataLoadResult::BadFormat},
        {"zelk-metadata 1" + rest + std::string(5000, '#'), MetadataLoadResult::BadFormat},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text.substr(0, 40));
        // No row expects Ok, so a Parse that fails without setting the result is caught by the
        // comparison below.
        MetadataLoadResult result = MetadataLoadResult::Ok;
        EXPECT_FALSE(MetadataDescriptor::Parse(Bytes(c.text), &result));
        EXPECT_STREQ(ToString(result), ToString(c.result));
    }
}

// The steps share process-wide state and depend on their order: no host interface may be set
// before the first load. A second run in the same process would fail there.
TEST(CodeRuntime, SupplementaryMetadataIsCheckedAgainstTheHostAndTakenOnce) {
    const std::vector<uint8_t> descriptor =
        Bytes(MetadataDescriptor{"Zelk.Core.dll", {"1.0.0", kPrint}}.ToText());
    EXPECT_EQ(CodeRuntime::LoadSupplementaryMetadata(descriptor, MetadataMode::Superset),
              MetadataLoadResult::NoHostInterface);
    CodeRuntime::SetHostInterface({"1.0.0", kOtherPrint});
    // A refused descriptor is not remembered as loaded, otherwise the load after the next
    // interface change would report AlreadyLoaded instead of Ok.
    EXPECT_EQ(CodeRuntime::LoadSupplementaryMetadata(descriptor, MetadataMode::Superset),
              MetadataLoadResult::FingerprintMismatch);
    CodeRuntime::SetHostInterface({"1.0.0", kPrint});
    EXPECT_EQ(CodeRuntime::LoadSupplementaryMetadata(descriptor, MetadataMode::Superset),
              MetadataLoadResult::Ok);
    EXPECT_EQ(CodeRuntime::LoadSupplementaryMetadata(descriptor, MetadataMode::Superset),
              MetadataLoadResult::AlreadyLoaded);
    EXPECT_EQ(CodeRuntime::LoadSupplementaryMetadata(Bytes("junk"), MetadataMode::Exact),
              MetadataLoadResult::BadFormat);
    // One successful load leaves one name; the refusals and the repeated load add nothing.
    EXPECT_EQ(CodeRuntime::LoadedMetadata(), (std::vector<std::string>{"Zelk.Core.dll"}));
}

}  // namespace
}  // namespace coderuntime
