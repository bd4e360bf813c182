// A CSV table of string cells: the header's field names and the data rows, each row
// sharing the table's field list. Made by CsvDataParser; columns can be removed or added.
// A copy is a table of its own: it has its own field list, and the copied rows that
// shared the source's list share the copy's.
//
//   DataTable table = CsvDataParser().Parse(bytes);
//   table.RemoveField("Comment");
//   for (const DataRow& row : table.DataRows()) row.Get<int>("Id");
//
// Not synchronised: a table belongs to the thread that made it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/core/data/DataRow.h"

namespace zelk::core {

class DataTable {
public:
    /// No fields and no rows.
    DataTable();
    /// A table of its own: a new field list, which the copied rows that shared `other`'s share.
    DataTable(const DataTable& other);
    /// As the copy constructor.
    DataTable& operator=(const DataTable& other);
    /// The rows keep referring to the moved field list; `other` is left an empty table.
    // NOLINTNEXTLINE(performance-noexcept-move-constructor): `other` gets a fresh field list, which allocates
    DataTable(DataTable&& other);
    /// As the move constructor.
    // NOLINTNEXTLINE(performance-noexcept-move-constructor): as the move constructor
    DataTable& operator=(DataTable&& other);
    ~DataTable() = default;

    /// The field names in column order. Rows made for this table refer to this very list.
    DataRow::FieldList& Fileds() noexcept { return *_fileds; }
    /// As the other form, read-only.
    const DataRow::FieldList& Fileds() const noexcept { return *_fileds; }
    /// The shared field list, for making rows that belong to this table.
    const std::shared_ptr<DataRow::FieldList>& SharedFileds() const noexcept { return _fileds; }

    /// The data rows, in text order; the header is not among them.
    std::vector<DataRow>& DataRows() noexcept { return _dataRows; }
    /// As the other form, read-only.
    const std::vector<DataRow>& DataRows() const noexcept { return _dataRows; }

    /// Removes the column `field` from the field list and from every row. An unknown name
    /// logs the warning "Invalid Field: <field>" and changes nothing. A row too short to
    /// hold a value at that position keeps its values.
    void RemoveField(std::string_view field);

    /// Appends the field name, then `data[i]` to row i. When the item count differs from
    /// the row count it logs "Invalid Data Count" and no row gets a value (the name stays).
    void AddColumn(std::string field, std::vector<std::string> data);

private:
    std::shared_ptr<DataRow::FieldList> _fileds;
    std::vector<DataRow> _dataRows;
};

}  // namespace zelk::core
