#include "zelk/core/data/DataRow.h"

#include <string>

#include "zelk/core/log/Log.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {
namespace {

const std::string kEmptyCell;


}  // namespace

DataRow::DataRow(std::shared_ptr<FieldList> fields, std::vector<std::string> values)
    : _fields(std::move(fields)), _values(std::move(values)) {}

int DataRow::FindFieldIndex(std::string_view field) const {
    if (_fields != nullptr) {
        const FieldList& fields = *_fields;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i] == field) {
                if (_sequentialLookup) _nextField = i + 1;
                return static_cast<int>(i);
            }
        }
    }
    Log::Error("Cant Not Find Filed: " + std::string(field) + ", All Fields Are: " + StringUtils::EnumerableToString(static_cast<const FieldList*>(_fields.get()), ","));
    return -1;
}

const std::string& DataRow::MissingIndex(int index) {
    Log::Error("Can not find index: " + std::to_string(index));
    return kEmptyCell;
}

}  // namespace zelk::core
