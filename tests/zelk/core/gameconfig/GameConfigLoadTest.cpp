/*
 * Loads config tables from real files in a scratch folder and checks the rows kept, the log lines
 * and the completion callback. A loader turns a table name into a file path and returns the bytes,
 * a parser makes records of them, and the table stores the records and reports completion.
 * Asynchronous loads read on a worker thread, while the test thread runs a manually driven
 * dispatcher until the task is done, so the tests can check on which thread completion is
 * reported. Failures are covered as well: missing files, bad cells, cut data and repeated keys.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "async/Dispatcher.h"
#include "async/Task.h"
#include "support/LogCapture.h"
#include "support/ScratchDir.h"
#include "support/ThrownType.h"
#include "zelk/core/files/FileUtils.h"
#include "zelk/core/gameconfig/GameConfigTableT1.h"
#include "zelk/core/gameconfig/TestRecords.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryGameConfigParser.h"
#include "zelk/core/gameconfig/gameconfigparser/CsvGameConfigParser.h"

namespace zelk::core {
namespace {

using test::ItemConfig;
using Names = std::vector<std::string>;

// Reads <folder>/<name><extension>. LoadAsync reads on a worker thread and completes
// there, as a real asynchronous loader would; every name asked for is recorded.
class FolderLoader final : public IGameConfigLoader {
public:
    FolderLoader(const test::ScratchDir& folder, std::string extension)
        : _folder(folder), _extension(std::move(extension)) {}
    // Destroying a std::thread that is still joinable ends the program, so each worker is joined
    // first, even when its result has long been delivered.
    ~FolderLoader() override {
        for (std::thread& worker : _workers)
            worker.join();
    }

    std::optional<std::vector<uint8_t>> Load(std::string_view tableName) override {
        Record(tableName);
        return FileUtils::ReadFile(PathOf(tableName));
    }

    async::Task<std::optional<std::vector<uint8_t>>> LoadAsync(std::string tableName) override {
        Record(tableName);
        async::Promise<std::optional<std::vector<uint8_t>>> promise;
        // The path is built on the calling thread, and the worker captures just that string and
        // the promise, not the loader. It therefore needs no lock while it reads the file.
        _workers.emplace_back(
            [promise, path = PathOf(tableName)] { promise.SetResult(FileUtils::ReadFile(path)); });
        return promise.GetTask();
    }

    Names Asked() const {
        std::lock_guard lock(_mutex);
        return _asked;
    }

private:
    std::string PathOf(std::string_view tableName) const {
        return _folder.File(std::string(tableName) + _extension);
    }
    // Runs on the calling thread before the file is read, so Asked() lists names in the order of
    // the requests and includes tables that turn out to be missing.
    void Record(std::string_view tableName) {
        std::lock_guard lock(_mutex);
        _asked.emplace_back(tableName);
    }

    // Held by reference, so the folder must outlive the loader. The fixture ensures this by
    // declaring the folder first.
    const test::ScratchDir& _folder;
    std::string _extension;
    // Guards _asked only. _workers is changed without it, so calls to LoadAsync must not overlap.
    mutable std::mutex _mutex;
    Names _asked;
    std::vector<std::thread> _workers;
};

class ItemTable final : public GameConfigTableT1<int, ItemConfig> {
public:
    void OnLoadComplete() override {
        ++loadCompleteCalls;
        loadCompleteThread = std::this_thread::get_id();
    }
    int loadCompleteCalls = 0;
    // A default-constructed id equals that of no running thread, so comparing it fails if
    // completion was never reported.
    std::thread::id loadCompleteThread;
};

// Follows the table's own order, so comparing the names also checks the order of the rows.
std::vector<std::string> NamesOf(const ItemTable& table) {
    std::vector<std::string> names;
    for (const ItemConfig& row : table.GetAllConfig())
        names.push_back(row.Name);
    return names;
}

class GameConfigLoad : public ::testing::Test {
protected:
    void WriteCsv(const std::string& name, std::string_view text) {
        // A failed assertion returns from this helper only, so the test that called it goes on.
        ASSERT_TRUE(FileUtils::WriteFile(folder.File(name + ".csv"), text));
    }
    /// A CSV item table of (id, name) rows.
    void WriteItems(const std::string& name, const std::vector<std::pair<std::string, std::string>>& rows) {
        // Weight and Tags stay empty: {"1", "a"} becomes "1,a,,". The id is text so that a test
        // can also write one that is not a number.
        std::string text = "Id,Name,Weight,Tags\n";
        for (const auto& [id, itemName] : rows)
            text += id + "," + itemName + ",,\n";
        WriteCsv(name, text);
    }

    // Declared first, destroyed last: the loader joins its workers before the dispatcher
    // they post to goes away.
    async::ManualDispatcher mainThread;
    async::ScopedDispatcher installMainThread{mainThread};
    test::ScratchDir folder;
    FolderLoader csvFiles{folder, ".csv"};
    const CsvGameConfigParser csv;
    ItemTable table;
    test::LogCapture log;
};

TEST_F(GameConfigLoad, LoadReadsTheFileAndAddsToWhatIsThere) {
    WriteCsv("Item", "Id,Name,Weight,Tags\n1,Sword,2.5,1|2\n2,Shield,4,\n");
    WriteItems("More", {{"3", "Bow"}});
    // Remembered to show that a later load extends the same container, so a reference taken before
    // loading stays usable.
    const auto* rows = &table.GetAllConfig();

    EXPECT_TRUE(table.Load("Item", csvFiles, csv));
    EXPECT_EQ(NamesOf(table), (Names{"Sword", "Shield"}));
    EXPECT_EQ(table.GetConfig(1)->Tags, (std::vector<int>{1, 2}));
    EXPECT_EQ(table.loadCompleteCalls, 1);

    EXPECT_TRUE(table.Load("More", csvFiles, csv));
    EXPECT_EQ(NamesOf(table), (Names{"Sword", "Shield", "Bow"}));
    EXPECT_EQ(&table.GetAllConfig(), rows);
    EXPECT_EQ(table.loadCompleteCalls, 2);
    EXPECT_TRUE(log.Texts(ELogLevel::Error).empty());
}

TEST_F(GameConfigLoad, MissingTableIsFalseWithALogLine) {
    EXPECT_FALSE(table.Load("Nope", csvFiles, csv));
    EXPECT_EQ(log.Texts(ELogLevel::Error), Names{"Load Table Nope Failed"});
    EXPECT_TRUE(table.GetAllConfig().empty());
    EXPECT_EQ(table.loadCompleteCalls, 0);
}

TEST_F(GameConfigLoad, DuplicateKeyFailsTheLoadAndKeepsRowsAddedBefore) {
    WriteItems("Item", {{"1", "a"}, {"2", "b"}, {"1", "c"}, {"3", "d"}});
    // The third row repeats key 1. It is already in the row list when the key is refused, so "c"
    // is listed although key 1 still finds "a". The load stops there and "d" is not added.
    EXPECT_EQ(test::ThrownType([&] { (void)table.Load("Item", csvFiles, csv); }), "DuplicateKeyException");
    EXPECT_EQ(NamesOf(table), (Names{"a", "b", "c"}));
    EXPECT_EQ(table.GetConfig(1)->Name, "a");
    EXPECT_EQ(table.loadCompleteCalls, 0);
}

TEST_F(GameConfigLoad, LoadFromBinaryFile) {
    BinaryWriter writer;
    writer.WriteUInt32(2);
    ItemConfig(5, "Lance").Pack(writer);
    ItemConfig(6, "Mace").Pack(writer);
    ASSERT_TRUE(FileUtils::WriteFile(folder.File("Item.bytes"), writer.Bytes()));
    // Ten bytes hold the four-byte count and only the first six bytes of a record, so the read
    // runs out inside "Lance".
    ASSERT_TRUE(FileUtils::WriteFile(folder.File("Cut.bytes"), std::span(writer.Bytes()).first(10)));
    FolderLoader binaryFiles(folder, ".bytes");

    EXPECT_TRUE(table.Load("Item", binaryFiles, BinaryGameConfigParser()));
    EXPECT_EQ(table.GetConfig(6)->Name, "Mace");
    EXPECT_EQ(test::ThrownType([&] { (void)table.Load("Cut", binaryFiles, BinaryGameConfigParser()); }),
              "EndOfStreamException");
    // Still 1 from the first load: a load that throws does not report completion.
    EXPECT_EQ(table.loadCompleteCalls, 1);
}

TEST_F(GameConfigLoad, LoadAsyncCompletesOnTheAwaitingThread) {
    WriteItems("Item", {{"1", "a"}, {"2", "b"}});
    WriteItems("Bad", {{"x", "a"}});

    // The file is read on a worker, but the rest of the load has to come back through mainThread,
    // which RunUntilComplete drives on this thread. The thread id recorded by the table proves it.
    EXPECT_TRUE(async::RunUntilComplete(table.LoadAsync("Item", csvFiles, csv), mainThread));
    EXPECT_EQ(NamesOf(table), (Names{"a", "b"}));
    EXPECT_EQ(table.loadCompleteCalls, 1);
    EXPECT_EQ(table.loadCompleteThread, std::this_thread::get_id());

    EXPECT_FALSE(async::RunUntilComplete(table.LoadAsync("Nope", csvFiles, csv), mainThread));
    EXPECT_EQ(log.Texts(ELogLevel::Error), Names{"Load Table Nope Failed"});

    // The id "x" is not a number. The parse error is carried by the task and thrown again to
    // whoever waits for it.
    EXPECT_EQ(test::ThrownType(
                  [&] { (void)async::RunUntilComplete(table.LoadAsync("Bad", csvFiles, csv), mainThread); }),
              "FormatException");
    EXPECT_EQ(table.loadCompleteCalls, 1);
}

TEST_F(GameConfigLoad, MultipleTablesKeepTheFirstRowOfEachKey) {
    WriteItems("Base", {{"1", "base1"}, {"2", "base2"}});
    WriteItems("Patch", {{"2", "patch2"}, {"3", "patch3"}, {"3", "patch3again"}});
    // Unlike a single load, which throws on a repeated key, this one skips the later row: "patch2"
    // loses to the row from Base and "patch3again" to an earlier row of its own table. Completion
    // is reported once for the whole batch, not once per table.
    EXPECT_TRUE(
        async::RunUntilComplete(table.LoadMultipleTableAsync({"Base", "Patch"}, csvFiles, csv), mainThread));
    EXPECT_EQ(NamesOf(table), (Names{"base1", "base2", "patch3"}));
    EXPECT_EQ(table.GetConfig(2)->Name, "base2");
    EXPECT_EQ(table.loadCompleteCalls, 1);
    EXPECT_EQ(table.loadCompleteThread, std::this_thread::get_id());
}

TEST_F(GameConfigLoad, MultipleTablesStopAtTheFirstMissingOne) {
    WriteItems("a", {{"1", "a1"}});
    WriteItems("c", {{"3", "c3"}});
    // Tables are requested one after another, so "c" is never asked for once "b" is missing. The
    // rows of "a" stay in the table, but completion is not reported.
    EXPECT_FALSE(
        async::RunUntilComplete(table.LoadMultipleTableAsync({"a", "b", "c"}, csvFiles, csv), mainThread));
    EXPECT_EQ(NamesOf(table), Names{"a1"});
    EXPECT_EQ(log.Texts(ELogLevel::Error), Names{"Load Table b Failed"});
    EXPECT_EQ(csvFiles.Asked(), (Names{"a", "b"}));
    EXPECT_EQ(table.loadCompleteCalls, 0);
}

TEST_F(GameConfigLoad, MultipleTablesWithAnEmptyListCompleteAtOnce) {
    async::Task<bool> load = table.LoadMultipleTableAsync({}, csvFiles, csv);
    // The task must be complete on return, as nothing here runs the dispatcher. An empty list
    // counts as success and still reports completion once.
    ASSERT_TRUE(load.IsCompleted());
    EXPECT_TRUE(load.Get());
    EXPECT_EQ(table.loadCompleteCalls, 1);
}

}  // namespace
}  // namespace zelk::core
