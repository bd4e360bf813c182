// A configuration table indexed by a three-part key (`GetKey1()`, `GetKey2()`,
// `GetKey3()`); rows can be listed under key1 or under (key1, key2).
//
//   class DropTable : public GameConfigTableT3<int, std::string, int, DropConfig> {};
//   table.GetConfig(stage, "boss", 2);   // null when any key is absent
//   table.GetConfigs(stage);             // key2 groups in order of first appearance
//
// Thread affinity: as GameConfigTable.
#pragma once

#include <concepts>
#include <vector>

#include "zelk/core/base/Dictionary.h"
#include "zelk/core/gameconfig/GameConfigTable.h"

namespace zelk::core {

template <class KeyT1, class KeyT2, class KeyT3, GameConfigRecord ConfigT>
requires std::derived_from<ConfigT, IGameConfigT3<KeyT1, KeyT2, KeyT3>>
class GameConfigTableT3 : public GameConfigTable<ConfigT> {
public:
    /// The rows under one (key1, key2): key3 to row, in insertion order.
    using InnerMap = Dictionary<KeyT3, const ConfigT*>;
    /// The groups under one key1: key2 to its rows, in the order each key2 first came.
    using MiddleMap = Dictionary<KeyT2, InnerMap>;

    /// A new list of all rows under `key1`: the key2 groups in the order in which each
    /// key2 first appeared under key1, each group in insertion order; empty when absent.
    virtual std::vector<const ConfigT*> GetConfigs(const KeyT1& key1) const {
        std::vector<const ConfigT*> rows;
        if (const MiddleMap* middle = _dic.Find(key1)) {
            for (const auto& group : *middle)
                AppendRows(group.second, rows);
        }
        return rows;
    }

    /// A new list of the rows under (key1, key2) in insertion order; empty when absent.
    virtual std::vector<const ConfigT*> GetConfigs(const KeyT1& key1, const KeyT2& key2) const {
        std::vector<const ConfigT*> rows;
        if (const InnerMap* inner = FindInner(key1, key2))
            AppendRows(*inner, rows);
        return rows;
    }

    /// The row, or null when any key is absent.
    virtual const ConfigT* GetConfig(const KeyT1& key1, const KeyT2& key2, const KeyT3& key3) const {
        const InnerMap* inner = FindInner(key1, key2);
        if (inner == nullptr)
            return nullptr;
        const ConfigT* const* row = inner->Find(key3);
        return row != nullptr ? *row : nullptr;
    }

    /// Whether a row with all three keys is indexed.
    bool HasConfig(const KeyT1& key1, const KeyT2& key2, const KeyT3& key3) const {
        const InnerMap* inner = FindInner(key1, key2);
        return inner != nullptr && inner->ContainsKey(key3);
    }

protected:
    /// Appends the row, then indexes it; a full key already present raises
    /// DuplicateKeyException (the row stays in the list, the index keeps the earlier row).
    void AddConfig(ConfigT config) override {
        const ConfigT& row = this->AppendRow(std::move(config));
        Index(row, _dic.Find(row.GetKey1()));
    }

    /// Adds the row unless its full key is present; a duplicate is dropped silently.
    void TryAddConfig(ConfigT config) override {
        MiddleMap* middle = _dic.Find(config.GetKey1());
        if (middle != nullptr) {
            const InnerMap* inner = middle->Find(config.GetKey2());
            if (inner != nullptr && inner->ContainsKey(config.GetKey3()))
                return;
        }
        const ConfigT& row = this->AppendRow(std::move(config));
        Index(row, middle);
    }

    Dictionary<KeyT1, MiddleMap> _dic;  ///< key1 to its groups.

private:
    // Indexes `row` under its keys; `middle` is the map of its key1, or null when key1 is
    // new. A key3 already present raises DuplicateKeyException.
    void Index(const ConfigT& row, MiddleMap* middle) {
        if (middle == nullptr) {
            InnerMap inner;
            inner.Add(row.GetKey3(), &row);
            MiddleMap created;
            created.Add(row.GetKey2(), std::move(inner));
            _dic.Add(row.GetKey1(), std::move(created));
            return;
        }
        if (InnerMap* inner = middle->Find(row.GetKey2())) {
            inner->Add(row.GetKey3(), &row);
            return;
        }
        InnerMap inner;
        inner.Add(row.GetKey3(), &row);
        middle->Add(row.GetKey2(), std::move(inner));
    }

    const InnerMap* FindInner(const KeyT1& key1, const KeyT2& key2) const {
        const MiddleMap* middle = _dic.Find(key1);
        return middle != nullptr ? middle->Find(key2) : nullptr;
    }

    static void AppendRows(const InnerMap& inner, std::vector<const ConfigT*>& rows) {
        for (const auto& entry : inner)
            rows.push_back(entry.second);
    }
};

}  // namespace zelk::core
