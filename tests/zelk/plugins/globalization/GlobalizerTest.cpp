/*
 * Checks how the globalizer picks its start language from the channel, the stored choice and the
 * device, and how it then serves built-in texts. The fixture writes a language table and a text
 * table as resources, and fake native providers either report a device language or throw. The
 * component does its whole start inside AddComponent, so tables, channel, preferences and provider
 * must be in place before Create is called. A start that fails is logged as an exception and not
 * thrown to the caller, so tests look for it in the log. The last test covers the UI components
 * that follow the current language.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <filesystem>

#include "platform/engine/app/PlayerPrefs.h"
#include "platform/engine/native/NativeBridge.h"
#include "platform/engine/resources/Resources.h"
#include "platform/engine/ui/Text.h"
#include "support/ClientTest.h"
#include "support/ThrownType.h"
#include "zelk/plugins/globalization/BuildinTextId.h"
#include "zelk/plugins/globalization/GlobalizationTextFiller.h"
#include "zelk/plugins/globalization/GlobalizationUISelector.h"
#include "zelk/plugins/globalization/Globalizer.h"

namespace zelk::client::plugins::globalization {
namespace {

// Reports one fixed device language. Other native calls get a harmless string, so that they do not
// make the start fail.
class DeviceLanguage : public engine::NativeProvider {
public:
    explicit DeviceLanguage(std::string language) : _language(std::move(language)) {}
    nlohmann::json CallStatic(const std::string&, const std::string& method, const nlohmann::json&) override {
        if (method == "getSystemLanguage")
            return _language;
        return "XX";
    }

private:
    std::string _language;
};

// Throws on every native call, which makes the query for the device language fail the globalizer's
// start.
class FailingBridge : public engine::NativeProvider {
public:
    nlohmann::json CallStatic(const std::string&, const std::string& method, const nlohmann::json&) override {
        throw std::runtime_error("no native class for " + method);
    }
};

// Seven languages, with English as the only default and Japanese as the only one not ready. The
// ids have gaps (5, 8, 14), so a language has to be matched by its Id and not by its row.
constexpr const char* kLanguages =
    "Id,Suffix,Desc,Default,Ready\n"
    "1,En,English,1,1\n"
    "2,Cn,简体中文,0,1\n"
    "3,Tw,繁體中文,0,1\n"
    "4,Kr,한국어,0,1\n"
    "5,Jp,日本語,0,0\n"
    "8,Pt,Português,0,1\n"
    "14,Br,Português do Brasil,0,1\n";

// There is no id column: a text's id is its row number counted from 1, so 2 is the Loading row.
// The TextTw cell of row 1 is empty and there is no TextKr column, which gives the fallback tests
// their two cases.
constexpr const char* kTexts =
    "TextEn,TextCn,TextTw\n"
    "Checking version,正在检查版本,\n"
    "Loading,加载中,載入中\n";

class GlobalizerTest : public test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        WriteResource("Config/SupportLanguage.csv", kLanguages);
        WriteResource("Config/Globalization.csv", kTexts);
        // A channel on which the device language counts; the test for the domestic channel
        // overrides it before Create.
        ProjectConfig::SetConfig("channel_id", "google_play");
        // A stored language wins over the device, so one left from an earlier run would change the
        // results.
        engine::PlayerPrefs::DeleteAll();
    }
    void TearDown() override {
        // The provider is set through a static call and would otherwise outlive the test.
        engine::NativeBridge::SetProvider(nullptr);
        engine::PlayerPrefs::DeleteAll();
        ClientTest::TearDown();
    }
    Globalizer* CreateWithFailingBridge() {
        engine::NativeBridge::SetProvider(std::make_shared<FailingBridge>());
        return engine::GameObject::Create("Launch")->AddComponent<Globalizer>();
    }
    Globalizer* Create(const std::string& deviceLanguage) {
        // Must come before AddComponent, which already asks the provider for the device language.
        engine::NativeBridge::SetProvider(std::make_shared<DeviceLanguage>(deviceLanguage));
        return engine::GameObject::Create("Launch")->AddComponent<Globalizer>();
    }
};

// Runs without the fixture, since LanguageOfDevice is static and depends only on the tag and the
// fallback passed in.
TEST(GlobalizerDevice, LanguageOfTheDeviceTag) {
    struct Row {
        const char* device;
        ELanguageId language;
    };
    const ELanguageId fallback = ELanguageId::Thailand;  // stands out from every mapped language
    // Tags are in lower case, the form the globalizer logs after reading the device. For Chinese
    // the script part decides and not the region: zh-hant-tw is traditional, but zh-tw is plain
    // Chinese. A bare en is recognized, while a bare pt or ko gives the fallback.
    const Row rows[] = {
        {"zh-hant-tw", ELanguageId::TraditionalChinese},
        {"zh-hans-cn", ELanguageId::Chinese},
        {"zh-cn", ELanguageId::Chinese},
        {"zh", ELanguageId::Chinese},
        {"zh-tw", ELanguageId::Chinese},
        {"pt-br", ELanguageId::Brazial},
        {"pt-pt", ELanguageId::Portuguese},
        {"pt", fallback},
        {"en", ELanguageId::English},
        {"en-gb", ELanguageId::English},
        {"ko", fallback},
        {"ko-kr", ELanguageId::Korean},
        {"id-id", ELanguageId::Indonesian},
        {"ja-jp", ELanguageId::Japanese},
        {"es-mx", ELanguageId::Spanish},
        {"th-th", ELanguageId::Thailand},
        {"de-de", ELanguageId::German},
        {"fr-ca", ELanguageId::France},
        {"it-it", ELanguageId::Italy},
        {"tr-tr", ELanguageId::Turkish},
        {"he-il", fallback},
        {"", fallback},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Globalizer::LanguageOfDevice(row.device, fallback), row.language) << row.device;
    }
}

TEST_F(GlobalizerTest, InternationalChannelFollowsTheDevice) {
    Globalizer* g = Create("ZH-Hant-TW");
    EXPECT_EQ(Globalizer::Instance(), g);
    // The list keeps every row of the table, including Japanese, which is not ready.
    EXPECT_EQ(g->SupportLanguageList.size(), 7u);
    EXPECT_EQ(g->GetCurLanguageId(), ELanguageId::TraditionalChinese);
    EXPECT_EQ(g->GetCurLanguageSuffix(), "Tw");
    // The device reported ZH-Hant-TW; the tag is put into lower case before it is matched and
    // logged.
    EXPECT_TRUE(Logged(engine::LogType::Log, "System language: zh-hant-tw"));
    EXPECT_TRUE(Logged(engine::LogType::Log, "Set language: TraditionalChinese"));
}

TEST_F(GlobalizerTest, DomesticChannelAlwaysStartsInChinese) {
    ProjectConfig::SetConfig("channel_id", "huawei");
    // Korean is supported and ready, so only the channel can explain the Chinese result.
    EXPECT_EQ(Create("ko-KR")->GetCurLanguageId(), ELanguageId::Chinese);
}

TEST_F(GlobalizerTest, StoredChoiceWinsAndAnOutOfRangeOneIsDeleted) {
    // 4 is the Id of Korean in the table, and it beats the English device.
    engine::PlayerPrefs::SetInt("Language", 4);
    EXPECT_EQ(Create("en-US")->GetCurLanguageId(), ELanguageId::Korean);

    // 20 is refused as a language, so the start goes on to the device tag, and the bad entry is
    // removed from the preferences on the way.
    engine::PlayerPrefs::SetInt("Language", 20);
    EXPECT_EQ(Create("pt-BR")->GetCurLanguageId(), ELanguageId::Brazial);
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("Language"));
}

TEST_F(GlobalizerTest, UnreadyOrUnknownLanguageFallsBackToTheDefault) {
    EXPECT_EQ(Create("ja-JP")->GetCurLanguageId(), ELanguageId::English);  // Japanese is not ready
    EXPECT_EQ(Create("fr-FR")->GetCurLanguageId(), ELanguageId::English);  // not supported
}

TEST_F(GlobalizerTest, BuiltinTextsFallBackAndMarkMissingColumns) {
    Globalizer* g = Create("zh-Hant");
    EXPECT_EQ(g->GetBuildinGlobalizationText(2), "載入中");
    // Row 1 has a column for the current language but nothing in it, so the English text is used.
    EXPECT_EQ(g->GetBuildinGlobalizationText(BuildinTextId::CheckVersion), "Checking version");  // empty cell

    g->SetLanguage(ELanguageId::Korean);  // no TextKr column
    // Without a column for the language the result is "$$" and the id. Id 6 lies beyond the two
    // rows, yet nothing is thrown, so the missing column is noticed before the range is checked.
    EXPECT_EQ(g->GetBuildinGlobalizationText(BuildinTextId::NetworkError), "$$6");

    g->SetLanguage(ELanguageId::Chinese);
    // Chinese has its column, so now the range counts: with two rows the valid ids are 1 and 2,
    // and both 3 and 0 throw.
    EXPECT_EQ(core::test::ThrownType([&] { (void)g->GetBuildinGlobalizationText(3); }),
              "ArgumentOutOfRangeException");
    EXPECT_EQ(core::test::ThrownType([&] { (void)g->GetBuildinGlobalizationText(0); }),
              "ArgumentOutOfRangeException");
}

TEST_F(GlobalizerTest, EmptyLanguageTableGivesEnglishAndAMissingTableFailsCreation) {
    // A header without rows still gives a usable start: one English entry is put in, not marked
    // ready, and becomes the current language.
    WriteResource("Config/SupportLanguage.csv", "Id,Suffix,Desc,Default,Ready\n");
    Globalizer* g = Create("de-DE");
    ASSERT_EQ(g->SupportLanguageList.size(), 1u);
    EXPECT_EQ(g->SupportLanguageList[0].Suffix, "En");
    EXPECT_FALSE(g->SupportLanguageList[0].IsReady);
    EXPECT_EQ(g->GetCurLanguageId(), ELanguageId::English);

    std::filesystem::remove(root / "builtin" / "Resources" / "Config" / "Globalization.csv");
    // Drops what the first Create loaded, so that the next one finds the file gone.
    engine::Resources::UnloadUnusedAssets();
    Create("de-DE");
    EXPECT_TRUE(Logged(engine::LogType::Exception, "Config/Globalization"));
}

TEST_F(GlobalizerTest, AFailedStartIsNotTheInstanceAndItsGettersAreSafe) {
    // A good instance comes first, so that each failed start can be seen to leave it in place.
    Globalizer* working = Create("en-US");
    struct Row {
        const char* name;
        const char* languages;  // null: the table is missing
        bool bridgeFails = false;
    };
    // In the third row the first language is valid and only the second Id is broken, which shows
    // that a start failing halfway leaves no partly filled list.
    const Row rows[] = {
        {"missing table", nullptr},
        {"first Id not a number", "Id,Suffix,Desc,Default,Ready\nx,En,English,1,1\n"},
        {"a later Id not a number", "Id,Suffix,Desc,Default,Ready\n1,En,English,1,1\n2.5,Cn,C,0,1\n"},
        {"device language unavailable", kLanguages, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto path = root / "builtin" / "Resources" / "Config" / "SupportLanguage.csv";
        if (row.languages)
            WriteResource("Config/SupportLanguage.csv", row.languages);
        else
            std::filesystem::remove(path);
        engine::Resources::UnloadUnusedAssets();
        // Otherwise the exception logged for the previous row would satisfy the check for this
        // one.
        logs.clear();

        Globalizer* failed = row.bridgeFails ? CreateWithFailingBridge() : Create("de-DE");
        // The empty text accepts any exception message, since the rows fail for different reasons.
        EXPECT_TRUE(Logged(engine::LogType::Exception, ""));
        EXPECT_EQ(Globalizer::Instance(), working);
        EXPECT_TRUE(failed->SupportLanguageList.empty());
        EXPECT_EQ(failed->CurLanguage(), nullptr);
        EXPECT_EQ(failed->GetCurLanguageId(), ELanguageId::None);
        // The getters of a failed component return fixed values instead of throwing: suffix En,
        // language None, and "$$" with the id for texts. SetLanguage has no effect on it.
        EXPECT_EQ(failed->GetCurLanguageSuffix(), "En");
        EXPECT_EQ(failed->GetBuildinGlobalizationText(BuildinTextId::Tips), "$$5");
        failed->SetLanguage(ELanguageId::English);
        EXPECT_EQ(failed->GetCurLanguageId(), ELanguageId::None);
        // Destroying a component that never became the instance must not clear the instance
        // either.
        engine::Object::Destroy(failed->GetGameObject());
        EXPECT_EQ(Globalizer::Instance(), working);
    }
}

TEST_F(GlobalizerTest, SelectorShowsTheChildOfTheCurrentSuffix) {
    Create("zh-CN");
    auto* panel = engine::GameObject::Create("Panel");
    // The panel is inactive while it is put together, so the selector wakes only when all its
    // children are there.
    panel->SetActive(false);
    for (const char* name : {"Logo_En", "Logo_Cn", "Logo_Tw"}) {
        auto* child = engine::GameObject::Create(name);
        child->SetParent(panel, false);
        // Each text holds its object's name, so the check below can tell which child the selector
        // returned.
        child->AddComponent<engine::Text>()->SetText(name);
    }
    auto* selector = panel->AddComponent<GlobalizationUISelector>();
    panel->SetActive(true);  // wakes the selector
    EXPECT_FALSE(panel->GetChild(0)->ActiveSelf());
    // zh-CN gives the suffix Cn, which is the second child, so only index 1 stays active.
    EXPECT_TRUE(panel->GetChild(1)->ActiveSelf());
    EXPECT_FALSE(panel->GetChild(2)->ActiveSelf());
    ASSERT_NE(selector->GetUICompoment<engine::Text>(), nullptr);
    EXPECT_EQ(selector->GetUICompoment<engine::Text>()->GetText(), "Logo_Cn");

    auto* label = engine::GameObject::Create("Label");
    // The Text is added before the filler, which has to find it on the same object.
    label->AddComponent<engine::Text>();
    EXPECT_NE(label->AddComponent<GlobalizationTextFiller>()->GetText(), nullptr);
}

}  // namespace
}  // namespace zelk::client::plugins::globalization
