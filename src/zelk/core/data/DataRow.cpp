/*
 * Covers the parts of a row that depend on how it holds its cells: as its own strings, or as
 * borrowed views that are turned into strings only when a list is asked for. Copying goes through
 * that conversion, so a copy never depends on the viewed text. The slow lookup by name and the
 * error paths are here too.
 */
#include "zelk/core/data/DataRow.h"

#include <string>

#include "zelk/core/log/Log.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {

DataRow::DataRow(std::shared_ptr<FieldList> fields, std::vector<std::string> values)
    : _fields(std::move(fields)), _values(std::move(values)) {}

DataRow::DataRow(const DataRow& other) : _fields(other._fields), _values(other.Values()) {}

DataRow& DataRow::operator=(const DataRow& other) {
    if (this != &other)
        *this = DataRow(other);
    return *this;
}

std::vector<std::string>& DataRow::Values() {
    // The cells must be copied while the row still counts as borrowed; clearing the flag first
    // would leave the list without them.
    static_cast<const DataRow&>(*this).Values();
    // A caller that may change the cells gets them for good: reads now see its changes.
    _borrowed = false;
    _cells = {};
    return _values;
}

const std::vector<std::string>& DataRow::Values() const {
    if (_borrowed && !_valuesCopied) {
        _values.assign(_cells.begin(), _cells.end());
        _valuesCopied = true;
    }
    return _values;
}

int DataRow::FindFieldIndex(std::string_view field) const {
    if (_fields != nullptr) {
        const FieldList& fields = *_fields;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i] == field)
                return static_cast<int>(i);
        }
    }
    // Reached without a field index, or when the index has no such name.
    Log::Error("Cant Not Find Filed: " + std::string(field) + ", All Fields Are: " +
               StringUtils::EnumerableToString(static_cast<const FieldList*>(_fields.get()), ","));
    return -1;
}

// A missing field arrives here as -1, so it logs a second error after its own.
std::string_view DataRow::MissingIndex(int index) {
    Log::Error("Can not find index: " + std::to_string(index));
    return {};
}

}  // namespace zelk::core
