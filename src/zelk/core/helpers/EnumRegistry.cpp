/*
 * Keeps one process-wide table of enumeration registrations and turns text into the 64-bit value
 * of a member or number. Registrations and resolver answers enter through the same insertion under
 * one mutex, where the first entry for a name wins. Entries are never erased, so pointers handed
 * out stay usable after the lock is released. Parsing takes no lock: it reads only the
 * registration its caller has already looked up.
 */
#include "zelk/core/helpers/EnumRegistry.h"

#include <deque>
#include <mutex>
#include <unordered_map>

#include "zelk/core/base/Exception.h"
#include "zelk/core/helpers/detail/StandardParse.h"

namespace zelk::core {
namespace {

struct RegistryState {
    std::mutex mutex;
    std::deque<EnumInfo> infos;  // stable addresses; never removed
    // Each lookup points at its record in infos, so the record must be stored first.
    std::deque<detail::EnumLookup> lookups;
    std::unordered_map<std::string, const detail::EnumLookup*> byName;
    EnumRegistry::Resolver resolver;
};

// Constructed on first use, so registrations from static initialisers of any library
// find it ready.
RegistryState& State() {
    static RegistryState state;
    return state;
}

// The caller must hold state.mutex. For a name already present, `info` is dropped and the existing
// lookup returned, so threads that resolve one type at the same time all get the same pointer.
const detail::EnumLookup* Insert(RegistryState& state, EnumInfo info) {
    const auto found = state.byName.find(info.TypeName);
    if (found != state.byName.end())
        return found->second;
    // The lookup keeps this address, so it is built from the stored element and not from the
    // parameter, which dies on return.
    const EnumInfo& stored = state.infos.emplace_back(std::move(info));
    const detail::EnumLookup* lookup = &state.lookups.emplace_back(stored);
    state.byName.emplace(stored.TypeName, lookup);
    return lookup;
}

// Calls `fn` at least once, even for empty text, and keeps empty pieces: "A,,B" gives "A", "" and
// "B".
template <class Fn>
void ForEachCommaPiece(std::string_view text, Fn&& fn) {
    while (true) {
        const size_t comma = text.find(',');
        fn(detail::TrimNumberWhite(text.substr(0, comma)));
        if (comma == std::string_view::npos)
            return;
        text.remove_prefix(comma + 1);
    }
}

// Compares exactly, in declaration order; of two equal names the first wins.
const EnumMember* FindMemberNamed(const EnumInfo& info, std::string_view name) {
    for (const EnumMember& member : info.Members) {
        if (member.Name == name)
            return &member;
    }
    return nullptr;
}

uint64_t ParseNumberBits(std::string_view text, std::string_view typeName, bool isSigned, int byteSize) {
    const int bits = byteSize * 8;
    detail::NumberParseResult result;
    uint64_t value = 0;
    if (isSigned) {
        int64_t number = 0;
        result = detail::ParseIntegerText(text, number);
        // The 64-bit case is separate because the shift arithmetic would overflow there. For one
        // byte max is 127, so -128 passes and -129 is an overflow.
        const int64_t max = bits == 64 ? INT64_MAX : (int64_t{1} << (bits - 1)) - 1;
        if (result == detail::NumberParseResult::Ok && (number > max || number < -max - 1)) {
            result = detail::NumberParseResult::Overflow;
        }
        // Sign extension matches the form of EnumMember::Value: -1 gives 64 set bits at every
        // width.
        value = static_cast<uint64_t>(number);
    } else {
        result = detail::ParseIntegerText(text, value);
        const uint64_t max = bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
        if (result == detail::NumberParseResult::Ok && value > max)
            result = detail::NumberParseResult::Overflow;
    }
    if (result != detail::NumberParseResult::Ok)
        detail::ThrowNumberError(result, text, typeName);
    return value;
}

std::string NotFound(std::string_view text, std::string_view typeName) {
    return "Requested value " + detail::QuoteInput(text) + " was not found in " + std::string(typeName) + ".";
}

}  // namespace

bool EnumRegistry::Register(EnumInfo info) {
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    Insert(state, std::move(info));
    return true;
}

const EnumInfo* EnumRegistry::Find(std::string_view typeName) {
    const detail::EnumLookup* lookup = FindLookup(typeName);
    return lookup != nullptr ? lookup->Info : nullptr;
}

const detail::EnumLookup* EnumRegistry::FindLookup(std::string_view typeName) {
    RegistryState& state = State();
    Resolver resolver;
    {
        std::lock_guard lock(state.mutex);
        const auto found = state.byName.find(std::string(typeName));
        if (found != state.byName.end())
            return found->second;
        // Copied under the lock, so SetResolver can replace the original while this copy runs.
        resolver = state.resolver;
    }
    if (!resolver)
        return nullptr;
    // The resolver runs unlocked: it may load code whose initialisers register enums.
    std::optional<EnumInfo> resolved = resolver(typeName);
    // A miss is not remembered; the next lookup of this name asks the resolver again.
    if (!resolved)
        return nullptr;
    // Stored under the requested name, whatever the resolver filled in, so that the next lookup
    // finds it.
    resolved->TypeName = std::string(typeName);
    std::lock_guard lock(state.mutex);
    return Insert(state, std::move(*resolved));
}

void EnumRegistry::SetResolver(Resolver resolver) {
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    state.resolver = std::move(resolver);
}

std::vector<EnumMember> EnumRegistry::MakeMembers(std::string_view memberNames,
                                                  const std::vector<uint64_t>& values) {
    std::vector<EnumMember> members;
    members.reserve(values.size());
    ForEachCommaPiece(memberNames, [&](std::string_view name) {
        // The current size is the index of the value that belongs to this name.
        if (members.size() < values.size())
            members.push_back({std::string(name), values[members.size()]});
    });
    if (members.size() != values.size()) {
        throw ArgumentException("Enumeration member names and values differ in count: " +
                                std::string(memberNames));
    }
    return members;
}

uint64_t EnumRegistry::ParseBits(std::string_view text, const EnumInfo* info, std::string_view typeName,
                                 bool isSigned, int byteSize) {
    const std::string_view trimmed = detail::TrimNumberWhite(text);
    if (trimmed.empty()) {
        throw ArgumentException("An empty text names no member of " + std::string(typeName) + ".");
    }
    // Tested before `info`, so "7" parses even for a type that was never registered.
    const char first = trimmed.front();
    if ((first >= '0' && first <= '9') || first == '-' || first == '+') {
        return ParseNumberBits(trimmed, typeName, isSigned, byteSize);
    }
    if (info == nullptr) {
        throw ArgumentException(NotFound(trimmed, typeName) +
                                " Its member names were never registered (ZELK_ENUM).");
    }
    // Without flags the whole text is one name, commas included.
    if (!info->IsFlags) {
        const EnumMember* member = FindMemberNamed(*info, trimmed);
        if (member == nullptr)
            throw ArgumentException(NotFound(trimmed, typeName));
        return member->Value;
    }
    uint64_t combined = 0;
    // With Read = 1 and Write = 2, "Read, Write" gives 3. Each piece must be a name: the 2 in
    // "Read,2" is not parsed as a number.
    ForEachCommaPiece(trimmed, [&](std::string_view name) {
        const EnumMember* member = FindMemberNamed(*info, name);
        if (member == nullptr)
            throw ArgumentException(NotFound(name, typeName));
        combined |= member->Value;
    });
    return combined;
}

}  // namespace zelk::core
