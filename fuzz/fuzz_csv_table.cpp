// CSV text into a DataTable and into typed records (every cell kind of FuzzRecord).
#include "FuzzSupport.h"
#include "zelk/core/data/parser/CsvDataParser.h"
#include "zelk/core/gameconfig/gameconfigparser/CsvGameConfigParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    zelk::fuzz::Rejecting([&] {
        zelk::core::DataTable table = zelk::core::CsvDataParser().Parse(bytes);
        for (const auto& row : table.DataRows()) {
            for (int i = 0; i < static_cast<int>(table.Fileds().size()); ++i) {
                zelk::fuzz::Rejecting([&] { (void)row.Get<int>(i); });
                zelk::fuzz::Rejecting([&] { (void)row.GetString(i); });
            }
        }
    });
    zelk::fuzz::Rejecting([&] { (void)zelk::core::CsvGameConfigParser().Parse<zelk::fuzz::FuzzRecord>(bytes); });
    return 0;
}
