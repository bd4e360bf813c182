// The base of every configuration table: owns the rows of one record type in the order
// they were added, and implements the three loads.
//
//   class ItemTable : public GameConfigTableT1<int, ItemConfig> {
//       void OnLoadComplete() override { /* build derived data */ }
//   };
//   ItemTable items;
//   if (!items.Load("Item", loader, CsvGameConfigParser())) ...   // false: no bytes (logged)
//   const ItemConfig* sword = items.GetConfig(1001);              // null when absent
//
// Single-table loads insert every row with AddConfig, where a duplicate key is an error
// (DuplicateKeyException, the row stays in the list, the index keeps the earlier row);
// the multiple-table load inserts with TryAddConfig, where the first row of a key wins.
// Nothing clears a table: a second load adds to the rows already present. A failed load
// never calls OnLoadComplete and keeps the rows it added before the failure.
//
// Thread affinity: no locks. A table is filled by one load and read afterwards; asynchronous
// loads insert rows in the continuations of the loader's operations, so do not read the
// table until the load has completed. Row addresses stay valid for the table's life.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/Task.h"
#include "zelk/core/gameconfig/IGameConfig.h"
#include "zelk/core/gameconfig/IGameConfigTable.h"
#include "zelk/core/log/Log.h"

namespace zelk::core {

template <GameConfigRecord ConfigT>
class GameConfigTable : public IGameConfigTable {
public:
    /// The table's rows; element addresses never change.
    using RowList = std::deque<ConfigT>;

    GameConfigTable() = default;
    GameConfigTable(const GameConfigTable&) = delete;
    GameConfigTable& operator=(const GameConfigTable&) = delete;

    [[nodiscard]] bool Load(std::string_view tableName, IGameConfigLoader& loader,
                            const IGameConfigParser& parser) override {
        std::optional<std::vector<uint8_t>> bytes = loader.Load(tableName);
        if (!bytes)
            return LoadFailed(tableName);
        AddRows(parser.template Parse<ConfigT>(*bytes));
        OnLoadComplete();
        return true;
    }

    [[nodiscard]] async::Task<bool> LoadAsync(std::string tableName, IGameConfigLoader& loader,
                                              const IGameConfigParser& parser) override {
        std::optional<std::vector<uint8_t>> bytes = co_await loader.LoadAsync(tableName);
        if (!bytes)
            co_return LoadFailed(tableName);
        AddRows(parser.template Parse<ConfigT>(*bytes));
        OnLoadComplete();
        co_return true;
    }

    [[nodiscard]] async::Task<bool> LoadMultipleTableAsync(std::vector<std::string> tableNameList,
                                                           IGameConfigLoader& loader,
                                                           const IGameConfigParser& parser) override {
        for (const std::string& name : tableNameList) {
            std::optional<std::vector<uint8_t>> bytes = co_await loader.LoadAsync(name);
            if (!bytes)
                co_return LoadFailed(name);
            for (ConfigT& row : parser.template Parse<ConfigT>(*bytes))
                TryAddConfig(std::move(row));
        }
        OnLoadComplete();
        co_return true;
    }

    /// All rows in insertion order: the table's own list, the same object on every call.
    virtual const RowList& GetAllConfig() const { return _list; }

    void OnLoadComplete() override {}

protected:
    /// Appends the row.
    virtual void AddConfig(ConfigT config) { AppendRow(std::move(config)); }
    /// Appends the row: a table without keys has no key to find already present.
    virtual void TryAddConfig(ConfigT config) { AppendRow(std::move(config)); }

    /// Moves the row to the end of the list and returns it at its final address.
    const ConfigT& AppendRow(ConfigT config) { return _list.emplace_back(std::move(config)); }

    RowList _list;  ///< The rows, in insertion order; what GetAllConfig returns.

private:
    void AddRows(std::vector<ConfigT> rows) {
        for (ConfigT& row : rows)
            AddConfig(std::move(row));
    }

    static bool LoadFailed(std::string_view tableName) {
        Log::Error("Load Table " + std::string(tableName) + " Failed");
        return false;
    }
};

}  // namespace zelk::core
