// The packer as the content step runs it: everything is checked before anything is
// written, and the files appear in the order a server being filled needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/assetpkg/BundleRules.h"
#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/PackageManifest.h"
#include "platform/assetpkg/Packer.h"
#include "support/ScratchDir.h"
#include "support/assetpkg/PackageFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace assetpkg;

// Each test gets its own instance from gtest, so a fresh scratch directory and key pair, and
// nothing published in one test is seen by another. Within a test the key stays the same, so two
// packs with equal options are signed alike and their files can be compared byte for byte.
class PackerTest : public ::testing::Test {
protected:
    // Returns options that are valid as they stand; a test changes one field and so knows what
    // caused a refusal. The content folder is only named here, so files written later in the test
    // are part of the next pack.
    PackOptions Options() const {
        PackOptions o;
        o.ContentRoot = dir.Path() / "content";
        o.OutputRoot = dir.Path() / "www";
        o.Version = "v1";
        o.PrivateKey = key.privateKey;
        return o;
    }
    void SetUp() override { zelk::test::WriteContent(dir.Path() / "content", {{"UI/Login.txt", "login"}}); }
    // Every file below `folder` (none when it does not exist).
    static std::vector<std::string> FilesBelow(const fs::path& folder) {
        std::vector<std::string> out;
        std::error_code ec;
        // The error_code overloads report a missing folder through ec, so the loop ends with an
        // empty list instead of an exception. Folders are listed as well as files, so an empty
        // staging folder left behind would also show up in a comparison.
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            out.push_back(it->path().lexically_relative(folder).string());
        return out;
    }
    zelk::core::test::ScratchDir dir;
    Ed25519::KeyPair key = Ed25519::Generate();
};

// A package that clients would refuse writes nothing: no bundle, no manifest, no version
// file that names it, no staging left over.
TEST_F(PackerTest, APackageThatWouldBeRefusedWritesNothing) {
    // This lies beside the content folder, not in it, so it can enter a package only through
    // ExtraFiles.
    zelk::test::WriteFile(dir.Path() / "code.bin", "code");
    // The change functions capture nothing, which lets them be stored as plain function pointers;
    // the scratch path reaches them as an argument instead.
    const struct {
        const char* why;
        void (*change)(PackOptions&, const fs::path& scratch);
    } rows[] = {
        {"asset path with a dot segment",
         [](PackOptions& o, const fs::path& s) {
             o.ExtraFiles.push_back({"Assets/GameRes/../x.bytes", "Text", "Assembly", s / "code.bin"});
         }},
        {"bad group name",
         [](PackOptions& o, const fs::path& s) {
             o.ExtraFiles.push_back({"Assets/GameRes/x.bytes", "Text", "../up", s / "code.bin"});
         }},
        {"extra file missing",
         [](PackOptions& o, const fs::path& s) {
             o.ExtraFiles.push_back({"Assets/GameRes/x.bytes", "Text", "Assembly", s / "missing.bin"});
         }},
        {"two files for one asset",
         [](PackOptions& o, const fs::path& s) {
             // SetUp wrote UI/Login.txt, whose asset path drops the extension and becomes
             // Assets/GameRes/UI/Login. This extra file claims the same path from a different
             // source, so two files compete for one asset.
             o.ExtraFiles.push_back({"Assets/GameRes/UI/Login", "Text", "UI", s / "code.bin"});
         }},
        {"bad version", [](PackOptions& o, const fs::path&) { o.Version = "../v1"; }},
        {"bad package name", [](PackOptions& o, const fs::path&) { o.PackageName = "a/b"; }},
        {"negative sequence", [](PackOptions& o, const fs::path&) { o.Sequence = -1; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // Built anew for each row, so the bad value of one row does not carry over to the next.
        PackOptions o = Options();
        row.change(o, dir.Path());
        EXPECT_THROW(PackPackage(o), std::runtime_error);
        EXPECT_EQ(FilesBelow(o.OutputRoot), std::vector<std::string>{});
        // Clears whatever a failing row wrote, so the rows after it are still judged on their own
        // output.
        fs::remove_all(o.OutputRoot);
    }
}

// A published version name keeps its content: the same content again is accepted and
// gives the same manifest; other content is refused, with nothing changed, unless the
// overwrite is asked for (then with a warning and a higher sequence).
TEST_F(PackerTest, AVersionNameIsNotReusedForOtherContent) {
    const PackResult first = PackPackage(Options());
    // Kept as raw bytes: the checks below compare the whole file, so even a rewrite with the same
    // meaning but another layout would be noticed.
    const std::string manifest = zelk::test::ReadFile(dir.Path() / "www/DefaultPackage_v1.json");
    const std::string signature = zelk::test::ReadFile(dir.Path() / "www/DefaultPackage_v1.json.sig");

    const PackResult again = PackPackage(Options());
    EXPECT_TRUE(again.Warnings.empty());
    EXPECT_EQ(again.Manifest.Sequence, first.Manifest.Sequence);
    EXPECT_EQ(zelk::test::ReadFile(dir.Path() / "www/DefaultPackage_v1.json"), manifest);

    // Same path and asset name, other bytes: only the content differs from what v1 was published
    // with. It stays this way for the rest of the test.
    zelk::test::WriteFile(dir.Path() / "content/UI/Login.txt", "other login");
    // The list holds names only. An existing file rewritten in place would not change it, which is
    // why the manifest and the signature are compared by content as well.
    const auto before = FilesBelow(dir.Path() / "www");
    // A try block rather than EXPECT_THROW, because the message matters too: it has to name the
    // package and the version that are taken.
    try {
        PackPackage(Options());
        ADD_FAILURE() << "other content under a published version name was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("DefaultPackage v1 is published already"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(FilesBelow(dir.Path() / "www"), before);  // no bundle, no temporary file
    EXPECT_EQ(zelk::test::ReadFile(dir.Path() / "www/DefaultPackage_v1.json"), manifest);
    EXPECT_EQ(zelk::test::ReadFile(dir.Path() / "www/DefaultPackage_v1.json.sig"), signature);
    // A changed expiry is other content too.
    PackOptions expiring = Options();
    expiring.Expires = 4102444800;
    EXPECT_THROW(PackPackage(expiring), std::runtime_error);

    PackOptions overwrite = Options();
    overwrite.AllowOverwrite = true;
    const PackResult replaced = PackPackage(overwrite);
    // ASSERT, because the next line indexes the first warning and must not run on an empty list.
    ASSERT_EQ(replaced.Warnings.size(), 1u);
    EXPECT_NE(replaced.Warnings[0].find("replaced"), std::string::npos);
    // The overwrite goes one above the published sequence although the options ask for no number;
    // the unchanged repack above kept the old one.
    EXPECT_EQ(replaced.Manifest.Sequence, first.Manifest.Sequence + 1);
    EXPECT_NE(zelk::test::ReadFile(dir.Path() / "www/DefaultPackage_v1.json"), manifest);
}

TEST_F(PackerTest, BundleRulesRefuseWhatTheyCannotMean) {
    const struct {
        const char* text;
        const char* error;
    } rows[] = {
        {"UI slice", "line 1: the cut must be folder, file or size"},
        {"\nUI size", "line 2: \"size\" wants a positive number"},
        {"UI size 0", "\"size\" wants a positive number"},
        {"UI size -5", "\"size\" wants a positive number"},
        {"UI size 12k", "\"size\" wants a positive number"},
        {"UI file 10", "\"file\" takes no size"},
        {"UI size 10 20", "too many words"},
        {"UI file\nUI folder", "line 2: \"UI\" has a rule already"},
        {"UI/Shop file", "is not a first-level folder name"},
        {".. file", "is not a first-level folder name"},
        {"UI", "the cut must be"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            (void)ParseBundleRules(row.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(row.error), std::string::npos) << e.what();
        }
    }
    // Comment lines, blank lines, indentation, repeated spaces and a comment behind a rule are all
    // skipped, which leaves three rules in text order: UI, Big and "*".
    const auto rules = ParseBundleRules("# rules\n\n  UI   file  # each file\nBig size 100\n* folder\n");
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[1].How, BundleRule::Cut::Size);
    EXPECT_EQ(rules[1].MaxBytes, 100);
}

// The cuts: per file, by size (in path order, a larger file alone), the folder, and "*"
// for every folder without a line of its own.
TEST_F(PackerTest, BundleRulesCutFoldersPerFileBySizeOrWhole) {
    // With a limit of 100 the Big files are cut like this: a (60) and b (60) would make 120, so a
    // is closed alone as Big-1; b and c (30) make 90 and share Big-2; d (150) is over the limit by
    // itself and becomes Big-3.
    zelk::test::WriteContent(dir.Path() / "content", {{"UI/Login.txt", "login"},
                                                      {"UI/Shop/Panel.txt", "shop"},
                                                      {"Big/a.bytes", std::string(60, 'a')},
                                                      {"Big/b.bytes", std::string(60, 'b')},
                                                      {"Big/c.bytes", std::string(30, 'c')},
                                                      {"Big/d.bytes", std::string(150, 'd')},
                                                      {"Config/x.txt", "x"},
                                                      {"Config/y.txt", "y"},
                                                      {"Other/o.txt", "o"},
                                                      {"top.txt", "top"}});
    PackOptions o = Options();
    o.BundleRules = ParseBundleRules("UI file\nBig size 100\nConfig folder\n* file\n");
    const auto m = PackPackage(o).Manifest;
    // Maps the path below the asset root to the bundle's group. The cut is at the last underscore
    // of the bundle name, so a group that contains underscores itself would stay whole.
    std::map<std::string, std::string> groupOf;
    for (const auto& a : m.Assets)
        groupOf[a.AssetPath.substr(std::string_view(kAssetRoot).size())] =
            a.BundleName.substr(0, a.BundleName.rfind('_'));
    // Per-file groups join the path with dashes and keep the extension, while the asset path drops
    // .txt but keeps .bytes. A file directly in the content root has no folder, so its group
    // starts with "root".
    EXPECT_EQ(groupOf, (std::map<std::string, std::string>{{"UI/Login", "UI-Login.txt"},
                                                           {"UI/Shop/Panel", "UI-Shop-Panel.txt"},
                                                           {"Big/a.bytes", "Big-1"},
                                                           {"Big/b.bytes", "Big-2"},
                                                           {"Big/c.bytes", "Big-2"},
                                                           {"Big/d.bytes", "Big-3"},
                                                           {"Config/x", "Config"},
                                                           {"Config/y", "Config"},
                                                           {"Other/o", "Other-o.txt"},
                                                           {"top", "root-top.txt"}}));
    // A name too long for a file gets a short one.
    std::vector<ContentFile> files{
        {"Assets/GameRes/UI/" + std::string(240, 'n'), "Text", "UI", dir.Path() / "content/UI/Login.txt"}};
    // Called directly on a hand-made list, without packing; it rewrites Group in place, from "UI"
    // to the per-file name.
    ApplyBundleRules(files, ParseBundleRules("UI file"));
    // The 240-letter name is replaced by 16 characters behind the folder's "UI-", so the bundle
    // can still be traced to its folder.
    EXPECT_EQ(files[0].Group.size(), 3u + 16u);
    EXPECT_TRUE(files[0].Group.starts_with("UI-"));
}

}  // namespace
