// Names of enumeration members, which C++ cannot see at run time, registered per type and
// keyed by the type's fully qualified name (TypeName<E>()). Table cells name enumeration
// members ("Red", "Read, Write" for flags); `Parse<E>` turns such text into the value.
//
//   enum class EColor { Red = 1, Green = 2 };
//   ZELK_ENUM(EColor, Red, Green);                  // in one .cpp, at namespace scope
//   enum class EAccess { Read = 1, Write = 2 };
//   ZELK_FLAGS_ENUM(EAccess, Read, Write);          // "Read, Write" parses as Read | Write
//   EnumRegistry::Parse<EColor>("Green");           // EColor::Green
//   EnumRegistry::Parse<EColor>("7");               // a number is taken as the value
//
// Registration runs during static initialisation of the library that holds the macro, so
// enumerations of hot-update code loaded at run time register themselves when their
// library is opened. A type the registry does not know is asked from the resolver
// (`SetResolver`), the seam for a code runtime that can describe types by name.
//
// Thread affinity: every operation may be called from any thread.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zelk/core/base/detail/NumberText.h"
#include "zelk/core/base/detail/TextEquals.h"
#include "zelk/core/helpers/TypeName.h"

namespace zelk::core {

/// One named member of a registered enumeration.
struct EnumMember {
    std::string Name;  ///< The member's name, exact letter case.
    /// The member's value, sign-extended from the underlying type to 64 bits.
    uint64_t Value = 0;
};

/// What the registry knows of one enumeration type: its name, whether it is a flag set, and its members.
struct EnumInfo {
    std::string TypeName;  ///< The type's name as registered and looked up.
    /// Flag enumerations accept several member names separated by commas.
    bool IsFlags = false;
    std::vector<EnumMember> Members;  ///< The members in declaration order.
};

namespace detail {
/// A registration with its member names as keys, for a lookup of a name among all the
/// members at once (bit i of the match mask for member i) instead of one branch each, and
/// where the keys allow it a table of them without collisions, so that a name is found
/// with one probe and one key comparison.
struct EnumLookup {
    const EnumInfo* Info = nullptr;
    std::vector<ShortTextKey> Keys;  // one per member; a name too long has the key of none
    bool AllKeyed = false;           // every member has its key, and at most 64 of them
    // Member index + 1 of the first member of each key, 0 for an empty slot; used when
    // every member is keyed and no two different keys share a slot (else empty).
    std::vector<uint8_t> Slots;
    unsigned SlotShift = 64;
    uint64_t SlotSeed = 1;  // the odd multiplier that spread this type's keys

    explicit EnumLookup(const EnumInfo& info) : Info(&info), AllKeyed(info.Members.size() <= 64) {
        Keys.reserve(info.Members.size());
        for (const EnumMember& member : info.Members) {
            const bool keyed = member.Name.size() <= kShortTextMax;
            Keys.push_back(keyed ? ShortTextKeyOf(member.Name) : ShortTextKey{});
            AllKeyed = AllKeyed && keyed;
        }
        if (AllKeyed && !Keys.empty())
            BuildSlots();
    }

    /// The slot of `key` in Slots (which must not be empty).
    [[nodiscard]] size_t SlotOf(const ShortTextKey& key) const noexcept {
        uint64_t mixed = key.head * 0x9E3779B97F4A7C15u ^ key.tail * 0xC2B2AE3D27D4EB4Fu ^ key.size;
        mixed ^= mixed >> 29;
        return static_cast<size_t>((mixed * SlotSeed) >> SlotShift);
    }

private:
    static bool SameKey(const ShortTextKey& a, const ShortTextKey& b) noexcept {
        return a.head == b.head && a.tail == b.tail && a.size == b.size;
    }

    // Tries a few multipliers on tables of 4 to 64 times the member count (at most 4,096
    // slots); leaves Slots empty when every one has a collision.
    void BuildSlots() {
        static constexpr uint64_t kSeeds[] = {0xFF51AFD7ED558CCDu, 0xC4CEB9FE1A85EC53u, 0x94D049BB133111EBu,
                                              0xBF58476D1CE4E5B9u};
        unsigned first = 2;
        while ((size_t{1} << first) < 4 * Keys.size())
            ++first;
        for (unsigned bits = first; bits <= first + 4 && bits <= 12; ++bits) {
            for (const uint64_t seed : kSeeds) {
                SlotShift = 64 - bits;
                SlotSeed = seed;
                if (FillSlots(size_t{1} << bits))
                    return;
            }
        }
        Slots.clear();
        SlotShift = 64;
    }

    // Enters every key into `count` slots; false on two different keys in one slot.
    bool FillSlots(size_t count) {
        Slots.assign(count, 0);
        for (size_t i = 0; i < Keys.size(); ++i) {
            uint8_t& slot = Slots[SlotOf(Keys[i])];
            if (slot == 0)
                slot = static_cast<uint8_t>(i + 1);
            else if (!SameKey(Keys[slot - 1], Keys[i]))  // an equal name: the first wins
                return false;
        }
        return true;
    }
};
}  // namespace detail

class EnumRegistry {
public:
    /// Answers for a type name the registry does not hold, or nullopt.
    using Resolver = std::function<std::optional<EnumInfo>(std::string_view typeName)>;

    /// Registers `info` under info.TypeName. The first registration of a name wins; later
    /// ones are ignored. Returns true (so that it can initialise a static).
    static bool Register(EnumInfo info);

    /// Registers E from the comma-separated member names (the macro's stringised list)
    /// and the members' values in the same order. ArgumentException when the counts differ.
    template <class E>
    requires std::is_enum_v<E>
    static bool Register(std::string_view memberNames, const std::vector<E>& values, bool isFlags);

    /// The registration of `typeName`, asking the resolver when there is none; null when
    /// the type stays unknown. The result is valid for the life of the process.
    static const EnumInfo* Find(std::string_view typeName);
    /// The registration of E under its type name, as `Find(typeName)`; null when unknown.
    template <class E>
    static const EnumInfo* Find();

    /// Installs the resolver (an empty function removes it).
    static void SetResolver(Resolver resolver);

    /// The value that `text` names. White space around the text and around each name is
    /// ignored. A text starting with a digit or a sign is a number in E's underlying type
    /// (OverflowException outside it, FormatException when malformed); otherwise a member
    /// name in exact letter case, or for flag enumerations several names separated by
    /// commas, combined. ArgumentException for an empty text, an unknown name, or a name
    /// of an enumeration that was never registered.
    template <class E>
    requires std::is_enum_v<E>
    static E Parse(std::string_view text);

private:
    // A text that ParseBits would look up as one name as it stands: it neither starts as a
    // number nor carries white space at its ends.
    static bool IsPlainName(std::string_view text) noexcept {
        if (text.empty())
            return false;
        const char first = text.front();
        return !(first >= '0' && first <= '9') && first != '-' && first != '+' &&
               !detail::IsNumberWhite(first) && !detail::IsNumberWhite(text.back());
    }

    static uint64_t ParseBits(std::string_view text, const EnumInfo* info, std::string_view typeName,
                              bool isSigned, int byteSize);
    static std::vector<EnumMember> MakeMembers(std::string_view memberNames,
                                               const std::vector<uint64_t>& values);

    // The lookup of the registration of `typeName`, as Find; null when unknown.
    static const detail::EnumLookup* FindLookup(std::string_view typeName);
    template <class E>
    static const detail::EnumLookup* FindLookup();
    // The member that `text` names exactly, or null.
    static const EnumMember* FindMember(const detail::EnumLookup& lookup, std::string_view text) noexcept;

    template <class E>
    static inline std::atomic<const detail::EnumLookup*> _cache{nullptr};
};

template <class E>
requires std::is_enum_v<E>
bool EnumRegistry::Register(std::string_view memberNames, const std::vector<E>& values, bool isFlags) {
    std::vector<uint64_t> bits;
    bits.reserve(values.size());
    for (const E value : values) {
        bits.push_back(static_cast<uint64_t>(static_cast<std::underlying_type_t<E>>(value)));
    }
    return Register(EnumInfo{std::string(TypeName<E>()), isFlags, MakeMembers(memberNames, bits)});
}

template <class E>
const detail::EnumLookup* EnumRegistry::FindLookup() {
    const detail::EnumLookup* lookup = _cache<E>.load(std::memory_order_acquire);
    if (lookup == nullptr) {
        lookup = FindLookup(TypeName<E>());
        if (lookup != nullptr)
            _cache<E>.store(lookup, std::memory_order_release);
    }
    return lookup;
}

template <class E>
const EnumInfo* EnumRegistry::Find() {
    const detail::EnumLookup* lookup = FindLookup<E>();
    return lookup != nullptr ? lookup->Info : nullptr;
}

inline const EnumMember* EnumRegistry::FindMember(const detail::EnumLookup& lookup,
                                                  std::string_view text) noexcept {
    const std::vector<EnumMember>& members = lookup.Info->Members;
    if (text.size() <= detail::kShortTextMax && members.size() <= 64) {
        const detail::ShortTextKey key = detail::ShortTextKeyOf(text);
        if (!lookup.Slots.empty()) {
            // Every member is keyed: a name of one has its key, in the slot of that key.
            const uint8_t at = lookup.Slots[lookup.SlotOf(key)];
            if (at == 0)
                return nullptr;
            const detail::ShortTextKey& k = lookup.Keys[at - 1u];
            const bool same = ((k.head ^ key.head) | (k.tail ^ key.tail) | (k.size ^ key.size)) == 0;
            return same ? &members[at - 1u] : nullptr;
        }
        uint64_t matches = 0;
        for (size_t i = 0; i < lookup.Keys.size(); ++i) {
            // Whole-word arithmetic, so that the compiler does not branch on each part.
            const detail::ShortTextKey& k = lookup.Keys[i];
            const uint64_t differ = (k.head ^ key.head) | (k.tail ^ key.tail) | (k.size ^ key.size);
            matches |= uint64_t{differ == 0} << i;
        }
        if (matches != 0)
            return &members[static_cast<size_t>(__builtin_ctzll(matches))];
        if (lookup.AllKeyed)
            return nullptr;
    }
    for (const EnumMember& member : members) {
        if (detail::TextEquals(member.Name, text))
            return &member;
    }
    return nullptr;
}

template <class E>
requires std::is_enum_v<E> E EnumRegistry::Parse(std::string_view text) {
    using U = std::underlying_type_t<E>;
    const detail::EnumLookup* lookup = FindLookup<E>();
    const EnumInfo* info = lookup != nullptr ? lookup->Info : nullptr;
    // The common cell, one exact member name, is looked up here; everything else (numbers,
    // white space, flag lists, unknown names and their errors) goes to ParseBits.
    if (info != nullptr && !info->IsFlags && IsPlainName(text)) {
        if (const EnumMember* member = FindMember(*lookup, text))
            return static_cast<E>(static_cast<U>(member->Value));
    }
    const uint64_t bits = ParseBits(text, info, TypeName<E>(), std::is_signed_v<U>, sizeof(U));
    return static_cast<E>(static_cast<U>(bits));
}

}  // namespace zelk::core

#define ZELK_ENUM_CONCAT_INNER(a, b) a##b
#define ZELK_ENUM_CONCAT(a, b) ZELK_ENUM_CONCAT_INNER(a, b)
#define ZELK_ENUM_REGISTER(Type, isFlags, ...)                                              \
    [[maybe_unused]] static const bool ZELK_ENUM_CONCAT(zelkEnumRegistered_, __COUNTER__) = \
        ::zelk::core::EnumRegistry::Register<Type>(                                         \
            #__VA_ARGS__,                                                                   \
            [] {                                                                            \
                using enum Type;                                                            \
                return std::vector<Type>{__VA_ARGS__};                                      \
            }(),                                                                            \
            isFlags)

/// Registers the members of enumeration `Type` by name: ZELK_ENUM(EColor, Red, Green).
#define ZELK_ENUM(Type, ...) ZELK_ENUM_REGISTER(Type, false, __VA_ARGS__)
/// As ZELK_ENUM, for a flag enumeration whose cells may combine names: "Read, Write".
#define ZELK_FLAGS_ENUM(Type, ...) ZELK_ENUM_REGISTER(Type, true, __VA_ARGS__)
