// Record types of the config table tests, readable from CSV and from the binary format.
#pragma once

#include <string>
#include <vector>

#include "zelk/core/data/DataRow.h"
#include "zelk/core/gameconfig/IGameConfig.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryReaderExtension.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryWriterExtension.h"

namespace zelk::core::test {

/// Keyed by Id. CSV header: Id,Name,Weight,Tags (Tags as 1|2|3).
struct ItemConfig final : IGameConfigT1<int> {
    int Id = 0;
    std::string Name;
    float Weight = 0;
    std::vector<int> Tags;

    // Needed beside the other constructor so that an empty row can be made first and filled by
    // Unpack.
    ItemConfig() = default;
    // Lets tests write rows as {1, "first"}; Weight stays 0 and Tags stays empty.
    ItemConfig(int id, std::string name) : Id(id), Name(std::move(name)) {}

    // Asks for columns by header name, unlike the binary overload, which depends on the order of
    // its reads.
    void Unpack(const DataRow& row) override {
        Id = row.Get<int>("Id");
        Name = row.GetString("Name");
        Weight = row.Get<float>("Weight");
        // The text 1|2|3 becomes the list {1, 2, 3}.
        Tags = row.GetList<int>("Tags", '|');
    }
    // Must read the same fields in the same order and widths as Pack writes them, since no field
    // name is passed to either side.
    void Unpack(BinaryReader& reader) override {
        Id = BinaryReaderExtension::Read<int32_t>(reader);
        Name = BinaryReaderExtension::Read<std::string>(reader);
        Weight = BinaryReaderExtension::Read<float>(reader);
        Tags = BinaryReaderExtension::ReadList<int32_t>(reader);
    }
    // Counterpart of the binary Unpack. A field added to one must be added at the same place in
    // the other, or the later fields are read from the wrong bytes.
    void Pack(BinaryWriter& writer) const {
        BinaryWriterExtension::Write<int32_t>(writer, Id);
        BinaryWriterExtension::Write(writer, Name);
        BinaryWriterExtension::Write(writer, Weight);
        BinaryWriterExtension::WriteList<int32_t>(writer, Tags);
    }
    int GetKey() const override { return Id; }
};

/// Keyed by (Id, Grade). CSV header: Id,Grade,Value.
struct LevelConfig final : IGameConfigT2<int, std::string> {
    int Id = 0;
    std::string Grade;
    int Value = 0;

    LevelConfig() = default;
    // The value may be left out when only the key pair matters; it is then 0.
    LevelConfig(int id, std::string grade, int value = 0) : Id(id), Grade(std::move(grade)), Value(value) {}

    void Unpack(const DataRow& row) override {
        Id = row.Get<int>("Id");
        Grade = row.GetString("Grade");
        Value = row.Get<int>("Value");
    }
    // The order Id, Grade, Value is the binary layout of this record, so whoever writes the bytes
    // has to follow it.
    void Unpack(BinaryReader& reader) override {
        Id = reader.ReadInt32();
        Grade = reader.ReadString();
        Value = reader.ReadInt32();
    }
    int GetKey1() const override { return Id; }
    // Returns a copy, so the key does not depend on the lifetime of the row.
    std::string GetKey2() const override { return Grade; }
};

/// Keyed by (Stage, Kind, Slot). CSV header: Stage,Kind,Slot,Value.
struct DropConfig final : IGameConfigT3<int, std::string, int> {
    int Stage = 0;
    std::string Kind;
    int Slot = 0;
    int Value = 0;

    DropConfig() = default;
    DropConfig(int stage, std::string kind, int slot, int value = 0)
        : Stage(stage), Kind(std::move(kind)), Slot(slot), Value(value) {}

    void Unpack(const DataRow& row) override {
        Stage = row.Get<int>("Stage");
        Kind = row.GetString("Kind");
        Slot = row.Get<int>("Slot");
        Value = row.Get<int>("Value");
    }
    // Reads the three keys and then the value, one after the other; swapping two reads would shift
    // the meaning of the bytes.
    void Unpack(BinaryReader& reader) override {
        Stage = reader.ReadInt32();
        Kind = reader.ReadString();
        Slot = reader.ReadInt32();
        Value = reader.ReadInt32();
    }
    // The keys go from the widest group to the narrowest: Stage, then Kind within it, then Slot.
    int GetKey1() const override { return Stage; }
    std::string GetKey2() const override { return Kind; }
    int GetKey3() const override { return Slot; }
};

}  // namespace zelk::core::test
