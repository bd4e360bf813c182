#include "zelk/core/gameconfig/gameconfigparser/BinaryGameConfigParser.h"

#include <algorithm>

#include "zelk/core/gameconfig/gameconfigparser/BinaryReader.h"

namespace zelk::core {

void BinaryGameConfigParser::ParseRecords(std::span<const uint8_t> data, IRecordSink& sink) const {
    BinaryReader reader(data);
    const uint32_t count = reader.ReadUInt32();
    // The count comes from the file: reserve no more than the bytes left could hold.
    sink.Reserve(std::min<size_t>(count, reader.Remaining()));
    sink.UnpackRecords(reader, count);
}

}  // namespace zelk::core
