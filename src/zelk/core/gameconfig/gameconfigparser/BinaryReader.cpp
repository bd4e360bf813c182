/*
 * Implements the reads whose size depends on the data, and the decimal read. Each one works
 * through a local pointer or a peeked view and moves _cursor only once its checks on the data have
 * passed. ReadString falls back to ReadStringSlow when its one-byte-prefix ASCII path does not
 * apply, and Decode7BitEncodedInt serves both that fallback and Read7BitEncodedInt.
 */
#include "zelk/core/gameconfig/gameconfigparser/BinaryReader.h"

#include "zelk/core/base/Exception.h"
#include "zelk/core/helpers/detail/Utf8.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {

void BinaryReader::ThrowEndOfStream() {
    throw EndOfStreamException("Unable to read beyond the end of the stream.");
}

char16_t BinaryReader::ReadChar() {
    if (Remaining() == 0)
        ThrowEndOfStream();
    const uint8_t lead = *_cursor;
    // A well-formed lead byte promises its length: fewer bytes left is an end of stream.
    const size_t promised = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    // E2 82 at the end of the buffer promises 3 bytes with 2 left and throws, while a stray 82
    // promises 1 and goes on to the decoder.
    if (promised > Remaining())
        ThrowEndOfStream();
    const std::string_view head(reinterpret_cast<const char*>(_cursor), promised);
    char32_t codePoint = 0;
    const size_t length = detail::DecodeUtf8(head, codePoint);
    if (codePoint > 0xFFFF) {
        throw FormatException("A character outside the Basic Multilingual Plane does not fit one char.");
    }
    _cursor += length;
    return static_cast<char16_t>(codePoint);
}

std::string BinaryReader::ReadStringSlow() {
    const uint8_t* text = _cursor;
    const int32_t length = Decode7BitEncodedInt(text);
    // The prefix FF FF FF FF 0F decodes to -1 and is caught here, before the cast to size_t could
    // turn it into a huge length.
    if (length < 0) {
        throw IOException("BinaryReader encountered an invalid string length of " + std::to_string(length) +
                          " characters.");
    }
    // Measured from text, because _cursor still stands at the prefix and Remaining() would count
    // the prefix bytes too.
    if (static_cast<size_t>(length) > static_cast<size_t>(_end - text))
        ThrowEndOfStream();
    const std::span<const uint8_t> bytes(text, static_cast<size_t>(length));
    _cursor = text + length;
    if (detail::IsValidUtf8(bytes))
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return StringUtils::BytesToString(bytes);
}

Decimal BinaryReader::ReadDecimal() {
    Require(16);
    const uint8_t* const words = _cursor;
    const auto word = [words](size_t i) {
        return static_cast<uint32_t>(words[i * 4]) | static_cast<uint32_t>(words[i * 4 + 1]) << 8 |
               static_cast<uint32_t>(words[i * 4 + 2]) << 16 | static_cast<uint32_t>(words[i * 4 + 3]) << 24;
    };
    Decimal value;
    if (!Decimal::TryFromBits(word(0), word(1), word(2), word(3), value)) {
        throw IOException("Decimal flags must hold only a scale of 0 to 28 and a sign.");
    }
    _cursor += 16;
    return value;
}

int32_t BinaryReader::Decode7BitEncodedInt(const uint8_t*& at) const {
    const uint8_t* p = at;
    const auto next = [&p, this] {
        if (p == _end)
            ThrowEndOfStream();
        return *p++;
    };
    uint32_t value = 0;
    // Four rounds fill bits 0 to 27; 80 01 gives 0, then 1 << 7, which is 128.
    for (int shift = 0; shift < 28; shift += 7) {
        const uint8_t byte = next();
        value |= static_cast<uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            at = p;
            return static_cast<int32_t>(value);
        }
    }
    // The fifth byte carries the top 4 bits and must end the number.
    const uint8_t last = next();
    // One test rejects both a continuation bit and value bits that the shift by 28 would push out
    // of 32 bits.
    if (last > 0x0F)
        throw FormatException("Too many bytes in what should have been a 7-bit encoded integer.");
    at = p;
    return static_cast<int32_t>(value | (static_cast<uint32_t>(last) << 28));
}

}  // namespace zelk::core
