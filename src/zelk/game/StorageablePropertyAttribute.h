// Marks a player property as storable and names its storage slot. The game code keeps
// one marker per storable property beside it:
//
//   static constexpr StorageablePropertyAttribute kGoldStorage{12};
#pragma once

#include <cstdint>

namespace zelk::game {

struct StorageablePropertyAttribute {
    /// A marker naming storage slot `storageId`.
    constexpr explicit StorageablePropertyAttribute(int32_t storageId) : StorageId(storageId) {}
    int32_t StorageId;  ///< The storage slot of the marked property; the game code keeps slots unique.
};

}  // namespace zelk::game
