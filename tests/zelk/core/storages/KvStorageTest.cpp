/*
 * Runs a key-value store over real files in a scratch directory and checks both the values read
 * back and the exact JSON text on disk. Tests normally get a store from the fixture, which
 * finishes Init before handing it out; reopening means building a second store on the same path.
 * Those stores share one file operator, so its move count adds up the document writes made through
 * it. Tests that need a failing Init or the process-wide store build theirs directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "support/LogCapture.h"
#include "support/ScratchDir.h"
#include "zelk/core/encryptors/DesEncryptor.h"
#include "zelk/core/serializers/JsonEncryptSerializer.h"
#include "zelk/core/storages/FileStorage.h"
#include "zelk/core/storages/KvStrageUtils.h"

namespace zelk::core {
namespace {

using test::Completed;
using test::ScratchDir;

class KvStorageTest : public ::testing::Test {
protected:
    /// A store over a file storage whose replacing moves are counted (one per written document).
    std::unique_ptr<KvStorage> NewStore(std::shared_ptr<ISerializer> serializer = nullptr) {
        auto store =
            std::make_unique<KvStorage>(path, std::make_shared<FileStorage>(files, serializer, nullptr));
        // Init returns a task, and Completed throws logic_error if it is still pending, so this
        // helper relies on the file load finishing before Init returns.
        EXPECT_TRUE(Completed(store->Init()));
        return store;
    }
    std::string Document() const { return ScratchDir::ReadText(path); }

    // Must stay declared ahead of path: members are initialized in declaration order and path is
    // computed from this directory.
    ScratchDir dir;
    std::string path = dir.File("__KvStorage");
    std::shared_ptr<test::FaultyFileOperator> files = std::make_shared<test::FaultyFileOperator>();
};

TEST_F(KvStorageTest, FreshStoreGivesDefaultsAndWritesNothing) {
    test::LogCapture logs;
    auto store = NewStore();
    EXPECT_EQ(store->GetInt("any", 5), 5);
    EXPECT_EQ(store->GetDouble("any", 0.5), 0.5);
    EXPECT_EQ(store->GetString("any", "dflt"), "dflt");
    EXPECT_FALSE(store->HasKey("any"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(logs.Records().empty());
}

TEST_F(KvStorageTest, ValuesAreJsonStringsAndSurviveANewStore) {
    auto store = NewStore();
    store->SetDouble("volume", 0.5);
    store->SetInt("level", -3);
    store->SetString("name", "勇者");
    // Numbers are written as quoted text, and keys keep the order in which they were first set:
    // volume stays ahead of level although it sorts after it.
    EXPECT_EQ(Document(), R"({"volume":"0.5","level":"-3","name":"勇者"})");
    EXPECT_EQ(files->moves, 3);  // every change rewrites the document

    auto reopened = NewStore();
    EXPECT_EQ(reopened->GetInt("level", 0), -3);
    EXPECT_EQ(reopened->GetDouble("volume", 0), 0.5);
    EXPECT_EQ(reopened->GetString("name", ""), "勇者");
    // begin and end come from two separate GetAllKeys calls, so both views have to refer to the
    // same keys inside the store.
    EXPECT_EQ(std::vector<std::string>(reopened->GetAllKeys().begin(), reopened->GetAllKeys().end()),
              (std::vector<std::string>{"volume", "level", "name"}));
}

TEST_F(KvStorageTest, DoublesReadBackExactly) {
    auto store = NewStore();
    // Values that lose digits easily: 1.0 / 3 has no finite decimal form, 5e-324 is the smallest
    // positive double, and the last one lies above 2^53, where neighbouring doubles are more than
    // 1 apart.
    for (double v : {0.1, -2.5, 1.0 / 3, 1e20, 5e-324, 123456789012345678.0}) {
        store->SetDouble("d", v);
        // Reading through a new store takes the number from the file; the first store could answer
        // from memory and hide a formatting loss.
        EXPECT_EQ(NewStore()->GetDouble("d", 0), v) << Document();
    }
}

TEST_F(KvStorageTest, NonNumericTextFailsTheNumberGetters) {
    auto store = NewStore();
    store->SetString("k", "x");
    EXPECT_THROW((void)store->GetInt("k", 0), FormatException);
    EXPECT_THROW((void)store->GetDouble("k", 0), FormatException);
    // Well-formed digits, but above the int maximum of 2147483647, so the error differs from the
    // one for plain text.
    store->SetString("big", "99999999999");
    EXPECT_THROW((void)store->GetInt("big", 0), OverflowException);
    store->SetString("spaced", " 42 ");
    EXPECT_EQ(store->GetInt("spaced", 0), 42);
}

TEST_F(KvStorageTest, DeleteRewritesOnlyWhenSomethingChanged) {
    auto store = NewStore();
    store->SetInt("a", 1);
    auto keys = store->GetAllKeys();  // live view
    EXPECT_EQ(std::ranges::distance(keys), 1);
    // Taken after the first SetInt, so the checks below count only the writes made by the deletes.
    const int writes = files->moves;

    store->DeleteKey("absent");
    EXPECT_EQ(files->moves, writes);
    store->DeleteKey("a");
    EXPECT_EQ(files->moves, writes + 1);
    // The view fetched before the delete is measured again without a new call; its length has to
    // drop from 1 to 0.
    EXPECT_EQ(std::ranges::distance(keys), 0);
    store->DeleteAllKey();  // already empty: written anyway
    EXPECT_EQ(files->moves, writes + 2);
    EXPECT_EQ(Document(), "{}");
}

TEST_F(KvStorageTest, TextThatIsNotUtf8IsRefusedAndLaterChangesStillSave) {
    auto store = NewStore();
    store->SetString("name", "hero");
    // The byte 0xFF cannot occur anywhere in valid UTF-8.
    const std::string bad = "ab\xFF";
    struct Case {
        std::string name;
        std::function<void()> set;
        std::string message;
    };
    // The message itself has to be valid UTF-8, so the bad byte of the key appears as U+FFFD,
    // whose encoding is EF BF BD.
    const std::vector<Case> cases = {
        {"value", [&] { store->SetString("name", bad); },
         "KvStorage keeps only UTF-8 text: the value for 'name' is not valid UTF-8."},
        {"key", [&] { store->SetInt(bad, 1); },
         "KvStorage keeps only UTF-8 text: the key 'ab\xEF\xBF\xBD' is not valid UTF-8."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.set();
            ADD_FAILURE() << "no error";
        } catch (const ArgumentException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // A refused change must leave the old value and the key count alone. Each save writes the
        // whole map, so a bad entry left in it would spoil the later saves too.
        EXPECT_EQ(store->GetString("name", ""), "hero");
        EXPECT_EQ(std::ranges::distance(store->GetAllKeys()), 1);
    }

    // The store is still whole: the next changes reach the disk.
    store->SetInt("level", 2);
    store->DeleteKey("name");
    EXPECT_EQ(Document(), R"({"level":"2"})");
}

TEST_F(KvStorageTest, BadDocumentFailsInitAndLeavesNoMap) {
    // Three different failures: broken syntax, a member that is a number instead of a string, and
    // a root that is an array instead of an object.
    for (const char* bad : {"{broken", R"({"a":1})", "[]"}) {
        SCOPED_TRACE(bad);
        ScratchDir::WriteAll(path, bad);
        // Built by hand because NewStore expects Init to succeed.
        KvStorage store(path, std::make_shared<FileStorage>(files, nullptr, nullptr));
        EXPECT_THROW((void)Completed(store.Init()), FormatException);
        // After a failed Init a getter throws instead of returning its default, so a caller cannot
        // mistake a damaged document for an empty one.
        EXPECT_THROW((void)store.GetInt("a", 0), InvalidOperationException);
    }
    // A JSON null root is accepted and behaves like a document without keys.
    ScratchDir::WriteAll(path, "null");
    EXPECT_FALSE(NewStore()->HasKey("a"));
}

TEST_F(KvStorageTest, EncipheredDocument) {
    auto serializer =
        std::make_shared<JsonEncryptSerializer>(std::make_shared<DesEncryptor>("k3y!Zelk", "iv-8byte"));
    // The temporary store is gone after this statement, so the later read can only come from the
    // file.
    NewStore(serializer)->SetString("token", "secret-value");
    EXPECT_EQ(Document().find("secret-value"), std::string::npos);
    EXPECT_EQ(NewStore(serializer)->GetString("token", ""), "secret-value");
}

TEST_F(KvStorageTest, SharedDefaultStore) {
    EXPECT_EQ(KvStrageUtils::KvStorage->StorageFilePath(), "__KvStorage");
    // The store is a static shared by the whole process; it is put back at the end so that other
    // tests do not use this scratch path.
    const auto saved = KvStrageUtils::KvStorage;
    // The swap has to come before Init, which works on whichever store is current.
    KvStrageUtils::KvStorage = std::make_shared<KvStorage>(path, nullptr);
    EXPECT_TRUE(Completed(KvStrageUtils::Init()));
    KvStrageUtils one;
    KvStrageUtils two;
    one.SetInt("shared", 7);
    // The two objects hold no values of their own: what one sets, the other reads from the static
    // store.
    EXPECT_EQ(two.GetInt("shared", 0), 7);
    EXPECT_TRUE(two.HasKey("shared"));
    two.DeleteAllKey();
    EXPECT_FALSE(one.HasKey("shared"));
    KvStrageUtils::KvStorage = saved;
    EXPECT_EQ(Document(), "{}");
}

}  // namespace
}  // namespace zelk::core
