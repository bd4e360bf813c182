// One supported language of the launch, as listed in "Config/SupportLanguage".
#pragma once

#include <string>

#include "zelk/plugins/globalization/ELanguageId.h"

namespace zelk::client::plugins::globalization {

struct Language {
    ELanguageId LanguageId = ELanguageId::None;
    /// The column and name suffix of the language ("En": column "TextEn").
    std::string Suffix;
    std::string Desc;
    bool Default = false;
    /// The language's texts are complete: it may be chosen.
    bool IsReady = false;
};

}  // namespace zelk::client::plugins::globalization
