#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/EngineFixture.h"
#include "platform/engine/objects/Layers.h"
#include "zelk/client/core/extensions/ObjectExtension.h"
#include "zelk/client/core/extensions/SceneObjectExtension.h"
#include "zelk/client/core/extensions/TransformExtension.h"

namespace zelk::client {
namespace {

using engine::GameObject;

class TransformExtensionTest : public engine::testing::EngineTest {
protected:
    // root -> A (A1, A2), B
    void SetUp() override {
        EngineTest::SetUp();
        root = GameObject::Create("root");
        a = Child(root, "A");
        Child(a, "A1");
        Child(a, "A2");
        b = Child(root, "B");
    }
    static GameObject* Child(GameObject* parent, const char* name) {
        GameObject* child = GameObject::Create(name);
        child->SetParent(parent, false);
        return child;
    }
    static std::vector<std::string> Names(TransformTraversal walk) {
        std::vector<std::string> names;
        for (GameObject* o : walk)
            names.push_back(o->Name());
        return names;
    }

    GameObject* root = nullptr;
    GameObject* a = nullptr;
    GameObject* b = nullptr;
};

using Order = std::vector<std::string>;

TEST_F(TransformExtensionTest, ForEachChildrenVisitsParentsBeforeChildren) {
    Order visited;
    TransformExtension::ForEachChildren(root, [&](GameObject* o) { visited.push_back(o->Name()); });
    EXPECT_EQ(visited, (Order{"root", "A", "A1", "A2", "B"}));

    visited.clear();
    TransformExtension::ForEachChildren(
        root, [&](GameObject* o) { visited.push_back(o->Name()); }, false);
    EXPECT_EQ(visited, (Order{"A", "A1", "A2", "B"}));
}

TEST_F(TransformExtensionTest, WalksThatDestroyWhatTheyMeetReachEveryChild) {
    // root -> A (A1, A2), B, C, D: destroying each child met visits all of root's children
    // and nothing below a destroyed one.
    Child(root, "C");
    Child(root, "D");
    Order visited;
    TransformExtension::ForEachChildren(
        root,
        [&](GameObject* o) {
            visited.push_back(o->Name());
            engine::Object::Destroy(o);
        },
        false);
    EXPECT_EQ(visited, (Order{"A", "B", "C", "D"}));

    GameObject* other = GameObject::Create("other");
    for (const char* name : {"X", "Y", "Z"})
        Child(other, name);
    visited.clear();
    for (GameObject* o : TransformExtension::BreadthTraversal(other)) {
        visited.push_back(o->Name());
        if (o != other)
            engine::Object::Destroy(o);
        else
            engine::Object::Destroy(other->GetChild(1));  // Y goes before the walk reaches it
    }
    EXPECT_EQ(visited, (Order{"other", "X", "Z"}));
    for (std::size_t i = 0; i < other->ChildCount(); ++i)
        EXPECT_TRUE(other->GetChild(i)->IsDestroyed());
}

TEST_F(TransformExtensionTest, TraversalsYieldDepthAndBreadthOrders) {
    EXPECT_EQ(Names(TransformExtension::DepthTraversal(root)), (Order{"root", "A", "A1", "A2", "B"}));
    EXPECT_EQ(Names(TransformExtension::BreadthTraversal(root)), (Order{"root", "A", "B", "A1", "A2"}));
    EXPECT_EQ(Names(TransformExtension::DepthTraversal(b)), (Order{"B"}));
}

TEST_F(TransformExtensionTest, TraversalReadsChildrenWhenItMovesOn) {
    Order seen;
    for (GameObject* o : TransformExtension::DepthTraversal(root)) {
        seen.push_back(o->Name());
        if (o == b)
            Child(b, "B1");  // added before the walk leaves B: visited
    }
    EXPECT_EQ(seen, (Order{"root", "A", "A1", "A2", "B", "B1"}));
}

TEST_F(TransformExtensionTest, SetLayerCoversTheSubtree) {
    SceneObjectExtension::SetLayer(a, 8);
    EXPECT_EQ(root->Layer(), 0);
    EXPECT_EQ(a->Layer(), 8);
    EXPECT_EQ(a->GetChild(0)->Layer(), 8);
    EXPECT_EQ(a->GetChild(1)->Layer(), 8);
    EXPECT_EQ(b->Layer(), 0);

    SceneObjectExtension::SetLayer(root, "UI");
    const int ui = engine::Layers::NameToLayer("UI");
    ASSERT_GT(ui, 0);
    for (GameObject* o : TransformExtension::DepthTraversal(root))
        EXPECT_EQ(o->Layer(), ui) << o->Name();

    ASSERT_TRUE(engine::Layers::SetLayerName(9, "Fx"));
    SceneObjectExtension::SetLayer(b, "Fx");
    EXPECT_EQ(b->Layer(), 9);
    SceneObjectExtension::SetLayer(b, "NoSuchLayer");
    EXPECT_EQ(b->Layer(), -1);
    ASSERT_TRUE(engine::Layers::SetLayerName(9, ""));
}

TEST_F(TransformExtensionTest, IsDestroyedFollowsTheEngine) {
    engine::Weak<GameObject> weak(b);
    EXPECT_FALSE(ObjectExtension::IsDestroyed(b));
    EXPECT_TRUE(ObjectExtension::IsDestroyed(static_cast<GameObject*>(nullptr)));
    engine::Object::Destroy(b);
    EXPECT_TRUE(ObjectExtension::IsDestroyed(b));  // same frame: memory still there
    engine::FrameLoop::Step(0.016f);
    EXPECT_TRUE(ObjectExtension::IsDestroyed(weak));
}

}  // namespace
}  // namespace zelk::client
