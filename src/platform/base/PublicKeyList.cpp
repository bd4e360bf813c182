/*
 * Turns comma-separated text into a list of checked keys and gives up at the first bad entry. The
 * parser cuts one entry at a time off the front of the text and takes it through trimming, Base64
 * decoding, a length test and the point check. A failure at one of these stages returns a newly
 * built result, so keys gathered before it are dropped.
 */
#include "platform/base/PublicKeyList.h"

#include <algorithm>

#include "platform/base/Base64.h"

namespace platformbase {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// The entry as it may appear in a log line: outside text, so bounded and printable.
std::string Quoted(std::string_view entry) {
    constexpr std::size_t kShown = 60;
    std::string out = "\"";
    // Bytes from 0x80 up become '?' whether char is signed or not: they compare either below 0x20
    // or above 0x7f.
    for (char c : entry.substr(0, kShown))
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (entry.size() > kShown)
        out += "...";
    return out + "\"";
}

PublicKeyList Refused(std::size_t entry, std::string_view text, KeyListFault fault, std::string_view why,
                      PublicKeyFault point = PublicKeyFault::None) {
    PublicKeyList list;
    list.Fault = fault;
    list.PointFault = point;
    list.Entry = entry;
    list.Error = "entry " + std::to_string(entry) + " (" + Quoted(text) + "): " + std::string(why);
    return list;
}

}  // namespace

PublicKeyList ParsePublicKeyList(std::string_view text) {
    PublicKeyList list;
    std::size_t entry = 0;
    while (true) {
        // Without a comma, substr(0, npos) takes the whole rest, and the loop ends after it.
        const std::size_t comma = text.find(',');
        const std::string_view item = Trim(text.substr(0, comma));
        if (!item.empty()) {
            ++entry;
            const auto raw = Base64Decode(item);
            if (!raw)
                return Refused(entry, item, KeyListFault::NotBase64, "not standard Base64");
            // The copy below fills a fixed 32-byte array, so other lengths must leave here.
            if (raw->size() != 32) {
                return Refused(entry, item, KeyListFault::WrongLength,
                               std::to_string(raw->size()) + " bytes, not a 32-byte Ed25519 key");
            }
            PublicKey key{};
            std::copy(raw->begin(), raw->end(), key.begin());
            if (const PublicKeyFault fault = Ed25519::Check(key); fault != PublicKeyFault::None)
                return Refused(entry, item, KeyListFault::RefusedPoint, Describe(fault), fault);
            list.Keys.push_back(key);
        }
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return list;
}

}  // namespace platformbase
