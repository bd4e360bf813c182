// A configuration table indexed by a two-part key (`GetKey1()`, `GetKey2()`); the rows of
// one key1 can be listed in insertion order.
//
//   class SkillLevelTable : public GameConfigTableT2<int, int, SkillLevelConfig> {};
//   const SkillLevelConfig* level = table.GetConfig(skillId, 3);   // null when absent
//   std::vector<const SkillLevelConfig*> levels = table.GetConfigs(skillId);
//
// Thread affinity: as GameConfigTable.
#pragma once

#include <concepts>
#include <vector>

#include "zelk/core/base/Dictionary.h"
#include "zelk/core/gameconfig/GameConfigTable.h"

namespace zelk::core {

template <class KeyT1, class KeyT2, GameConfigRecord ConfigT>
requires std::derived_from<ConfigT, IGameConfigT2<KeyT1, KeyT2>>
class GameConfigTableT2 : public GameConfigTable<ConfigT> {
public:
    /// The rows under one key1: key2 to row, in insertion order.
    using InnerMap = Dictionary<KeyT2, const ConfigT*>;

    /// A new list of the rows under `key1` in insertion order; empty when absent.
    virtual std::vector<const ConfigT*> GetConfigs(const KeyT1& key1) const {
        std::vector<const ConfigT*> rows;
        if (const InnerMap* inner = _dic.Find(key1)) {
            rows.reserve(inner->Count());
            for (const auto& entry : *inner)
                rows.push_back(entry.second);
        }
        return rows;
    }

    /// The row, or null when either key is absent.
    virtual const ConfigT* GetConfig(const KeyT1& key1, const KeyT2& key2) const {
        const InnerMap* inner = _dic.Find(key1);
        if (inner == nullptr)
            return nullptr;
        const ConfigT* const* row = inner->Find(key2);
        return row != nullptr ? *row : nullptr;
    }

    /// Whether a row with both keys is indexed.
    bool HasConfig(const KeyT1& key1, const KeyT2& key2) const {
        const InnerMap* inner = _dic.Find(key1);
        return inner != nullptr && inner->ContainsKey(key2);
    }

protected:
    /// Appends the row, then indexes it; a full key already present raises
    /// DuplicateKeyException (the row stays in the list, the index keeps the earlier row).
    void AddConfig(ConfigT config) override {
        const ConfigT& row = this->AppendRow(std::move(config));
        if (InnerMap* inner = _dic.Find(row.GetKey1())) {
            inner->Add(row.GetKey2(), &row);
            return;
        }
        InnerMap inner;
        inner.Add(row.GetKey2(), &row);
        _dic.Add(row.GetKey1(), std::move(inner));
    }

    /// Adds the row unless its full key is present; a duplicate is dropped silently.
    void TryAddConfig(ConfigT config) override {
        InnerMap* inner = _dic.Find(config.GetKey1());
        KeyT2 key2 = config.GetKey2();
        if (inner != nullptr && inner->ContainsKey(key2))
            return;
        const ConfigT& row = this->AppendRow(std::move(config));
        if (inner != nullptr) {
            inner->Add(std::move(key2), &row);
            return;
        }
        InnerMap created;
        created.Add(std::move(key2), &row);
        _dic.Add(row.GetKey1(), std::move(created));
    }

    Dictionary<KeyT1, InnerMap> _dic;  ///< key1 to its rows, in the order each key1 first came.
};

}  // namespace zelk::core
