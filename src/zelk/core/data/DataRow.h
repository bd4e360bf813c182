// One row of a CSV table: its cell texts and the field names of the table's header, with
// typed reads by column index or by field name.
//
//   int id = row.Get<int>("Id");                          // "" reads as 0
//   auto kind = row.GetEnum<EKind>("Kind");               // member name or number
//   auto costs = row.GetDict<int, int>("Cost", '|', ','); // 1,10|2,20
//
// A by-name read looks the column up with GetFieldIndex. A missing field or an index
// outside the row logs an error and reads as the empty cell, which typed reads turn into
// the type's empty value; conversion errors (StringConverter, EnumRegistry) propagate.
//
// Rows made by the parser share their table's field list, so a change to the table's
// fields is seen by every row. The row that CsvGameConfigParser lends to a record's Unpack
// reads views of the parsed text instead of owning its cells; a copy of it owns them.
// Not synchronised: a row belongs to the thread that reads it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zelk/core/base/Dictionary.h"
#include "zelk/core/data/detail/FieldIndex.h"
#include "zelk/core/helpers/EnumRegistry.h"
#include "zelk/core/helpers/StringConverter.h"

namespace zelk::core {

class DataRow {
public:
    /// The header's field names, in column order.
    using FieldList = std::vector<std::string>;

    /// A row with no values and no fields.
    DataRow() = default;
    /// A row that owns `values` and shares `fields` (may be null: by-name reads then find
    /// nothing). The two sizes are not checked against each other.
    DataRow(std::shared_ptr<FieldList> fields, std::vector<std::string> values);
    /// A copy owns its cells, also when `other` is the row that the record parser lends.
    DataRow(const DataRow& other);
    /// As the copy constructor.
    DataRow& operator=(const DataRow& other);
    /// A lent row stays lent when moved: it still views the parsed text.
    DataRow(DataRow&&) noexcept = default;
    /// As the move constructor.
    DataRow& operator=(DataRow&&) noexcept = default;

    /// The header's field names (shared with the table, which alone may change them);
    /// null for a new row.
    const FieldList* Fields() const noexcept { return _fields.get(); }
    /// Makes by-name reads use `fields` (may be null); the values are not touched.
    void SetFields(std::shared_ptr<FieldList> fields) noexcept {
        _fields = std::move(fields);
        _fieldIndex = nullptr;
    }
    /// The cells in column order. The row that the record parser lends to Unpack holds
    /// views of the parsed text; they are copied into this list on the first call.
    std::vector<std::string>& Values();
    /// As the other form, without letting the caller change the cells.
    const std::vector<std::string>& Values() const;

    /// The first position of `field` in Fields(), or -1 after logging the error
    /// "Cant Not Find Filed: <field>, All Fields Are: <a,b,...>".
    int GetFieldIndex(std::string_view field) const {
        if (_fieldIndex != nullptr) {
            const int at = _fieldIndex->Find(field);
            if (at >= 0)
                return at;
        }
        return FindFieldIndex(field);
    }

    /// The cell at `index`, or "" after logging "Can not find index: <index>". The view
    /// is valid while the row is unchanged.
    std::string_view GetString(int index) const {
        const auto at = static_cast<size_t>(index);  // a negative index wraps beyond every row
        if (_borrowed) {
            if (at < _cells.size())
                return _cells[at];
        } else if (at < _values.size()) {
            return _values[at];
        }
        return MissingIndex(index);
    }
    /// The cell of `field`, or "" after logging the missing field.
    std::string_view GetString(std::string_view field) const { return GetString(GetFieldIndex(field)); }
    /// The cell converted with StringConverter::ConvertTo<T>; an empty cell gives T{}
    /// (the empty string for std::string) without converting.
    template <class T>
    T Get(int index) const;
    /// As Get(int) for the column of `field`; a missing field reads as T{}.
    template <class T>
    T Get(std::string_view field) const {
        return Get<T>(GetFieldIndex(field));
    }

    /// The cell parsed with EnumRegistry::Parse<T>; an empty cell gives T's zero value.
    template <class T>
    requires std::is_enum_v<T> T GetEnum(int index)
    const;
    /// As GetEnum(int) for the column of `field`; a missing field reads as zero.
    template <class T>
    requires std::is_enum_v<T> T GetEnum(std::string_view field)
    const { return GetEnum<T>(GetFieldIndex(field)); }

    /// The cell split at `separator`, each piece converted as Get does; an empty cell gives
    /// an empty list. Conversion errors propagate.
    template <class T>
    std::vector<T> GetList(int index, char16_t separator) const {
        return StringConverter::ConvertToList<T>(GetString(index), separator);
    }
    /// As GetList(int, char16_t) for the column of `field`.
    template <class T>
    std::vector<T> GetList(std::string_view field, char16_t separator) const {
        return GetList<T>(GetFieldIndex(field), separator);
    }

    /// The cell split at `separator1`, each piece split at `separator2` into a list as
    /// GetList does ("1,2|3" with '|' and ',' gives {{1, 2}, {3}}).
    template <class T>
    std::vector<std::vector<T>> GetListList(int index, char16_t separator1, char16_t separator2) const {
        return StringConverter::ConvertToListList<T>(GetString(index), separator1, separator2);
    }
    /// As GetListList(int, char16_t, char16_t) for the column of `field`.
    template <class T>
    std::vector<std::vector<T>> GetListList(std::string_view field, char16_t separator1,
                                            char16_t separator2) const {
        return GetListList<T>(GetFieldIndex(field), separator1, separator2);
    }

    /// Pairs split at `separator1`, key and value at `separator2`, in cell order; parts
    /// after a pair's second are ignored. A pair without `separator2` throws
    /// FormatException, a repeated key DuplicateKeyException.
    template <class K, class V>
    Dictionary<K, V> GetDict(int index, char16_t separator1, char16_t separator2) const {
        return StringConverter::ConvertToDict<K, V>(GetString(index), separator1, separator2);
    }
    /// As GetDict(int, char16_t, char16_t) for the column of `field`.
    template <class K, class V>
    Dictionary<K, V> GetDict(std::string_view field, char16_t separator1, char16_t separator2) const {
        return GetDict<K, V>(GetFieldIndex(field), separator1, separator2);
    }

private:
    friend class CsvGameConfigParser;

    int FindFieldIndex(std::string_view field) const;
    static std::string_view MissingIndex(int index);

    // Makes this the record parser's row for one line: it reads `cells`, which must stay
    // valid while the row is read. The row is then read by one thread only.
    void BorrowCells(std::span<const std::string_view> cells) noexcept {
        _cells = cells;
        _borrowed = true;
        _valuesCopied = false;
    }

    // For a row whose field names cannot change while it is read (the record parser's
    // row): by-name lookups probe `index`, an index of Fields() that outlives the reads.
    // Copies of the row do not keep it.
    void UseFieldIndex(const detail::FieldIndex* index) noexcept { _fieldIndex = index; }

    std::shared_ptr<FieldList> _fields;
    // The cells, unless borrowed; for a borrowed row a copy of the cells made on demand
    // by Values() const (hence mutable).
    mutable std::vector<std::string> _values;
    std::span<const std::string_view> _cells;
    bool _borrowed = false;
    mutable bool _valuesCopied = false;
    const detail::FieldIndex* _fieldIndex = nullptr;
};

template <class T>
T DataRow::Get(int index) const {
    const std::string_view cell = GetString(index);
    if constexpr (std::is_same_v<T, std::string>) {
        return std::string(cell);
    } else {
        if (cell.empty())
            return T{};
        return StringConverter::ConvertTo<T>(cell);
    }
}

template <class T>
requires std::is_enum_v<T> T DataRow::GetEnum(int index)
const {
    const std::string_view cell = GetString(index);
    if (cell.empty())
        return T{};
    return EnumRegistry::Parse<T>(cell);
}

}  // namespace zelk::core
