// Shared pieces of the fuzz targets: the record type the table parsers fill, and the one
// rule every target follows: the framework's documented exceptions (the zelk::core
// hierarchy) are the expected way to reject input; anything else escaping is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/core/base/Exception.h"
#include "zelk/core/data/DataRow.h"
#include "zelk/core/gameconfig/IGameConfig.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryReaderExtension.h"

namespace zelk::fuzz {

/// Runs `body`; an exception of the framework's hierarchy is a clean rejection.
template <class F>
void Rejecting(F&& body) {
    try {
        body();
    } catch (const zelk::core::Exception&) {
    }
}

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// A record with every kind of cell the tables support: numbers, text, lists, nested
/// lists and a dictionary, read by name from CSV and in order from the binary format.
struct FuzzRecord final : zelk::core::IGameConfigT1<int> {
    int Id = 0;
    std::string Name;
    float Weight = 0;
    double Ratio = 0;
    bool Flag = false;
    long long Big = 0;
    std::vector<int> Tags;
    std::vector<std::vector<int>> Grid;
    zelk::core::Dictionary<int, std::string> Names;

    void Unpack(const zelk::core::DataRow& row) override {
        Id = row.Get<int>("Id");
        Name = std::string(row.GetString("Name"));
        Weight = row.Get<float>("Weight");
        Ratio = row.Get<double>("Ratio");
        Flag = row.Get<bool>("Flag");
        Big = row.Get<long long>("Big");
        Tags = row.GetList<int>("Tags", u'|');
        Grid = row.GetListList<int>("Grid", u'|', u',');
        Names = row.GetDict<int, std::string>("Names", u'|', u',');
    }
    void Unpack(zelk::core::BinaryReader& reader) override {
        using zelk::core::BinaryReaderExtension;
        Id = BinaryReaderExtension::Read<int32_t>(reader);
        Name = BinaryReaderExtension::Read<std::string>(reader);
        Weight = BinaryReaderExtension::Read<float>(reader);
        Ratio = BinaryReaderExtension::Read<double>(reader);
        Flag = BinaryReaderExtension::Read<bool>(reader);
        Big = BinaryReaderExtension::Read<int64_t>(reader);
        Tags = BinaryReaderExtension::ReadList<int32_t>(reader);
        Grid = BinaryReaderExtension::ReadListList<int32_t>(reader);
        Names = BinaryReaderExtension::ReadDict<int32_t, std::string>(reader);
    }
    int GetKey() const override { return Id; }
};

}  // namespace zelk::fuzz
