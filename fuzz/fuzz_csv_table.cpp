// CSV text into a DataTable and into typed records (every cell kind of FuzzRecord). The
// table's cells must be those of the plain rules: each line feed ends a line, empty
// pieces are no lines, lines and cells are trimmed, and the two-state machine splits
// cells; the fast splitter is checked against that on every input.
#include <cstdlib>

#include "FuzzSupport.h"
#include "support/CsvReference.h"
#include "zelk/core/data/parser/CsvDataParser.h"
#include "zelk/core/gameconfig/gameconfigparser/CsvGameConfigParser.h"
#include "zelk/core/utils/StringUtils.h"

using Cells = zelk::core::test::CsvCells;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    zelk::fuzz::Rejecting([&] {
        zelk::core::DataTable table = zelk::core::CsvDataParser().Parse(bytes);
        const std::vector<Cells> expected =
            zelk::core::test::ReferenceLines(zelk::core::StringUtils::BytesToString(bytes));
        const bool same = expected.empty() ? table.Fileds().empty() && table.DataRows().empty()
                                           : table.Fileds() == expected[0] &&
                                                 table.DataRows().size() == expected.size() - 1;
        if (!same)
            std::abort();
        for (size_t i = 0; i < table.DataRows().size(); ++i) {
            if (table.DataRows()[i].Values() != expected[i + 1])
                std::abort();
        }
        for (const auto& row : table.DataRows()) {
            for (int i = 0; i < static_cast<int>(table.Fileds().size()); ++i) {
                zelk::fuzz::Rejecting([&] { (void)row.Get<int>(i); });
                zelk::fuzz::Rejecting([&] { (void)row.GetString(i); });
            }
        }
    });
    zelk::fuzz::Rejecting(
        [&] { (void)zelk::core::CsvGameConfigParser().Parse<zelk::fuzz::FuzzRecord>(bytes); });
    return 0;
}
