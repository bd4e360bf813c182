/*
 * Turns JSON documents into live objects and checks the result: names, layers, positions,
 * children, components and the references between them. Documents come from a resource file or
 * straight from ObjectTemplate::Parse, and Instantiate then builds a copy that each test inspects.
 * Two test components registered by name stand at the centre: one records what it was given and
 * when, the other throws while reading. The recording one writes to a journal shared by the tests,
 * which shows that fields are read before Awake runs. Faulty input is expected to leave a log
 * entry and a usable object with default values.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/AppFixture.h"
#include "platform/engine/objects/ComponentRegistry.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/overlays/DebugConsole.h"
#include "platform/engine/overlays/FpsCounter.h"
#include "platform/engine/resources/ComponentFields.h"
#include "platform/engine/resources/ObjectTemplate.h"
#include "platform/engine/resources/Sprite.h"
#include "platform/engine/scenes/Scene.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"

namespace engine {
namespace {

// Shared by every Launcher in the process, so SetUp() empties it; otherwise entries from one test
// would show up in the comparisons of the next.
std::vector<std::string> journal;

// A component of "code loaded at run time": registered by name, reads plain fields and
// references, and notes when it reads and wakes.
class Launcher : public Component {
public:
    // Runs before Awake(), and also for a component that is disabled or sits on an inactive
    // object. A "speed" that is absent or unreadable falls back to the 1.0f passed here.
    void Deserialize(const ComponentFields& f) override {
        speed = f.Get("speed", 1.0f);
        tag = f.GetString("tag");
        target = f.GetObject("target");
        label = f.GetComponent<Text>("label");
        icon = f.GetSprite("icon");
        // Captures the label's text at this very moment. A reference can already point at a
        // component whose own fields have not been read yet, and this copy makes that visible
        // later.
        labelTextWhenRead = label ? label->GetText() : "";
        // Keeps the whole field set as the component sees it, so a test can compare what was
        // merged in and what was held back.
        fields = f.Json();
        journal.push_back("Deserialize " + tag);
    }
    void Awake() override { journal.push_back("Awake " + tag); }

    float speed = 0;
    std::string tag;
    GameObject* target = nullptr;
    Text* label = nullptr;
    std::shared_ptr<const Sprite> icon;
    std::string labelTextWhenRead;
    nlohmann::ordered_json fields;
};

// Fails while its fields are read, to show that the exception is logged and that the components
// after it are still built.
class Broken : public Component {
public:
    void Deserialize(const ComponentFields&) override { throw std::runtime_error("bad fields"); }
};

class ObjectTemplateTest : public testing::AppTest {
protected:
    // The base fixture is set up first and torn down last, so the registrations live entirely
    // within it. Both names are unregistered after each test to keep the types from outliving it
    // in the registry.
    void SetUp() override {
        AppTest::SetUp();
        journal.clear();
        ComponentRegistry::Register<Launcher>("Game.Launcher");
        ComponentRegistry::Register<Broken>("Game.Broken");
    }
    void TearDown() override {
        ComponentRegistry::Unregister("Game.Launcher");
        ComponentRegistry::Unregister("Game.Broken");
        AppTest::TearDown();
    }
};

// References are paths that start below the root, so "Panel/Button" does not mention "Entry". They
// point forward, to children listed after the component that uses them, so the objects must exist
// before fields are read.
constexpr const char* kEntry = R"({
    "name": "Entry", "layer": 5, "position": [1, 2, 3],
    "components": [
        { "type": "Game.Launcher", "speed": 2.5, "tag": "root",
          "target": { "ref": "Panel/Button" }, "label": { "ref": "Panel/Label" }, "icon": "UI/Icon" } ],
    "children": [
        { "name": "Panel", "layer": "UI", "children": [
            { "name": "Button", "active": false },
            { "name": "Label", "components": [ { "type": "Text", "text": "OK", "fontSize": 20 } ] } ] } ] })";

TEST_F(ObjectTemplateTest, InstantiateBuildsACopyWithFieldsAndRegisteredComponents) {
    // The length is passed explicitly because the literal contains zero bytes, at which
    // construction from a plain C string would stop. These 24 bytes hold no pixel data, yet they
    // are enough for the sprite's size.
    WriteResource("UI/Icon.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x08", 24));
    WriteResource("Prefab/Entry.template", kEntry);
    auto entry = Resources::Load<ObjectTemplate>("Prefab/Entry");
    ASSERT_NE(entry, nullptr);

    GameObject* made = Instantiate(entry);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Name(), "Entry");
    EXPECT_EQ(made->Layer(), 5);
    EXPECT_EQ(made->LocalPosition(), (Vector3{1, 2, 3}));
    EXPECT_EQ(made->GetChild(0)->Layer(), 1);  // by name
    EXPECT_EQ(made->GetScene(), SceneManager::ActiveScene());
    EXPECT_TRUE(made->ActiveInHierarchy());

    auto* launcher = made->GetComponent<Launcher>();
    ASSERT_NE(launcher, nullptr);
    EXPECT_FLOAT_EQ(launcher->speed, 2.5f);
    // The reference resolves to the object inside this copy, and being inactive does not hide
    // Button from the lookup.
    EXPECT_EQ(launcher->target, made->GetChild(0)->GetChild(0));
    EXPECT_FALSE(launcher->target->ActiveSelf());
    ASSERT_NE(launcher->label, nullptr);
    // The Launcher on the root is read before the Text on its descendant, so the pointer was
    // already set but the text was still empty. After Instantiate the same label reads "OK".
    EXPECT_EQ(launcher->labelTextWhenRead, "") << "fields are read in document order";
    EXPECT_EQ(launcher->label->GetText(), "OK");
    EXPECT_EQ(launcher->label->FontSize(), 20);
    ASSERT_NE(launcher->icon, nullptr);
    EXPECT_EQ(launcher->icon->Size(), (Vector2{16, 8}));
    // Every field is read before anything wakes.
    EXPECT_EQ(journal, (std::vector<std::string>{"Deserialize root", "Awake root"}));

    // A second copy is independent of the first.
    GameObject* again = Instantiate(entry);
    ASSERT_NE(again, made);
    // From the label's object, one parent up is Panel and two up is the root, so this proves the
    // second copy's reference stays within the second copy.
    EXPECT_EQ(again->GetComponent<Launcher>()->label->GetGameObject()->Parent()->Parent(), again);
    made->GetComponent<Launcher>()->label->SetText("changed");
    EXPECT_EQ(again->GetComponent<Launcher>()->label->GetText(), "OK");
}

TEST_F(ObjectTemplateTest, UnderAParentTheCopyKeepsItsLocalPositionAndWakesOnlyWhenActive) {
    auto entry = ObjectTemplate::Parse("Entry", kEntry);
    auto* parent = GameObject::Create("Parent");
    parent->SetLocalPosition({10, 0, 0});
    parent->SetActive(false);

    GameObject* made = entry->Instantiate(parent);
    EXPECT_EQ(made->Parent(), parent);
    // The parent sits at (10, 0, 0). The document's position is taken as local to it and is not
    // converted to keep a world position.
    EXPECT_EQ(made->LocalPosition(), (Vector3{1, 2, 3}));
    // An inactive parent delays Awake but not the reading of fields; activating the parent later
    // wakes the component without reading them again.
    EXPECT_EQ(journal, (std::vector<std::string>{"Deserialize root"}));
    parent->SetActive(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"Deserialize root", "Awake root"}));
}

TEST_F(ObjectTemplateTest, BadPartsAreLoggedAndTheObjectIsStillMade) {
    // The document has no "name", so the object takes the name given to Parse. Each bad part
    // stands beside others that must survive it: the working Launcher comes last, after an unknown
    // type, a throwing component and an entry without a type.
    auto entry = ObjectTemplate::Parse("Odd", R"({ "layer": "Nope",
        "components": [ { "type": "No.Such.Type" }, { "type": "Game.Broken" }, { "speed": 1 },
                        { "type": "Game.Launcher", "tag": "t", "speed": "fast", "target": { "ref": "Nowhere" } } ],
        "children": [ 7 ] })");
    ASSERT_NE(entry, nullptr);

    GameObject* made = entry->Instantiate();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Name(), "Odd");
    // The child written as 7 is still made as an object; it is logged, not dropped, so the child
    // count stays 1.
    EXPECT_EQ(made->ChildCount(), 1u);
    // The component stays attached although its Deserialize threw.
    EXPECT_NE(made->GetComponent<Broken>(), nullptr);
    auto* launcher = made->GetComponent<Launcher>();
    ASSERT_NE(launcher, nullptr);
    // "fast" is not a number, so speed keeps the default that Launcher asked for, and the
    // unresolved reference leaves target null.
    EXPECT_FLOAT_EQ(launcher->speed, 1.0f);
    EXPECT_EQ(launcher->target, nullptr);

    EXPECT_TRUE(Logged(LogType::Warning, "unknown component type \"No.Such.Type\""));
    EXPECT_TRUE(Logged(LogType::Warning, "without a \"type\""));
    EXPECT_TRUE(Logged(LogType::Warning, "Field \"speed\""));
    EXPECT_TRUE(Logged(LogType::Warning, "no object at \"Nowhere\""));
    EXPECT_TRUE(Logged(LogType::Warning, "is not a JSON object"));
    EXPECT_TRUE(Logged(LogType::Exception, "bad fields"));
    EXPECT_TRUE(Logged(LogType::Warning, "unknown layer \"Nope\""));
    EXPECT_EQ(made->Layer(), 0);
}

TEST_F(ObjectTemplateTest, DisabledComponentsAndAnInactiveRootStayThatWay) {
    auto entry = ObjectTemplate::Parse("Off", R"({ "active": false,
        "components": [ { "type": "Game.Launcher", "tag": "off", "enabled": false } ] })");
    GameObject* made = entry->Instantiate();
    EXPECT_FALSE(made->ActiveSelf());
    EXPECT_FALSE(made->GetComponent<Launcher>()->Enabled());
    // The fields are read all the same; Awake is absent because the root is inactive.
    EXPECT_EQ(journal, (std::vector<std::string>{"Deserialize off"}));
}

TEST_F(ObjectTemplateTest, FieldsNamedLikeTheEntryKeysReachTheComponentThroughFields) {
    // An entry uses "type", "enabled" and "fields" for itself, so a component's own fields of
    // those names go inside the "fields" object. For the image, the outer "type" picks the
    // component and the inner one its fill type; fillAmount is given twice, and 0.25 replaces 0.9.
    auto bar = ObjectTemplate::Parse("Bar", R"({ "components": [
        { "type": "Image", "fillAmount": 0.9,
          "fields": { "type": "Filled", "fillMethod": "Vertical", "fillAmount": 0.25 } },
        { "type": "Game.Launcher", "enabled": false, "tag": "flat",
          "fields": { "type": "kind", "enabled": "yes", "fields": 3, "speed": 4 } } ] })");
    ASSERT_NE(bar, nullptr);
    GameObject* made = bar->Instantiate();

    auto* image = made->GetComponent<Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetType(), Image::Type::Filled);
    EXPECT_EQ(image->GetFillMethod(), Image::FillMethod::Vertical);
    EXPECT_FLOAT_EQ(image->FillAmount(), 0.25f) << "the \"fields\" member wins";

    auto* launcher = made->GetComponent<Launcher>();
    ASSERT_NE(launcher, nullptr);
    EXPECT_FALSE(launcher->Enabled()) << "the entry's own \"enabled\" still sets the component's flag";
    EXPECT_FLOAT_EQ(launcher->speed, 4.0f);
    // The entry's own "type", "enabled" and "fields" are left out, and the members of the inner
    // object are merged in under their own names. The comparison of ordered_json also depends on
    // member order: the flat "tag" first, then the inner ones as written.
    const auto expected = nlohmann::ordered_json::parse(R"({"tag": "flat", "type": "kind", "enabled": "yes",
                                                             "fields": 3, "speed": 4})");
    EXPECT_EQ(launcher->fields, expected);
}

TEST_F(ObjectTemplateTest, NumbersOutOfTheirFieldsRangeAreLoggedAndTheDefaultsStay) {
    struct Case {
        const char* document;
        const char* warning;
        std::function<void(GameObject*)> check;
    };
    // Several values sit just past a limit: -2147483649 is one below the smallest 32-bit int and
    // 2147483648 one above the largest. 28446744073709551615 does not fit even in 64 unsigned
    // bits, while 1e300 and -1e39 are valid doubles too large for a float. One bad element rejects
    // a whole position: 2 and 3 are not applied either. A negative capacity must not wrap round to
    // a huge unsigned count.
    const std::vector<Case> cases = {
        {R"({"layer": 7e77})", "layer out of range", [](GameObject* o) { EXPECT_EQ(o->Layer(), 0); }},
        {R"({"layer": -2147483649})", "layer out of range", [](GameObject* o) { EXPECT_EQ(o->Layer(), 0); }},
        {R"({"position": [1e300, 2, 3], "scale": [2, 2, 2]})", "out of range for a float",
         [](GameObject* o) { EXPECT_EQ(o->LocalPosition(), (Vector3{})); }},
        {R"({"components": [{"type": "Text", "fontSize": 28446744073709551615}]})", "Field \"fontSize\"",
         [](GameObject* o) { EXPECT_EQ(o->GetComponent<Text>()->FontSize(), 14); }},
        {R"({"components": [{"type": "Text", "fontSize": 2147483648}]})", "Field \"fontSize\"",
         [](GameObject* o) { EXPECT_EQ(o->GetComponent<Text>()->FontSize(), 14); }},
        {R"({"components": [{"type": "DebugConsole", "capacity": -1.5}]})", "Field \"capacity\"",
         [](GameObject* o) { EXPECT_EQ(o->GetComponent<DebugConsole>()->Capacity(), 100u); }},
        {R"({"components": [{"type": "DebugConsole", "capacity": -1}]})", "Field \"capacity\"",
         [](GameObject* o) { EXPECT_EQ(o->GetComponent<DebugConsole>()->Capacity(), 100u); }},
        {R"({"components": [{"type": "Image", "fillAmount": -1e39}]})", "Field \"fillAmount\"",
         [](GameObject* o) { EXPECT_FLOAT_EQ(o->GetComponent<Image>()->FillAmount(), 1.0f); }},
        {R"({"components": [{"type": "FpsCounter", "history": 1e20}]})", "Field \"history\"",
         [](GameObject* o) {
             for (int i = 0; i < 100; ++i)
                 FrameLoop::Step(0.6f);  // more than 30 samples
             EXPECT_EQ(o->GetComponent<FpsCounter>()->History().size(), 30u) << "the default history";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        // Several cases expect the same warning, so without clearing, an earlier case's entry
        // could satisfy a later one.
        logs.clear();
        auto parsed = ObjectTemplate::Parse("Numbers", c.document);
        ASSERT_NE(parsed, nullptr);
        GameObject* made = parsed->Instantiate();
        ASSERT_NE(made, nullptr);
        c.check(made);
        EXPECT_TRUE(Logged(LogType::Warning, c.warning));
        // Removes the object so that the cases do not pile up in the scene, where later frame
        // steps would run them too.
        Object::Destroy(made);
    }

    // In range, integral fields take whole numbers written as decimals.
    auto fine = ObjectTemplate::Parse(
        "Fine", R"({"layer": 3.0, "components": [{"type": "Text", "fontSize": 20.9}]})");
    // 3.0 becomes 3, and 20.9 is cut to 20, not rounded up to 21.
    GameObject* made = fine->Instantiate();
    EXPECT_EQ(made->Layer(), 3);
    EXPECT_EQ(made->GetComponent<Text>()->FontSize(), 20);
}

}  // namespace
}  // namespace engine
