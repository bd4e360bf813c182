/*
 * Turns a stored or device setting into an index into the language list, and that index into a
 * column of the text table. Waking loads both tables, picks a language from the preference, a
 * fixed choice for non-international builds or the device tag, and then publishes the instance.
 * These choices go through SetLanguage, which ends by swapping an unready language for the
 * default. A text lookup finds the column by the current suffix and tries the default language's
 * column when the cell is empty.
 */
#include "zelk/plugins/globalization/Globalizer.h"

#include <optional>
#include <span>

#include "platform/engine/app/Debug.h"
#include "platform/engine/app/PlayerPrefs.h"
#include "platform/engine/objects/ComponentRegistry.h"
#include "platform/engine/resources/Resources.h"
#include "platform/engine/resources/TextAsset.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/platforms/Platform.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/data/parser/CsvDataParser.h"

namespace zelk::client::plugins::globalization {

namespace {

// The launch scene names the component.
const bool registered = [] {
    engine::ComponentRegistry::Register<Globalizer>("Globalizer");
    return true;
}();

// Returns a reference so that callers can assign the pointer as well as read it.
Globalizer*& Current() {
    static Globalizer* current = nullptr;
    return current;
}

core::DataTable LoadTable(const char* path) {
    const auto text = engine::Resources::Load<engine::TextAsset>(path);
    if (!text)
        throw core::IOException(std::string("Missing built-in table ") + path);
    return core::CsvDataParser().Parse(std::span<const uint8_t>(text->Bytes()));
}

// Changes only ASCII letters, so the result does not depend on the process locale.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// substr shortens the count to what is there, so a text shorter than the prefix compares unequal
// instead of failing.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

/// The second piece of `text` split at '-', and whether there is one.
std::optional<std::string_view> SecondPart(std::string_view text) {
    // "zh-hant-tw" gives "hant" and "pt-br" gives "br", as the second search finds no further dash
    // and the rest is taken whole. The result views the caller's text and must not outlive it.
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = text.substr(dash + 1);
    return rest.substr(0, rest.find('-'));
}

}  // namespace

Globalizer::Globalizer() = default;

Globalizer::~Globalizer() {
    // Destroying an older globalizer must not clear a newer one that has since become the
    // instance.
    if (Current() == this)
        Current() = nullptr;
}

Globalizer* Globalizer::Instance() {
    return Current();
}

const Language* Globalizer::CurLanguage() const {
    return _curLanguage >= 0 ? &SupportLanguageList[static_cast<size_t>(_curLanguage)] : nullptr;
}

// Both tables are read before either is kept, so a failed start leaves no languages and
// no texts behind; the instance changes only once the language is chosen.
void Globalizer::Awake() {
    std::vector<Language> languages = LoadSupportLanguages();
    core::DataTable texts = LoadTable(GlobalizationPath);
    SupportLanguageList = std::move(languages);
    _buildinGlobalizationConfigTable = std::move(texts);
    try {
        InitLanguageSetting();
    } catch (...) {
        SupportLanguageList.clear();
        _curLanguage = -1;
        _buildinGlobalizationConfigTable = core::DataTable();
        throw;
    }
    Current() = this;
}

std::vector<Language> Globalizer::LoadSupportLanguages() {
    const core::DataTable table = LoadTable(SupportLanguagePath);
    std::vector<Language> languages;
    for (const core::DataRow& row : table.DataRows()) {
        languages.push_back(Language{
            static_cast<ELanguageId>(row.Get<int32_t>("Id")),
            std::string(row.GetString("Suffix")),
            std::string(row.GetString("Desc")),
            row.GetString("Default") == "1",
            row.GetString("Ready") == "1",
        });
    }
    // An empty table still yields one language. It is marked unready but default, and the default
    // is used without asking whether it is ready.
    if (languages.empty())
        languages.push_back(Language{ELanguageId::English, "En", "English", true, false});
    return languages;
}

void Globalizer::InitLanguageSetting() {
    // The preference is read as the numeric language id, and 0 stands for nothing stored.
    const int stored = engine::PlayerPrefs::GetInt(LanguagePreference, 0);
    if (stored != 0 && stored < static_cast<int>(ELanguageId::Max)) {
        SetLanguage(static_cast<ELanguageId>(stored));
        return;
    }
    // A number at or above Max names no language, so it is removed and the next start does not
    // meet it again.
    if (stored >= static_cast<int>(ELanguageId::Max))
        engine::PlayerPrefs::DeleteKey(LanguagePreference);
    SetLanguageFromSystem();
}

void Globalizer::SetLanguageFromSystem() {
    if (!ProjectConfig::IsInternational()) {
        SetLanguage(ELanguageId::Chinese);
        return;
    }
    const std::string device = Lower(platforms::Platform::GetSystemLanguage());
    engine::Debug::Log("System language: " + device);
    engine::Debug::Log("Country code from sim: " + platforms::Platform::GetSimCountryCode());
    const std::string country = platforms::Platform::GetCountryCode();
    // The country codes are only logged; the language choice below uses the device tag alone.
    engine::Debug::Log("Country code: " + ProjectConfig::GetConfig<std::string>("region", country));
    const Language* fallback = DefaultLanguage();
    SetLanguage(LanguageOfDevice(device, fallback ? fallback->LanguageId : ELanguageId::None));
}

ELanguageId Globalizer::LanguageOfDevice(std::string_view device, ELanguageId defaultId) {
    if (StartsWith(device, "en"))
        return ELanguageId::English;
    if (StartsWith(device, "zh")) {
        // The script part decides: "zh-hant-tw" is traditional, while "zh-tw" and a bare "zh" give
        // Chinese.
        return SecondPart(device) == std::string_view("hant") ? ELanguageId::TraditionalChinese
                                                              : ELanguageId::Chinese;
    }
    // "pt-pt" gives Portuguese and any other region, such as "pt-br", gives Brazial. A bare "pt"
    // does not match and ends at the default id.
    if (StartsWith(device, "pt-"))
        return SecondPart(device) == std::string_view("pt") ? ELanguageId::Portuguese : ELanguageId::Brazial;
    struct Prefix {
        std::string_view prefix;
        ELanguageId id;
    };
    // These prefixes include the dash, so "ko-kr" matches but a bare "ko" gets the default id.
    static constexpr Prefix prefixes[] = {
        {"ko-", ELanguageId::Korean},  {"id-", ELanguageId::Indonesian}, {"ja-", ELanguageId::Japanese},
        {"es-", ELanguageId::Spanish}, {"th-", ELanguageId::Thailand},   {"de-", ELanguageId::German},
        {"fr-", ELanguageId::France},  {"it-", ELanguageId::Italy},      {"tr-", ELanguageId::Turkish},
    };
    for (const Prefix& p : prefixes) {
        if (StartsWith(device, p.prefix))
            return p.id;
    }
    return defaultId;
}

void Globalizer::SetLanguage(ELanguageId id) {
    engine::Debug::Log("Set language: " + ToString(id));
    // Without a match the index keeps its earlier value, which the check after the loop may still
    // replace.
    for (size_t i = 0; i < SupportLanguageList.size(); ++i) {
        if (SupportLanguageList[i].LanguageId == id) {
            _curLanguage = static_cast<int>(i);
            break;
        }
    }
    UseDefaultUnlessReady();
}

void Globalizer::UseDefaultUnlessReady() {
    const Language* current = CurLanguage();
    if (current == nullptr || !current->IsReady) {
        const Language* fallback = DefaultLanguage();
        // The fallback points into SupportLanguageList, so the pointer difference is its index.
        _curLanguage = fallback ? static_cast<int>(fallback - SupportLanguageList.data()) : -1;
    }
}

const Language* Globalizer::DefaultLanguage() const {
    for (const Language& language : SupportLanguageList) {
        if (language.Default)
            return &language;
    }
    return SupportLanguageList.empty() ? nullptr : &SupportLanguageList.front();
}

ELanguageId Globalizer::GetCurLanguageId() {
    UseDefaultUnlessReady();
    const Language* current = CurLanguage();
    return current ? current->LanguageId : ELanguageId::None;
}

std::string Globalizer::GetCurLanguageSuffix() const {
    const Language* current = CurLanguage();
    return current ? current->Suffix : "En";
}

int Globalizer::ColumnOf(std::string_view suffix) const {
    const auto& fields = _buildinGlobalizationConfigTable.Fileds();
    // The header must match exactly, including case: suffix "En" looks for "TextEn".
    const std::string name = "Text" + std::string(suffix);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == name)
            return static_cast<int>(i);
    }
    return -1;
}

std::string Globalizer::GetBuildinGlobalizationText(int index) const {
    const auto& rows = _buildinGlobalizationConfigTable.DataRows();
    auto missing = "$$" + std::to_string(index);
    const int column = ColumnOf(GetCurLanguageSuffix());
    // Tested before the range check, so with no matching column even a number outside the table
    // returns the marker instead of throwing.
    if (column < 0)
        return missing;
    if (index < 1 || static_cast<size_t>(index) > rows.size()) {
        throw core::ArgumentOutOfRangeException("Built-in text " + std::to_string(index) +
                                                " is not in the table");
    }
    // Text numbers start at 1, so text 1 is rows[0]. A row too short to reach the column counts as
    // an empty cell.
    const auto cell = [&](int col) -> std::string {
        const auto& values = rows[static_cast<size_t>(index - 1)].Values();
        return static_cast<size_t>(col) < values.size() ? values[static_cast<size_t>(col)] : std::string();
    };
    std::string text = cell(column);
    if (!text.empty())
        return text;
    const Language* defaultLanguage = DefaultLanguage();
    const int fallback = defaultLanguage ? ColumnOf(defaultLanguage->Suffix) : -1;
    // An empty cell in the default column is returned as an empty string; the marker appears only
    // when that column is missing.
    return fallback < 0 ? missing : cell(fallback);
}

}  // namespace zelk::client::plugins::globalization
