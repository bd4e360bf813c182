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
// Thread safety: every operation may be called from any thread.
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
        if (text.empty()) return false;
        const char first = text.front();
        return !(first >= '0' && first <= '9') && first != '-' && first != '+' && !detail::IsNumberWhite(first) &&
               !detail::IsNumberWhite(text.back());
    }
    // Ordinal equality for short names, without a library call.
    static bool SameText(std::string_view a, std::string_view b) noexcept {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }

    static uint64_t ParseBits(std::string_view text, const EnumInfo* info, std::string_view typeName,
                              bool isSigned, int byteSize);
    static std::vector<EnumMember> MakeMembers(std::string_view memberNames, const std::vector<uint64_t>& values);

    template <class E>
    static inline std::atomic<const EnumInfo*> _cache{nullptr};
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
const EnumInfo* EnumRegistry::Find() {
    const EnumInfo* info = _cache<E>.load(std::memory_order_acquire);
    if (info == nullptr) {
        info = Find(TypeName<E>());
        if (info != nullptr) _cache<E>.store(info, std::memory_order_release);
    }
    return info;
}

template <class E>
    requires std::is_enum_v<E>
E EnumRegistry::Parse(std::string_view text) {
    using U = std::underlying_type_t<E>;
    const EnumInfo* info = Find<E>();
    // The common cell, one exact member name, is looked up here; everything else (numbers,
    // white space, flag lists, unknown names and their errors) goes to ParseBits.
    if (info != nullptr && !info->IsFlags && IsPlainName(text)) {
        for (const EnumMember& member : info->Members) {
            if (SameText(member.Name, text)) return static_cast<E>(static_cast<U>(member.Value));
        }
    }
    const uint64_t bits = ParseBits(text, info, TypeName<E>(), std::is_signed_v<U>, sizeof(U));
    return static_cast<E>(static_cast<U>(bits));
}

}  // namespace zelk::core

#define ZELK_ENUM_CONCAT_INNER(a, b) a##b
#define ZELK_ENUM_CONCAT(a, b) ZELK_ENUM_CONCAT_INNER(a, b)
#define ZELK_ENUM_REGISTER(Type, isFlags, ...)                                                   \
    [[maybe_unused]] static const bool ZELK_ENUM_CONCAT(zelkEnumRegistered_, __COUNTER__) =      \
        ::zelk::core::EnumRegistry::Register<Type>(#__VA_ARGS__, [] {                             \
            using enum Type;                                                                      \
            return std::vector<Type>{__VA_ARGS__};                                                \
        }(), isFlags)

/// Registers the members of enumeration `Type` by name: ZELK_ENUM(EColor, Red, Green).
#define ZELK_ENUM(Type, ...) ZELK_ENUM_REGISTER(Type, false, __VA_ARGS__)
/// As ZELK_ENUM, for a flag enumeration whose cells may combine names: "Read, Write".
#define ZELK_FLAGS_ENUM(Type, ...) ZELK_ENUM_REGISTER(Type, true, __VA_ARGS__)
