// The contracts of configuration records: a record fills itself from one CSV row or from
// a binary reader, and reports its own key of one, two or three parts.
//
//   struct ItemConfig : IGameConfigT1<int> {
//       int Id = 0;
//       std::string Name;
//       void Unpack(const DataRow& row) override { Id = row.Get<int>("Id"); Name = row.GetString("Name"); }
//       void Unpack(BinaryReader& reader) override { Id = reader.ReadInt32(); Name = reader.ReadString(); }
//       int GetKey() const override { return Id; }
//   };
//
// A record type needs a public default constructor (parsers create each record empty and
// then unpack it) and must be movable (tables keep records by value). A key getter must
// return the same value on every call; tables may ask more than once per insert.
#pragma once

#include <concepts>

namespace zelk::core {

class DataRow;
class BinaryReader;

class IGameConfig {
public:
    virtual ~IGameConfig() = default;
    /// Fills this record from one CSV row.
    virtual void Unpack(const DataRow& dataRow) = 0;
    /// Fills this record from `reader`, positioned at the record's first byte; consumes
    /// exactly the record's bytes.
    virtual void Unpack(BinaryReader& reader) = 0;

protected:
    IGameConfig() = default;
    IGameConfig(const IGameConfig&) = default;
    IGameConfig(IGameConfig&&) = default;
    IGameConfig& operator=(const IGameConfig&) = default;
    IGameConfig& operator=(IGameConfig&&) = default;
};

template <class KeyT>
class IGameConfigT1 : public IGameConfig {
public:
    virtual KeyT GetKey() const = 0;
};

template <class KeyT1, class KeyT2>
class IGameConfigT2 : public IGameConfig {
public:
    virtual KeyT1 GetKey1() const = 0;
    virtual KeyT2 GetKey2() const = 0;
};

template <class KeyT1, class KeyT2, class KeyT3>
class IGameConfigT3 : public IGameConfig {
public:
    virtual KeyT1 GetKey1() const = 0;
    virtual KeyT2 GetKey2() const = 0;
    virtual KeyT3 GetKey3() const = 0;
};

/// A record type the parsers and tables can hold.
template <class T>
concept GameConfigRecord =
    std::derived_from<T, IGameConfig> && std::default_initializable<T> && std::move_constructible<T>;

}  // namespace zelk::core
