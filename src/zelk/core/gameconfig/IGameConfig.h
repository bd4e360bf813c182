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
    /// Copy and move are protected, so records copy as their own type and never slice
    /// through the interface.
    IGameConfig(const IGameConfig&) = default;
    /// See the copy constructor.
    IGameConfig(IGameConfig&&) = default;
    /// See the copy constructor.
    IGameConfig& operator=(const IGameConfig&) = default;
    /// See the copy constructor.
    IGameConfig& operator=(IGameConfig&&) = default;
};

/// A record with a one-part key, held by GameConfigTableT1.
template <class KeyT>
class IGameConfigT1 : public IGameConfig {
public:
    /// The record's key, unique in its table.
    virtual KeyT GetKey() const = 0;
};

/// A record with a two-part key, held by GameConfigTableT2.
template <class KeyT1, class KeyT2>
class IGameConfigT2 : public IGameConfig {
public:
    /// The key's first part.
    virtual KeyT1 GetKey1() const = 0;
    /// The key's second part; the pair is unique in its table.
    virtual KeyT2 GetKey2() const = 0;
};

/// A record with a three-part key, held by GameConfigTableT3.
template <class KeyT1, class KeyT2, class KeyT3>
class IGameConfigT3 : public IGameConfig {
public:
    /// The key's first part.
    virtual KeyT1 GetKey1() const = 0;
    /// The key's second part.
    virtual KeyT2 GetKey2() const = 0;
    /// The key's third part; the triple is unique in its table.
    virtual KeyT3 GetKey3() const = 0;
};

/// A record type the parsers and tables can hold.
template <class T>
concept GameConfigRecord =
    std::derived_from<T, IGameConfig> && std::default_initializable<T> && std::move_constructible<T>;

}  // namespace zelk::core
