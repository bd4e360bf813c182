// The logged-in player, implemented by the game code. `Current()` answers through the
// getter that the game code installs at login:
//
//   IPlayer::CurrentGetter = [] { return &session.Player(); };
//   int days = IPlayer::Current()->CreateDays();
//   auto* bag = IPlayer::Current()->GetModule<BagModule>();
//
// Thread affinity: the main thread, like the game code that implements it.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>

#include "zelk/game/DeviceInfo.h"
#include "zelk/game/IPlayerModule.h"

namespace zelk::game {

class IPlayer {
public:
    virtual ~IPlayer() = default;

    /// The account the player logged in with, as the game's servers name it.
    virtual std::string AccountId() const = 0;
    /// The id of the game this player belongs to, as the game's servers assign it.
    virtual int32_t GameId() const = 0;
    /// The player's Gbid as the game's servers issue it; opaque to the framework.
    virtual std::string Gbid() const = 0;
    /// The account's creation time, Unix seconds.
    virtual int64_t CreateTime() const = 0;
    /// Whole 24-hour periods between the server-adjusted now and `CreateTime()`, plus 1:
    /// 1 on the creation day, 2 exactly 24 hours later. A creation time in the future
    /// counts the same distance.
    virtual int32_t CreateDays() const;
    /// The description of this player's device; valid as long as the player object.
    virtual const zelk::game::DeviceInfo& DeviceInfo() const = 0;

    /// The player's module of type T, or null.
    template <class T>
    T* GetModule() {
        return dynamic_cast<T*>(GetModule(std::type_index(typeid(T))));
    }
    /// The player's module whose dynamic type is `moduleType`, or null when the player has none.
    virtual IPlayerModule* GetModule(std::type_index moduleType) = 0;

    /// A server notification: the message id and the decoded message.
    virtual void Notify(int32_t protoId, const std::any& notify) = 0;

    /// Logs `text` at info level in the player's context.
    virtual void Info(std::string_view text) = 0;
    /// Logs `text` at warning level in the player's context.
    virtual void Warning(std::string_view text) = 0;
    /// Logs `text` at error level in the player's context.
    virtual void Error(std::string_view text) = 0;
    /// Logs `text` at debug level in the player's context.
    virtual void Debug(std::string_view text) = 0;

    /// Returns the current player; set by the game code before anything reads `Current`.
    static std::function<IPlayer*()> CurrentGetter;
    /// The result of `CurrentGetter`. Throws NullReferenceException while no getter is set.
    static IPlayer* Current();
};

}  // namespace zelk::game
