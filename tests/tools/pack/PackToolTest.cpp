// zelk-pack as its users run it: the help text, development keys, packing with code
// assets, expiry and built-in files, and usage errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <cstdio>
#include <filesystem>
#include <set>

#include "platform/assetpkg/BuildinFilesList.h"
#include "platform/assetpkg/BundleFile.h"
#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/PackageManifest.h"
#include "platform/base/PublicKeyList.h"
#include "platform/coderuntime/CodeRuntimeException.h"
#include "platform/coderuntime/SignedModule.h"
#include "support/ScratchDir.h"
#include "support/assetpkg/PackageFixture.h"
#include "zelk/core/encryptors/DesEncryptor.h"

namespace {

namespace fs = std::filesystem;

// Finds the tool beside the running test binary. On Linux /proc/self/exe is a link to that binary,
// so the result does not depend on the working directory the tests were started from.
fs::path Tool() {
    char self[4096];
    // readlink adds no terminating zero and returns the number of bytes it stored, so one byte of
    // the buffer is held back for the terminator.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // On failure n is -1; index 0 is used instead, the path becomes empty and Tool() returns the
    // bare relative name "zelk-pack".
    self[n > 0 ? n : 0] = '\0';
    return fs::path(self).parent_path() / "zelk-pack";
}

// status is the tool's exit code, or -1 when the shell did not end by a normal exit. output holds
// standard output and standard error together, in the order they arrived.
struct Result {
    int status;
    std::string output;
};

// `shell` runs before the tool in the same shell (e.g. "umask 000;").
Result RunTool(const std::string& args, const std::string& shell = "") {
    // The string is handed to a shell, so args are split and expanded by shell rules; the row with
    // $(printf ...) further down depends on that.
    const std::string command = shell + Tool().string() + " " + args + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    // fgets stops at a line end or after 4095 characters, so a long line arrives in pieces that
    // the append joins again. Reading to the end before pclose lets the tool finish its output
    // instead of writing into a closed pipe.
    while (std::fgets(buffer, sizeof buffer, p))
        out += buffer;
    // pclose waits for the shell and returns a wait status, not an exit code, hence the WIFEXITED
    // and WEXITSTATUS macros.
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// GoogleTest builds a new fixture object for each test, so each one gets its own dir member and
// finds no keys, content or packages made by another test.
class PackToolTest : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp also keeps the test body from running, so a build without the tool
    // reports skipped tests, not failed ones.
    void SetUp() override {
        if (!fs::exists(Tool()))
            GTEST_SKIP() << "zelk-pack is not built beside the tests";
    }
    zelk::core::test::ScratchDir dir;
    fs::path Path(const std::string& rel) const { return dir.Path() / rel; }
};

// Checks words, not the layout of the help, so its text can be reworded freely as long as each of
// these names still appears somewhere.
TEST_F(PackToolTest, HelpNamesEverySubcommandAndFlag) {
    const Result r = RunTool("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* word :
         {"keygen", "--force", "pack", "builtin-list", "--out", "--content", "--version", "--key",
          "--package", "--sequence", "--expires", "--encrypt", "--code", "--metadata", "--build-settings",
          "--builtin", "--builtin-list", "--allow-overwrite", "--bundle-rules"}) {
        EXPECT_NE(r.output.find(word), std::string::npos) << word;
    }
    // Each row holds one wrong command line and a fragment of the message it must give. The names
    // c, o, v and k stand for nothing on disk, so the tool has to reject the arguments before it
    // tries to open any of them.
    const struct {
        const char* args;
        const char* error;
    } usage[] = {
        {"", "no subcommand"},
        {"frobnicate", "unknown subcommand frobnicate"},
        {"pack --content x", "missing --out"},
        {"keygen --out a --bogus", "unknown flag --bogus"},
        {"pack --content c --out o --version v --key k --code Game", "wants NAME=FILE"},
        {"pack --content c --out o --version v --key k --sequence 7x", "--sequence wants a whole number"},
        {"pack --content c --out o --version v --key k --expires +soon", "--expires wants a whole number"}};
    for (const auto& row : usage) {
        SCOPED_TRACE(row.args);
        const Result u = RunTool(row.args);
        // Status 2 means that the arguments are wrong. Commands that are well formed but fail
        // while running give 1, as the later tests expect, so scripts can tell the two apart.
        EXPECT_EQ(u.status, 2);
        EXPECT_NE(u.output.find(row.error), std::string::npos) << u.output;
    }
}

TEST_F(PackToolTest, PacksContentCodeAndBuiltinFilesThatClientsAccept) {
    // ASSERT, because the rest of the test signs and verifies with this pair and has nothing to
    // say without it.
    ASSERT_EQ(RunTool("keygen --out " + Path("keys").string()).status, 0);
    struct stat st {};
    ASSERT_EQ(::stat(Path("keys/content-signing.key").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions: read
    // and write for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The key file as written (one key and a line end) is what the client's one reader takes.
    const auto keys =
        platformbase::ParsePublicKeyList(zelk::test::ReadFile(Path("keys/content-signing.pub"))).Keys;
    ASSERT_EQ(keys.size(), 1u);
    // Without --force an existing pair is an error. The public key is read again afterwards and
    // compared with the first reading, which shows that the refused run did not replace it.
    const Result again = RunTool("keygen --out " + Path("keys").string());  // keeps the pair
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("exists"), std::string::npos) << again.output;
    EXPECT_EQ(platformbase::ParsePublicKeyList(zelk::test::ReadFile(Path("keys/content-signing.pub"))).Keys,
              keys);

    zelk::test::WriteContent(Path("content"), {{"UI/Login.txt", "login"}, {"Prefab/Entry.template", "{}"}});
    // The known length and fill let the decrypted bytes be split later into 5000 of module and the
    // rest of signature.
    zelk::test::WriteFile(Path("Game.so"), std::string(5000, '\x7f'));
    zelk::test::WriteFile(Path("meta.bin"), "metadata");
    // The DesEncryptor below is built from the same two strings, each eight bytes long as DES
    // needs for its key and block, so the two places must be changed together.
    zelk::test::WriteFile(Path("settings.json"), R"({"DesKey":"k8bytes!","DesIv":"iv8bytes"})");
    // Neither --package nor --sequence is given, so the file names and the sequence checked below
    // also pin the defaults: DefaultPackage, and 1 for the first pack.
    const Result r = RunTool("pack --content " + Path("content").string() + " --out " + Path("www").string() +
                             " --version v7 --key " + Path("keys/content-signing.key").string() +
                             " --expires +3600 --encrypt --code Game.dll=" + Path("Game.so").string() +
                             " --metadata mscorlib.dll=" + Path("meta.bin").string() + " --build-settings " +
                             Path("settings.json").string() + " --builtin " + Path("builtin").string());
    ASSERT_EQ(r.status, 0) << r.output;

    // The file name joins package and version, so manifests of several versions can lie in one
    // folder. The signature is a file of its own.
    const std::string json = zelk::test::ReadFile(Path("www/DefaultPackage_v7.json"));
    const std::string sig = zelk::test::ReadFile(Path("www/DefaultPackage_v7.json.sig"));
    // The signature is checked over the exact bytes of the JSON file, before parsing; a manifest
    // written out again with other spacing would no longer match.
    EXPECT_TRUE(assetpkg::Ed25519::VerifyAny(
        keys, std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()),
        std::span(reinterpret_cast<const uint8_t*>(sig.data()), sig.size())));
    const auto m = assetpkg::PackageManifest::Parse(json);
    // An exact comparison: the version file holds the bare version with no line end.
    EXPECT_EQ(zelk::test::ReadFile(Path("www/DefaultPackage.version")), "v7");
    EXPECT_EQ(m.Sequence, 1);
    ASSERT_TRUE(m.Expires);
    // The flag is relative to the time of packing, but the manifest stores seconds since the
    // epoch. The tolerance of 60 seconds covers the time between the tool's clock reading and this
    // one.
    EXPECT_NEAR(static_cast<double>(*m.Expires), static_cast<double>(std::time(nullptr) + 3600), 60);

    // The code asset: DES-CBC of the module followed by its signature, bound to the
    // module's name and package.
    const auto* code = m.FindAsset("Assets/GameRes/Assembly/Game.dll.bytes");
    ASSERT_NE(code, nullptr);
    // A client goes the same way: from asset path to bundle name, from there to the bundle's
    // entry, and from the entry to the file on disk.
    const auto* bundle = m.FindBundle(code->BundleName);
    ASSERT_TRUE(bundle && bundle->Encrypted);
    std::string error;
    auto file = assetpkg::BundleFile::Open(Path("www") / bundle->FileName, 18, &error);
    ASSERT_NE(file, nullptr) << error;
    // What Read returns is still enciphered with DES, a layer separate from the bundle's own
    // Encrypted mark, so the bytes have to pass through Decrypt before they can be compared.
    const auto enciphered = file->Read(code->AssetPath).Bytes;
    ASSERT_TRUE(enciphered);
    zelk::core::DesEncryptor des("k8bytes!", "iv8bytes");
    const auto signedModule = des.Decrypt(*enciphered);
    // 64 bytes is the length of an Ed25519 signature, the scheme used for the manifest above; it
    // follows the module's 5000 bytes.
    ASSERT_EQ(signedModule.size(), 5000u + 64u);
    const std::span<const uint8_t> plain(signedModule.data(), 5000);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), std::string(5000, '\x7f'));
    // On success the result is the module without its signature: 5064 bytes go in, 5000 come out.
    EXPECT_EQ(coderuntime::VerifySignedModule(signedModule, {"Game.dll", "DefaultPackage"}, keys).size(),
              5000u);
    // Same bytes and same keys, but another module name: the check must fail, or one signed module
    // could be served in the place of another. The next case does the same with the package name.
    EXPECT_THROW(coderuntime::VerifySignedModule(signedModule, {"Other.dll", "DefaultPackage"}, keys),
                 coderuntime::SignatureException);
    EXPECT_THROW(coderuntime::VerifySignedModule(signedModule, {"Game.dll", "OtherPackage"}, keys),
                 coderuntime::SignatureException);
    // The descriptor: plain, in a bundle of its own.
    const auto* metaAsset = m.FindAsset("Assets/GameRes/Assembly/mscorlib.dll.bytes");
    ASSERT_NE(metaAsset, nullptr);
    // Separate bundles mean that an update of the module does not make clients fetch the
    // descriptor again.
    EXPECT_NE(metaAsset->BundleName, code->BundleName);
    auto metaFile = assetpkg::BundleFile::Open(Path("www") / metaAsset->BundleName, 18, &error);
    ASSERT_NE(metaFile, nullptr) << error;
    const auto meta = metaFile->Read(metaAsset->AssetPath).Bytes;
    ASSERT_TRUE(meta);
    EXPECT_EQ(std::string(meta->begin(), meta->end()), "metadata");
    EXPECT_EQ(m.CodeModules, std::vector<std::string>{"Game.dll"});
    EXPECT_EQ(m.MetadataDescriptors, std::vector<std::string>{"mscorlib.dll"});

    // Built-in copy and list: every bundle, by name.
    const auto list = zelk::test::ReadFile(Path("builtin/Resources/BundleBuildinFilesManifest.bytes"));
    const auto names =
        assetpkg::ReadBuildinFilesList(std::span(reinterpret_cast<const uint8_t*>(list.data()), list.size()));
    // The counts must agree, and the loop then looks for each bundle of the manifest in the
    // built-in folder; a bundle listed but not copied would fail there.
    EXPECT_EQ(names.size(), m.Bundles.size());
    for (const auto& b : m.Bundles)
        EXPECT_TRUE(fs::exists(Path("builtin/Packages/DefaultPackage") / b.FileName));

    // A second pack of the same folder counts the sequence on and writes the same bundles.
    ASSERT_EQ(RunTool("pack --content " + Path("content").string() + " --out " + Path("www").string() +
                      " --version v8 --key " + Path("keys/content-signing.key").string())
                  .status,
              0);
    // No --sequence was passed, yet the number goes from 1 to 2, so the tool continues from the
    // earlier pack in the same output folder.
    EXPECT_EQ(
        assetpkg::PackageManifest::Parse(zelk::test::ReadFile(Path("www/DefaultPackage_v8.json"))).Sequence,
        2);
    // This pack had no --expires, so the field is unset: the expiry of v7 is not carried over.
    EXPECT_FALSE(
        assetpkg::PackageManifest::Parse(zelk::test::ReadFile(Path("www/DefaultPackage_v8.json"))).Expires);

    // v8 again with other content: refused; allowed for development with a warning.
    zelk::test::WriteContent(Path("content"), {{"UI/Login.txt", "another login"}});
    // Kept in one string so that the refused and the accepted run differ in --allow-overwrite
    // alone.
    const std::string v8 = "pack --content " + Path("content").string() + " --out " + Path("www").string() +
                           " --version v8 --key " + Path("keys/content-signing.key").string();
    const Result reused = RunTool(v8);
    EXPECT_EQ(reused.status, 1);
    EXPECT_NE(reused.output.find("published already"), std::string::npos) << reused.output;
    const Result overwritten = RunTool(v8 + " --allow-overwrite");
    EXPECT_EQ(overwritten.status, 0) << overwritten.output;
    EXPECT_NE(overwritten.output.find("warning: DefaultPackage v8 is replaced"), std::string::npos)
        << overwritten.output;
}

// Under a umask that takes nothing away, the key folder is 0700 and the private key
// 0600 from the moment the file exists: a second thread opens the file as soon as it
// appears and looks at its mode before the tool could change it. A link planted in the
// key's place is never followed.
TEST_F(PackToolTest, KeygenKeepsThePrivateKeyFromOtherUsersFromItsFirstByte) {
    const fs::path keys = Path("keys");
    const fs::path key = keys / "content-signing.key";
    // Both flags are atomic because the watcher thread and the test thread share them without a
    // lock.
    std::atomic<bool> done{false};
    // -1 stays in place if the watcher never managed to open the file, so a missed observation
    // fails the 0600 check below instead of passing unnoticed.
    std::atomic<int> firstMode{-1};
    std::thread watcher([&] {
        // Polls without a pause to catch the file as early as possible. The loop ends at the first
        // successful open, or once the tool has finished.
        while (!done) {
            // O_NOFOLLOW makes the open fail on a symbolic link. O_CLOEXEC keeps the descriptor
            // out of the shell that popen may be starting at the same moment.
            const int fd = ::open(key.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            // fstat asks about the opened file, not the path, so the mode belongs to the file that
            // was caught even if its name is given to another file meanwhile.
            struct stat st {};
            if (::fstat(fd, &st) == 0)
                firstMode = static_cast<int>(st.st_mode & 0777);
            ::close(fd);
            return;
        }
    });
    // The watcher is already running by now, because RunTool blocks until the tool has ended.
    const Result r = RunTool("keygen --out " + keys.string(), "umask 000; ");
    // Must come before join: if keygen never made the file, the watcher would otherwise loop for
    // good and join would never return.
    done = true;
    watcher.join();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(firstMode.load(), 0600);
    struct stat st {};
    ASSERT_EQ(::stat(keys.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // --force replaces the key in one step, again 0600.
    const std::string before = zelk::test::ReadFile(key);
    ASSERT_EQ(RunTool("keygen --force --out " + keys.string(), "umask 000; ").status, 0);
    // A different content shows that --force made a new key and did not merely reset the mode of
    // the old one.
    EXPECT_NE(zelk::test::ReadFile(key), before);
    // lstat does not follow links, so this is the mode of the entry at that name and not of
    // something it might point to.
    ASSERT_EQ(::lstat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A dangling link where the key goes: refused, and nothing is written where it points.
    const fs::path planted = Path("planted");
    fs::create_directories(planted);
    // The target does not exist, so a check that follows the link would find the place free, and
    // writing through it would create leaked.key. The tool has to notice the link itself and
    // answer "exists".
    fs::create_symlink(Path("leaked.key"), planted / "content-signing.key");
    const Result link = RunTool("keygen --out " + planted.string(), "umask 000; ");
    EXPECT_EQ(link.status, 1) << link.output;
    EXPECT_NE(link.output.find("exists"), std::string::npos) << link.output;
    EXPECT_FALSE(fs::exists(Path("leaked.key")));
    // With --force the link itself is replaced by the new key file.
    ASSERT_EQ(RunTool("keygen --force --out " + planted.string(), "umask 000; ").status, 0);
    EXPECT_FALSE(fs::exists(Path("leaked.key")));
    EXPECT_FALSE(fs::is_symlink(planted / "content-signing.key"));
}

// A command that names an unsafe module, package or version, or a module that cannot
// be read, fails before anything is written: not in --out, not beside it.
TEST_F(PackToolTest, RefusesUnsafeNamesBeforeWritingAnything) {
    ASSERT_EQ(RunTool("keygen --out " + Path("keys").string()).status, 0);
    zelk::test::WriteContent(Path("content"), {{"UI/Login.txt", "login"}});
    zelk::test::WriteFile(Path("Game.so"), "code");
    zelk::test::WriteFile(Path("settings.json"), R"({"DesKey":"k8bytes!","DesIv":"iv8bytes"})");
    // Everything in here is valid, so a row can only fail because of the part it adds.
    const std::string common = "pack --content " + Path("content").string() + " --out " +
                               Path("www").string() + " --key " + Path("keys/content-signing.key").string() +
                               " --build-settings " + Path("settings.json").string() + " ";
    // A correct module argument, for the rows whose mistake lies elsewhere.
    const std::string game = " --code Game.dll=" + Path("Game.so").string();
    // The rows with status 2 can be judged from the arguments alone; the last one needs an attempt
    // to read the file and gives 1. In the printf row the shell puts a real tab into the module
    // name.
    const struct {
        std::string args;
        int status;
        const char* error;
    } rows[] = {
        {"--version v1 --code ../../../escaped=" + Path("Game.so").string(), 2, "not a plain file name"},
        {"--version v1 --code a/b=" + Path("Game.so").string(), 2, "not a plain file name"},
        {"--version v1 --metadata ..=" + Path("Game.so").string(), 2, "not a plain file name"},
        {"--version v1 --code \"$(printf 'x\\ty')\"=" + Path("Game.so").string(), 2, "not a plain file name"},
        {"--version v1" + game + " --metadata Game.dll=" + Path("Game.so").string(), 2, "given twice"},
        {"--version ../v1" + game, 2, "not a plain version"},
        {"--version v1 --package ../P" + game, 2, "not a plain file name"},
        {"--version v1 --code Game.dll=" + Path("missing.so").string(), 1, "cannot read"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args);
        const Result r = RunTool(common + row.args);
        EXPECT_EQ(r.status, row.status) << r.output;
        EXPECT_NE(r.output.find(row.error), std::string::npos) << r.output;
        // Even an empty output folder counts as a write, so the tool may create it only after all
        // names and input files have been accepted.
        EXPECT_FALSE(fs::exists(Path("www")));
        // The name from the first row with the ".bytes" ending of code assets; its presence would
        // mean that the name had climbed out of the output folder.
        EXPECT_FALSE(fs::exists(Path("escaped.bytes")));
        // EXPECT does not stop the loop, so a folder left by one failing row is removed before it
        // can make the next rows fail too.
        fs::remove_all(Path("www"));
    }
}

// Each module in a bundle of its own and the content cut by a rules file: a new version
// with one module and one content file changed has new bundles for those two only.
TEST_F(PackToolTest, AChangeToOneModuleOrFileGivesANewBundleForItAlone) {
    ASSERT_EQ(RunTool("keygen --out " + Path("keys").string()).status, 0);
    zelk::test::WriteFile(Path("settings.json"), R"({"DesKey":"k8bytes!","DesIv":"iv8bytes"})");
    // The rule covers UI only. Prefab is named by no rule and comes out as a single bundle for the
    // folder.
    zelk::test::WriteFile(Path("rules.txt"), "# one bundle a file of UI\nUI file\n");
    // Packs whatever the scratch folder holds at the time of the call and returns the bundle file
    // names. The part of a name after the underscore differs when the content differs, so
    // comparing two sets shows which bundles a client would have to fetch.
    const auto pack = [&](const std::string& version) {
        const Result r = RunTool(
            "pack --content " + Path("content").string() + " --out " + Path("www").string() + " --version " +
            version + " --key " + Path("keys/content-signing.key").string() + " --build-settings " +
            Path("settings.json").string() + " --bundle-rules " + Path("rules.txt").string() +
            " --code Game.dll=" + Path("Game.so").string() + " --code Util.dll=" + Path("Util.so").string() +
            " --metadata mscorlib.dll=" + Path("meta.bin").string());
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a lambda
        // that returns one.
        EXPECT_EQ(r.status, 0) << r.output;
        std::set<std::string> bundles;
        for (const auto& b : assetpkg::PackageManifest::Parse(
                                 zelk::test::ReadFile(Path("www/DefaultPackage_" + version + ".json")))
                                 .Bundles)
            bundles.insert(b.FileName);
        return bundles;
    };
    zelk::test::WriteContent(
        Path("content"),
        {{"UI/Login.txt", "login"}, {"UI/Shop/Panel.txt", "shop"}, {"Prefab/Entry.template", "{}"}});
    zelk::test::WriteFile(Path("Game.so"), "game 1");
    zelk::test::WriteFile(Path("Util.so"), "util");
    zelk::test::WriteFile(Path("meta.bin"), "metadata");
    const auto v1 = pack("v1");
    EXPECT_EQ(v1.size(), 6u);  // UI-Login.txt, UI-Shop-Panel.txt, Prefab, and three modules
    // The slashes of the path become dashes in the bundle name, and the rule for UI also reaches
    // files in its subfolders.
    EXPECT_EQ(std::count_if(v1.begin(), v1.end(),
                            [](const std::string& n) { return n.starts_with("UI-Shop-Panel.txt_"); }),
              1);

    zelk::test::WriteFile(Path("Game.so"), "game 2");
    zelk::test::WriteContent(Path("content"), {{"UI/Login.txt", "login 2"}});
    const auto v2 = pack("v2");
    std::vector<std::string> added, kept;
    // The conditional selects one of the two vectors, and the name is appended to that one.
    for (const auto& name : v2)
        (v1.count(name) ? kept : added).push_back(name);
    ASSERT_EQ(added.size(), 2u);
    // The names come from a sorted set, so the Assembly bundle stands before the UI one and fixed
    // indexes can be used.
    EXPECT_TRUE(added[0].starts_with("Assembly-Game.dll_")) << added[0];
    EXPECT_TRUE(added[1].starts_with("UI-Login.txt_")) << added[1];
    // Of the six, these stay: UI-Shop-Panel.txt, Prefab, Util.dll and mscorlib.dll. Writing only
    // the login file left the other content in place.
    EXPECT_EQ(kept.size(), 4u);

    zelk::test::WriteFile(Path("rules.txt"), "UI slice 10\n");
    const Result bad =
        RunTool("pack --content " + Path("content").string() + " --out " + Path("www").string() +
                " --version v3 --key " + Path("keys/content-signing.key").string() + " --bundle-rules " +
                Path("rules.txt").string());
    // The flag itself is fine and the fault lies in the file it names, so the status is 1, and the
    // message gives the line of that file.
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("bundle rules line 1: the cut must be folder, file or size"), std::string::npos)
        << bad.output;
    EXPECT_FALSE(fs::exists(Path("www/DefaultPackage_v3.json")));
}

TEST_F(PackToolTest, RecordsTheGamesCodeListInTheManifest) {
    ASSERT_EQ(RunTool("keygen --out " + Path("keys").string()).status, 0);
    zelk::test::WriteContent(Path("content"), {{"UI/Login.txt", "login"}});
    for (const char* file : {"a.so", "b.so", "m.bin"})
        zelk::test::WriteFile(Path(file), std::string(100, 'x'));
    zelk::test::WriteFile(Path("settings.json"), R"({"DesKey":"k8bytes!","DesIv":"iv8bytes"})");
    // Zeta stands before Alpha on purpose: a tool that sorted the names would give a different
    // list from the one expected for v1.
    const std::string common =
        "pack --content " + Path("content").string() + " --out " + Path("www").string() + " --key " +
        Path("keys/content-signing.key").string() + " --build-settings " + Path("settings.json").string() +
        " --code Zeta.dll=" + Path("a.so").string() + " --code Alpha.dll=" + Path("b.so").string() +
        " --metadata M.dll=" + Path("m.bin").string();
    auto manifest = [&](const char* version) {
        return assetpkg::PackageManifest::Parse(
            zelk::test::ReadFile(Path("www") / ("DefaultPackage_" + std::string(version) + ".json")));
    };

    // The order of the flags.
    ASSERT_EQ(RunTool(common + " --version v1").status, 0);
    // The extra parentheses keep the comma inside the braces from being read as a separator of
    // macro arguments.
    EXPECT_EQ(manifest("v1").CodeModules, (std::vector<std::string>{"Zeta.dll", "Alpha.dll"}));
    EXPECT_EQ(manifest("v1").MetadataDescriptors, std::vector<std::string>{"M.dll"});

    // A list file's order instead.
    zelk::test::WriteFile(Path("order.txt"), "# load order\nmodule Alpha.dll\n\nmodule Zeta.dll  # last\n");
    ASSERT_EQ(RunTool(common + " --version v2 --code-list " + Path("order.txt").string()).status, 0);
    EXPECT_EQ(manifest("v2").CodeModules, (std::vector<std::string>{"Alpha.dll", "Zeta.dll"}));
    // With a list file only its entries are recorded. This one names no descriptor, so the list is
    // empty although --metadata still passes M.dll.
    EXPECT_TRUE(manifest("v2").MetadataDescriptors.empty());

    // A list that names a module the package lacks, or a malformed line: nothing published.
    const struct {
        // The first list is well formed but names a module that was not packed; the second
        // misspells the keyword, and its message gives file and line.
        const char* list;
        const char* error;
    } bad[] = {{"module Alpha.dll\nmodule Gone.dll\n", "Gone.dll"}, {"modules Alpha.dll\n", "order.txt:1"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.list);
        zelk::test::WriteFile(Path("order.txt"), c.list);
        const Result r = RunTool(common + " --version v3 --code-list " + Path("order.txt").string());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(Path("www/DefaultPackage_v3.json")));
    }
}

TEST_F(PackToolTest, WritesAnEmptyBuiltinFilesList) {
    ASSERT_EQ(RunTool("builtin-list --out " + Path("list.bytes").string()).status, 0);
    // An empty list is still a file of four zero bytes, not a file of length zero.
    EXPECT_EQ(zelk::test::ReadFile(Path("list.bytes")), std::string(4, '\0'));
    ASSERT_EQ(RunTool("builtin-list --out " + Path("two.bytes").string() + " a.bundle b.bundle").status, 0);
    const auto two = zelk::test::ReadFile(Path("two.bytes"));
    // The names come back in the order of the command line, read by the same function that read
    // the list written by pack.
    EXPECT_EQ(
        assetpkg::ReadBuildinFilesList(std::span(reinterpret_cast<const uint8_t*>(two.data()), two.size())),
        (std::vector<std::string>{"a.bundle", "b.bundle"}));
}

}  // namespace
