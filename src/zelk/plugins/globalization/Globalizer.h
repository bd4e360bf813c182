// The launch's own localization: loads the supported languages ("Config/SupportLanguage")
// and the built-in launch texts ("Config/Globalization", row n = text n, one column
// "Text<Suffix>" per language) from the built-in resources when the component wakes,
// chooses the current language (the stored "Language" preference, else one derived from
// the device language), and returns built-in texts by number.
//
//   auto* g = Globalizer::Instance();
//   std::string retry = g->GetBuildinGlobalizationText(BuildinTextId::BtnRetry);
//
// A missing or malformed table makes the component's wake fail (the engine logs the
// error); the launch texts are then unavailable and the component is not the instance. Thread affinity: main
// thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/objects/Component.h"
#include "zelk/core/data/DataTable.h"
#include "zelk/plugins/globalization/Language.h"

namespace zelk::client::plugins::globalization {

class Globalizer : public engine::Component {
public:
    /// Built-in table of the supported languages.
    static constexpr const char* SupportLanguagePath = "Config/SupportLanguage";
    /// Built-in table of the launch texts.
    static constexpr const char* GlobalizationPath = "Config/Globalization";
    /// Preference key of the chosen language's suffix.
    static constexpr const char* LanguagePreference = "Language";

    Globalizer();
    ~Globalizer() override;

    /// The globalizer that started last (null once it is gone). A globalizer becomes the
    /// instance only when its start succeeded.
    static Globalizer* Instance();

    /// Empty until the start succeeded (and after a failed one).
    std::vector<Language> SupportLanguageList;
    /// The current language, or null before one was chosen.
    const Language* CurLanguage() const;

    /// Loads both tables and chooses the language, then becomes the instance. Throws when
    /// a table is missing or malformed; the component then keeps no languages and no
    /// texts, and every getter answers as for an empty list.
    void Awake() override;

    /// The current language's id; a missing or unready current language is first replaced
    /// by the default language. `None` when there is no language at all.
    ELanguageId GetCurLanguageId();
    /// The current language's suffix, "En" without a current language.
    std::string GetCurLanguageSuffix() const;
    /// Built-in text `index` (1 for the first row) in the current language, falling back
    /// to the default language's column when the cell is empty; "$$<index>" when a needed
    /// column is missing. ArgumentOutOfRangeException for a number outside the table.
    std::string GetBuildinGlobalizationText(int index) const;

    /// Makes the first language with that id current (unchanged when none has it), then
    /// the default language when there is none or it is not ready. Not stored.
    void SetLanguage(ELanguageId id);

    /// The language for a lower-case device language tag ("zh-hant-tw", "pt-br", "en").
    static ELanguageId LanguageOfDevice(std::string_view deviceLanguage, ELanguageId defaultId);

private:
    std::vector<Language> LoadSupportLanguages();
    void InitLanguageSetting();
    void SetLanguageFromSystem();
    /// Makes the default language current when there is none or it is not ready.
    void UseDefaultUnlessReady();
    /// The first language marked default, else the first of the list; null for none.
    const Language* DefaultLanguage() const;
    int ColumnOf(std::string_view suffix) const;

    int _curLanguage = -1;
    core::DataTable _buildinGlobalizationConfigTable;
};

}  // namespace zelk::client::plugins::globalization
