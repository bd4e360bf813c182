// The contract of a configuration table: it fills itself from a table name, a loader that
// turns the name into bytes and a parser that turns the bytes into records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "async/Task.h"
#include "zelk/core/gameconfig/IGameConfigLoader.h"
#include "zelk/core/gameconfig/IGameConfigParser.h"

namespace zelk::core {

class IGameConfigTable {
public:
    virtual ~IGameConfigTable() = default;

    /// Loads one table. False (after logging) when the loader has no bytes for it; parse,
    /// record and duplicate-key errors propagate.
    [[nodiscard]] virtual bool Load(std::string_view tableName, IGameConfigLoader& loader,
                                    const IGameConfigParser& parser) = 0;
    /// As Load, awaiting the loader. `loader`, `parser` and the table must outlive the task.
    [[nodiscard]] virtual async::Task<bool> LoadAsync(std::string tableName, IGameConfigLoader& loader,
                                                      const IGameConfigParser& parser) = 0;
    /// Loads several table files into this one table in list order; a key already present
    /// keeps its first row. `loader`, `parser` and the table must outlive the task.
    [[nodiscard]] virtual async::Task<bool> LoadMultipleTableAsync(std::vector<std::string> tableNameList,
                                                                   IGameConfigLoader& loader,
                                                                   const IGameConfigParser& parser) = 0;
    /// Called once after each successful load, to build derived data.
    virtual void OnLoadComplete() = 0;
};

}  // namespace zelk::core
