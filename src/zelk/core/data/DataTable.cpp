#include "zelk/core/data/DataTable.h"

#include <algorithm>
#include <utility>

#include "zelk/core/log/Log.h"

namespace zelk::core {

DataTable::DataTable() : _fileds(std::make_shared<DataRow::FieldList>()) {}

DataTable::DataTable(const DataTable& other)
    : _fileds(std::make_shared<DataRow::FieldList>(*other._fileds)), _dataRows(other._dataRows) {
    for (DataRow& row : _dataRows) {
        // Copied rows still point at the source's list; only those are redirected, and a row with
        // a different list keeps it.
        if (row.Fields() == other._fileds.get())
            row.SetFields(_fileds);
    }
}

DataTable& DataTable::operator=(const DataTable& other) {
    if (this != &other)
        *this = DataTable(other);
    return *this;
}

// NOLINTNEXTLINE(performance-noexcept-move-constructor): see the header
DataTable::DataTable(DataTable&& other)
    : _fileds(std::exchange(other._fileds, std::make_shared<DataRow::FieldList>())),
      _dataRows(std::move(other._dataRows)) {
    other._dataRows.clear();
}

// NOLINTNEXTLINE(performance-noexcept-move-constructor): see the header
DataTable& DataTable::operator=(DataTable&& other) {
    if (this != &other) {
        _fileds = std::exchange(other._fileds, std::make_shared<DataRow::FieldList>());
        _dataRows = std::move(other._dataRows);
        other._dataRows.clear();
    }
    return *this;
}

void DataTable::RemoveField(std::string_view field) {
    DataRow::FieldList& fields = *_fileds;
    const auto found = std::find(fields.begin(), fields.end(), field);
    if (found == fields.end()) {
        Log::Warning("Invalid Field: " + std::string(field));
        return;
    }
    const size_t position = static_cast<size_t>(found - fields.begin());
    fields.erase(found);
    for (DataRow& row : _dataRows) {
        std::vector<std::string>& values = row.Values();
        // Removing position 1 turns {7, a, 2} into {7, 2}, while a row holding only {7} stays as
        // it is.
        if (position < values.size())
            values.erase(values.begin() + static_cast<std::ptrdiff_t>(position));
    }
}

void DataTable::AddColumn(std::string field, std::vector<std::string> data) {
    _fileds->push_back(std::move(field));
    // The counts are compared before the first append, so the rows get either the whole column or
    // none of it.
    if (data.size() != _dataRows.size()) {
        Log::Error("Invalid Data Count");
        return;
    }
    for (size_t i = 0; i < data.size(); ++i)
        _dataRows[i].Values().push_back(std::move(data[i]));
}

}  // namespace zelk::core
