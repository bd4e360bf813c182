// A configuration table indexed by one key that each row reports (`GetKey()`).
//
//   class ItemTable : public GameConfigTableT1<int, ItemConfig> {};
//   items.HasConfig(7);
//   const ItemConfig* item = items.GetConfig(7);   // null when absent
//
// Thread affinity: as GameConfigTable.
#pragma once

#include <concepts>

#include "zelk/core/base/Dictionary.h"
#include "zelk/core/gameconfig/GameConfigTable.h"

namespace zelk::core {

template <class KeyT, GameConfigRecord ConfigT>
requires std::derived_from<ConfigT, IGameConfigT1<KeyT>>
class GameConfigTableT1 : public GameConfigTable<ConfigT> {
public:
    /// The row with `key`, or null.
    virtual const ConfigT* GetConfig(const KeyT& key) const {
        const ConfigT* const* row = _dic.Find(key);
        return row != nullptr ? *row : nullptr;
    }

    /// Whether a row with `key` is indexed.
    bool HasConfig(const KeyT& key) const { return _dic.ContainsKey(key); }

protected:
    /// Appends the row, then indexes it; a key already present raises DuplicateKeyException
    /// (the row stays in the list, the index keeps the earlier row).
    void AddConfig(ConfigT config) override {
        const ConfigT& row = this->AppendRow(std::move(config));
        _dic.Add(row.GetKey(), &row);
    }

    /// Adds the row unless its key is present; a duplicate is dropped silently.
    void TryAddConfig(ConfigT config) override {
        KeyT key = config.GetKey();
        if (_dic.ContainsKey(key))
            return;
        const ConfigT& row = this->AppendRow(std::move(config));
        _dic.Add(std::move(key), &row);
    }

    Dictionary<KeyT, const ConfigT*> _dic;  ///< Key to row, in `_list`.
};

}  // namespace zelk::core
