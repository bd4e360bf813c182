/*
 * Drives the launch task that fetches code modules and metadata descriptors, deciphers them,
 * checks signatures and runs the modules' run-on-load methods. A fake loader holds each request
 * until the test completes it, so a test decides in which order the bytes arrive. The modules
 * write their names to a shared journal when they run, and the tests compare it with the list
 * given to the task. An empty journal together with FindModule returning null shows that a failure
 * came before any code was loaded. The later tests cover the content's own module lists, the typed
 * errors and the parsing of public keys.
 */
#include "zelk/plugins/hotfix/InitHotfixRuntime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Journal.h"
#include "platform/assetpkg/PackageManifest.h"
#include "platform/base/Base64.h"
#include "platform/base/PublicKeyList.h"
#include "platform/coderuntime/CodeRuntime.h"
#include "support/AssemblyAssets.h"
#include "support/ClientTest.h"
#include "support/CodeModules.h"
#include "support/LogCapture.h"
#include "zelk/client/resource/ResourceManager.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/encryptors/CryptographicException.h"
#include "zelk/plugins/hotfix/ContentModuleLists.h"
#include "zelk/plugins/hotfix/ContentPublicKeys.h"
#include "zelk/plugins/hotfix/HostInterface.h"
#include "zelk/plugins/hotfix/HotfixLoadException.h"

namespace zelk::client::plugins::hotfix {
namespace {

using core::ELogLevel;

// The loader is shared by the test and the ResourceManager: the test adds assets and completes
// requests on it, while the task makes its requests through the manager.
class InitHotfixRuntimeTest : public test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // Supplies the settings the task reads, among them the public keys, without which no
        // module is accepted.
        test::SetHotfixBuildSettings();
        loader = std::make_shared<test::AssemblyLoader>();
        Engine::CreateModule<resource::ResourceManager>(resource::ResourceManager::CreateParam{loader});
        // The journal is not part of the fixture, so entries from an earlier test would still be
        // in it.
        testjournal::Clear();
    }

    /// Runs the task with every load completed, the last requested first; its error, or
    /// nullptr when it completed with true.
    std::exception_ptr RunReversed(InitHotfixRuntime& task) {
        auto run = task.Run();
        loader->CompleteAllReversed();
        EXPECT_TRUE(run.IsCompleted());
        try {
            EXPECT_TRUE(run.Get());
            return nullptr;
        } catch (...) {
            // Get rethrows the task's exception. It is handed back as a pointer, so each test can
            // check the type with ExpectError or ExpectHotfixFailure.
            return std::current_exception();
        }
    }

    // Matches a whole log line, unlike LogCapture's Contains, which the tests also use for
    // beginnings of lines that end in a varying value.
    bool Logged(std::string_view text) const {
        const auto texts = log.Texts(ELogLevel::Info);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    core::test::LogCapture log;
    std::shared_ptr<test::AssemblyLoader> loader;
};

template <class E>
void ExpectError(const std::exception_ptr& error, std::string_view part = {}) {
    // A fatal assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(error) << "the task succeeded";
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        // The empty default for part is found in every message, so then only the type is checked.
        // This handler has to stand before the one for std::exception, because the first one that
        // fits is taken.
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected error: " << e.what();
    }
}

TEST_F(InitHotfixRuntimeTest, ModulesLoadInListOrderWhateverOrderTheirBytesArriveIn) {
    const std::vector<std::string> names{"Order.A", "Order.B", "Order.C", "Order.D"};
    for (const auto& name : names)
        loader->Add(name, test::StoredHotfixModule(name));
    loader->Add("Zelk.Core.dll", test::MetadataDescriptorBytes("Zelk.Core.dll"));
    // The 7 has no effect on loading; it only has to come back from Order.
    InitHotfixRuntime task(7, names, {"Zelk.Core.dll"});
    EXPECT_EQ(task.Order(), 7);

    auto run = task.Run();
    // Every asset is asked for at once, descriptors first, before any has arrived.
    EXPECT_EQ(loader->Pending(),
              (std::vector<std::string>{"Assembly/Zelk.Core.dll.bytes", "Assembly/Order.A.bytes",
                                        "Assembly/Order.B.bytes", "Assembly/Order.C.bytes",
                                        "Assembly/Order.D.bytes"}));
    // Order.A is first in the list and has arrived, but Order.B has not. Nothing may run yet, not
    // even Order.A, because the task waits for all assets before it loads the first.
    loader->Complete({"Order.C", "Order.A", "Zelk.Core.dll", "Order.D"});
    EXPECT_FALSE(run.IsCompleted());
    EXPECT_TRUE(testjournal::Entries().empty());
    loader->Complete({"Order.B"});
    ASSERT_TRUE(run.IsCompleted());
    EXPECT_TRUE(run.Get());

    // The private static run-on-load methods ran in list order; the unmarked static method
    // and the instance method with the marker did not.
    EXPECT_EQ(testjournal::Entries(), names);
    // Modules and descriptors are deciphered the same way, so the line appears for both kinds.
    EXPECT_TRUE(Logged("Get Dll Bytes With DesEncryptor: Order.A"));
    EXPECT_TRUE(Logged("Get Dll Bytes With DesEncryptor: Zelk.Core.dll"));
    EXPECT_TRUE(Logged("LoadMetadataForAOTAssemblies"));
    EXPECT_TRUE(Logged("LoadMetadataForAOTAssembly: Zelk.Core.dll. mode: Superset ret: Ok"));
    EXPECT_TRUE(Logged("RuntimeInitializeOnLoadMethod assembly: Order.A, Version=1.2.0.0"));
    EXPECT_TRUE(Logged("RuntimeInitializeOnLoadMethod: Startup/Boot"));
    // These lines end in a measured time, so only their beginnings can be compared.
    for (const char* step :
         {"LoadAllDllBytes耗时: ", "LoadMetadataForAOTAssemblies耗时: ", "LoadHotfixDll: "}) {
        EXPECT_TRUE(log.Contains(ELogLevel::Info, step)) << step;
    }
    const auto loaded = coderuntime::CodeRuntime::Modules();
    std::vector<std::string> order;
    for (const auto* module : loaded) {
        // The runtime may hold other modules besides these, so only the ones of this test are
        // compared, in the order in which the runtime lists them.
        if (module->Name().starts_with("Order."))
            order.push_back(module->Name());
    }
    EXPECT_EQ(order, names);
}

TEST_F(InitHotfixRuntimeTest, RejectedMetadataIsOnlyLogged) {
    // Two kinds of bad descriptor: this one is well formed but its fingerprint does not fit, and
    // the next is not a descriptor at all. Each gets its own result code in a warning, and the
    // task still completes with true.
    loader->Add("Zelk.Client.Core.dll", test::MetadataDescriptorBytes("Zelk.Client.Core.dll", false));
    loader->Add("Main.dll", {'n', 'o', 'p', 'e'});
    InitHotfixRuntime task(0, {}, {"Zelk.Client.Core.dll", "Main.dll"});
    EXPECT_EQ(RunReversed(task), nullptr);
    EXPECT_TRUE(log.Contains(
        ELogLevel::Warning,
        "LoadMetadataForAOTAssembly: Zelk.Client.Core.dll. mode: Superset ret: FingerprintMismatch"));
    EXPECT_TRUE(log.Contains(ELogLevel::Warning,
                             "LoadMetadataForAOTAssembly: Main.dll. mode: Superset ret: BadFormat"));
}

TEST_F(InitHotfixRuntimeTest, ModuleChangedAfterSigningIsRefusedAndNothingOfItRuns) {
    std::vector<uint8_t> changed = coderuntime::test::SignedTestModule("Tamper.A");
    // Flips a single bit in the middle byte, so 0x41 would become 0x61, and keeps the length. It
    // happens after signing but before the stored form is made, so deciphering works and the
    // signature check is what refuses the module.
    changed[changed.size() / 2] ^= 0x20;
    loader->Add("Tamper.A", test::StoredHotfixBytes(changed));
    loader->Add("After.A", test::StoredHotfixModule("After.A"));
    InitHotfixRuntime task(0, {"Tamper.A", "After.A"}, {});
    ExpectError<coderuntime::SignatureException>(RunReversed(task));
    EXPECT_TRUE(testjournal::Entries().empty());
    EXPECT_EQ(coderuntime::CodeRuntime::FindModule("Tamper.A"), nullptr);
    // After.A is intact but stands later in the list, so it must not be loaded once Tamper.A has
    // failed.
    EXPECT_EQ(coderuntime::CodeRuntime::FindModule("After.A"), nullptr);
}

TEST_F(InitHotfixRuntimeTest, ThrowingRunOnLoadMethodFailsTheTaskBeforeTheNextModule) {
    loader->Add("Throw.A", test::StoredHotfixModule("Throw.A"));
    loader->Add("After.A", test::StoredHotfixModule("After.A"));
    InitHotfixRuntime task(0, {"Throw.A", "After.A"}, {});
    ExpectError<std::runtime_error>(RunReversed(task), "run-on-load of Throw.A failed");
    // Throw.A wrote its entry before it threw. After.A is not even loaded, which shows that the
    // methods of one module run before the next module is loaded.
    EXPECT_EQ(testjournal::Entries(), (std::vector<std::string>{"Throw.A"}));
    EXPECT_EQ(coderuntime::CodeRuntime::FindModule("After.A"), nullptr);
}

TEST_F(InitHotfixRuntimeTest, AssetProblemsFailTheTaskBeforeAnythingLoads) {
    loader->Add("After.A", test::StoredHotfixModule("After.A"));
    // Stored under its own name as plain module bytes, so it fails when it is deciphered, before
    // its signature matters.
    loader->Add("Plain.A", coderuntime::test::TestModuleBytes("After.A"));  // not enciphered
    {
        // Assets are collected by name, so a name listed twice is a duplicate key and is not
        // loaded a second time.
        InitHotfixRuntime task(0, {"After.A", "After.A"}, {});
        ExpectError<core::DuplicateKeyException>(RunReversed(task), "After.A");
    }
    {
        InitHotfixRuntime task(0, {"After.A"}, {"After.A"});  // in both lists
        ExpectError<core::DuplicateKeyException>(RunReversed(task), "After.A");
    }
    {
        InitHotfixRuntime task(0, {"Missing.A", "After.A"}, {});
        // The message names the full asset path, which is built from the module name as
        // Assembly/Missing.A.bytes.
        ExpectError<HotfixLoadException>(RunReversed(task), "Assembly/Missing.A.bytes");
    }
    {
        InitHotfixRuntime task(0, {"Plain.A", "After.A"}, {});
        ExpectError<core::CryptographicException>(RunReversed(task));
    }
    {
        // This block comes last because the changed setting stays in force for the rest of the
        // test.
        core::BuildSettings::Set("ContentPublicKeys", "");
        InitHotfixRuntime task(0, {"After.A"}, {});
        ExpectError<coderuntime::SignatureException>(RunReversed(task), "No public key");
    }
    // After.A was listed in every block and is valid, so finding it loaded would mean that some
    // failure came too late.
    EXPECT_EQ(coderuntime::CodeRuntime::FindModule("After.A"), nullptr);
    EXPECT_TRUE(testjournal::Entries().empty());
}

// ---- the game's own module lists ------------------------------------------------------

const ModuleLists kDefaults{{"Zelk.Client.dll", "Hotfix.dll"}, {"Zelk.Core.dll"}};

TEST_F(InitHotfixRuntimeTest, ContentNamingItsOwnModulesLoadsThemInItsOrder) {
    assetpkg::PackageManifest manifest;
    // Neither a manifest without module names nor a null manifest is an error; both leave the
    // defaults in use.
    EXPECT_EQ(ContentModuleLists(&manifest, kDefaults).HotfixModules, kDefaults.HotfixModules);
    EXPECT_EQ(ContentModuleLists(nullptr, kDefaults).MetadataDescriptors, kDefaults.MetadataDescriptors);

    // Not in name order, and no descriptors: the content's lists replace both defaults.
    manifest.CodeModules = {"Game.Main", "Game.Extra"};
    const ModuleLists lists = ContentModuleLists(&manifest, kDefaults);
    // The content's lists are taken as a whole. The descriptors become empty and are not filled up
    // from the defaults, even though only the modules were named.
    EXPECT_EQ(lists.HotfixModules, manifest.CodeModules);
    EXPECT_TRUE(lists.MetadataDescriptors.empty());
    EXPECT_TRUE(lists.FromContent);

    // Added in the other order than the manifest names them, and the loads complete in reverse, so
    // only the manifest's order can explain the journal below.
    loader->Add("Game.Extra", test::StoredHotfixModule("Game.Extra"));
    loader->Add("Game.Main", test::StoredHotfixModule("Game.Main"));
    InitHotfixRuntime task(0, lists.HotfixModules, lists.MetadataDescriptors);
    EXPECT_EQ(RunReversed(task), nullptr);
    EXPECT_EQ(testjournal::Entries(), (std::vector<std::string>{"Game.Main", "Game.Extra"}));
}

// A failure the launcher shows with its own text: the kind, the module, both values.
void ExpectHotfixFailure(const std::exception_ptr& error, HotfixFailure kind, const std::string& module,
                         const std::string& moduleValue = {}, const std::string& hostValue = {}) {
    ASSERT_TRUE(error) << "the task succeeded";
    try {
        std::rethrow_exception(error);
    } catch (const HotfixLoadException& e) {
        // Compared as text, so that a mismatch prints the names of the kinds.
        EXPECT_STREQ(ToString(e.Kind()), ToString(kind));
        EXPECT_EQ(e.Module(), module);
        EXPECT_EQ(e.ModuleValue(), moduleValue);
        EXPECT_EQ(e.HostValue(), hostValue);
        // The message must contain each part as well; a part left empty matches any message.
        for (const std::string& part : {module, moduleValue, hostValue})
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    } catch (const std::exception& e) {
        // An exception of another type is reported with its message instead of escaping from the
        // helper.
        ADD_FAILURE() << "unexpected error: " << e.what();
    }
}

TEST_F(InitHotfixRuntimeTest, ListedModuleMissingFromTheContentIsATypedErrorNamingIt) {
    loader->Add("Game.Main", test::StoredHotfixModule("Game.Main"));
    {
        InitHotfixRuntime task(0, {"Game.Main", "Game.Missing"}, {});
        // The kind depends on the list that named the asset: a missing hot-update module here, a
        // missing descriptor in the next block. There are no versions to report, so both values
        // stay empty.
        ExpectHotfixFailure(RunReversed(task), HotfixFailure::MissingModule, "Game.Missing");
    }
    {
        InitHotfixRuntime task(0, {"Game.Main"}, {"Missing.Descriptor.dll"});
        ExpectHotfixFailure(RunReversed(task), HotfixFailure::MissingDescriptor, "Missing.Descriptor.dll");
    }
    // Game.Main was delivered in both blocks, but one missing asset is enough to keep it from
    // running.
    EXPECT_TRUE(testjournal::Entries().empty());
}

TEST_F(InitHotfixRuntimeTest, ModuleBuiltAgainstAnotherFrameworkVersionIsATypedErrorNamingBothVersions) {
    loader->Add("Framework.Old", test::StoredHotfixModule("Framework.Old"));
    InitHotfixRuntime task(0, {"Framework.Old"}, {});
    // The module's value is the version it was built against. The host's value is read from
    // FrameworkInterface, so the test keeps working when the framework's version changes.
    ExpectHotfixFailure(RunReversed(task), HotfixFailure::FrameworkMismatch, "Framework.Old", "0.9.0",
                        FrameworkInterface().FrameworkVersion);
    EXPECT_TRUE(testjournal::Entries().empty());
    EXPECT_EQ(coderuntime::CodeRuntime::FindModule("Framework.Old"), nullptr);
}

// Code and manifests take their keys from the same setting: every text gets the same
// verdict from the code's reader as from the one the package system is given
// (platformbase::ParsePublicKeyList).
TEST(ContentPublicKeys, GiveCodeTheVerdictManifestsGet) {
    // A fresh key of 32 bytes is 44 characters in Base64, the last of them a padding sign. Several
    // texts below keep that length, so that they cannot be refused by length alone.
    const std::string a = platformbase::Base64Encode(platformbase::Ed25519::Generate().publicKey);
    // Also 44 characters long and well formed, so it takes more than a check of the format to
    // refuse it.
    const std::string identity = "AQ" + std::string(41, 'A') + "=";
    // Covers blanks, line ends, stray commas, wrong lengths and foreign characters. In the text
    // ending in "B=" the 43 characters before the padding carry 258 bits for a key of 256, and B
    // sets one of the two left over.
    for (const std::string& text :
         {std::string(), a, a + "\n", a + ",", " " + a + " ,\t" + a, std::string(44, 'A'),
          std::string(43, 'A'), a.substr(0, 40) + "!!!=", a.substr(0, 42) + "B=", identity,
          std::string(43, 'A') + "=", a + "," + identity}) {
        SCOPED_TRACE(text);
        // The manifest reader's verdict is the expected value, so the test states no verdict of
        // its own in this loop.
        const platformbase::PublicKeyList manifests = platformbase::ParsePublicKeyList(text);
        if (manifests.Ok()) {
            EXPECT_EQ(ContentPublicKeys::Parse(text), manifests.Keys);
        } else {
            try {
                (void)ContentPublicKeys::Parse(text);
                ADD_FAILURE() << "accepted for code, refused for manifests: " << manifests.Error;
            } catch (const core::FormatException& e) {
                // Both readers must give the same reason; the code's reader only puts the name of
                // the setting in front.
                EXPECT_EQ(std::string(e.what()), "ContentPublicKeys: " + manifests.Error);
            }
        }
    }
    // Two verdicts stated outright, since the loop would also pass if both readers were wrong in
    // the same way. A trailing line end adds no key, and one bad entry refuses the whole list
    // although the first key is good.
    EXPECT_EQ(ContentPublicKeys::Parse(a + "\n").size(), 1u);
    EXPECT_THROW(ContentPublicKeys::Parse(a + "," + identity), core::FormatException);
}

}  // namespace
}  // namespace zelk::client::plugins::hotfix
