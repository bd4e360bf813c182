#include "launcher/fsm/launch/detail/GatewayCipher.h"

#include <array>

#include "zelk/core/base/Exception.h"
#include "zelk/core/utils/CodecUtils.h"

using zelk::core::CodecUtils;

namespace {

// Leaves every byte outside the alphabet at -1, '=' included, so one lookup both translates and
// validates a character.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr auto kDecode = MakeDecodeTable();

}  // namespace

// Packs four characters of six bits into 24 bits and cuts these into three bytes: "TWE=" gives 19,
// 22, 4 and 0, the group 0x4D6100 and, with one padding character, the two bytes of "Ma". Empty
// text gives an empty vector, not nullopt.
std::optional<std::vector<uint8_t>> GatewayCipher::DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            int value = 0;
            if (c == '=') {
                // Padding is accepted only at the end of the last group. It counts as 2 at most,
                // so "A===" fails at j = 1.
                if (!last || j < 4 - padding)
                    return std::nullopt;
            } else {
                // NOLINTNEXTLINE(bugprone-signed-char-misuse): -1 marks a byte outside the alphabet
                value = kDecode[static_cast<uint8_t>(c)];
                if (value < 0)
                    return std::nullopt;
            }
            group = (group << 6) | static_cast<uint32_t>(value);
        }
        const std::size_t bytes = last ? 3 - padding : 3;
        for (std::size_t k = 0; k < bytes; ++k)
            out.push_back(static_cast<uint8_t>(group >> (16 - 8 * k)));
    }
    return out;
}

std::string GatewayCipher::Seal(std::string_view text, std::string_view password) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    return CodecUtils::Base64(CodecUtils::AESEncrypt({bytes, text.size()}, password));
}

std::string GatewayCipher::Open(std::string_view base64, std::string_view password) {
    const auto box = DecodeBase64(base64);
    if (!box)
        throw zelk::core::FormatException("The gateway text is not Base64.");
    const auto plain = CodecUtils::AESDecrypt(*box, password);
    return {plain.begin(), plain.end()};
}
