// One supported language of the launch, as listed in "Config/SupportLanguage".
#pragma once

#include <string>

#include "zelk/plugins/globalization/ELanguageId.h"

namespace zelk::client::plugins::globalization {

struct Language {
    ELanguageId LanguageId = ELanguageId::None;  ///< The language, from the table's "Id" column.
    /// The column and name suffix of the language ("En": column "TextEn").
    std::string Suffix;
    std::string Desc;      ///< The language's display name, as the table gives it.
    bool Default = false;  ///< The language to fall back on; the first of the list when none is marked.
    /// The language's texts are complete: it may be chosen.
    bool IsReady = false;
};

}  // namespace zelk::client::plugins::globalization
