// The contract through which a table gets the bytes of a table file by name; implemented
// by the game (from built-in resources, asset packages, files ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/Task.h"

namespace zelk::core {

class IGameConfigLoader {
public:
    virtual ~IGameConfigLoader() = default;
    /// The table's bytes, or nullopt when the table cannot be provided.
    [[nodiscard]] virtual std::optional<std::vector<uint8_t>> Load(std::string_view tableName) = 0;
    /// The same, completing later, with nullopt when the table cannot be provided.
    [[nodiscard]] virtual async::Task<std::optional<std::vector<uint8_t>>> LoadAsync(
        std::string tableName) = 0;
};

}  // namespace zelk::core
