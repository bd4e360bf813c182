/*
 * Drives a state machine through its transitions and compares two records of each run: a journal
 * that the states write themselves, and the log lines captured while the machine works. The
 * recording states append their name and the hook that ran, so one comparison of the journal
 * checks both which hooks ran and in what order. The journal is shared by all states, so the
 * fixture empties it before each test. A machine that is itself a state of another writes into the
 * same journal, which makes the order across both levels visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "zelk/core/fsm/FiniteStateMachine.h"

namespace zelk::core {
namespace {

std::vector<std::string> journal;

struct Note : IUserData {
    explicit Note(std::string t) : text(std::move(t)) {}
    std::string text;
};

// The derived type passes itself as Self, so the base reads its kName without a virtual call. Self
// is still incomplete when the base is instantiated, so kName may be used inside member function
// bodies but not in the class body itself.
template <class Self>
class Recorded : public IState {
public:
    void SetUserData(std::shared_ptr<IUserData> userData) override { data = std::move(userData); }
    void SetParent(IStateMachine* p) override { parent = p; }
    // Adding the data text here proves the order of calls: "A.Enter(first)" can only appear if
    // SetUserData ran before OnEnter.
    void OnEnter() override { journal.push_back(Name() + ".Enter" + DataText()); }
    void OnUpdate() override { journal.push_back(Name() + ".Update"); }
    void OnExit() override { journal.push_back(Name() + ".Exit"); }

    std::shared_ptr<IUserData> data;
    IStateMachine* parent = nullptr;

private:
    static std::string Name() { return Self::kName; }
    std::string DataText() const {
        // The cast gives null for missing data as well as for data of another type, and both leave
        // the entry without a suffix.
        const auto* note = dynamic_cast<const Note*>(data.get());
        return note != nullptr ? "(" + note->text + ")" : "";
    }
};

struct StateA : Recorded<StateA> {
    static constexpr const char* kName = "A";
};
struct StateB : Recorded<StateB> {
    static constexpr const char* kName = "B";
};
struct Unregistered : Recorded<Unregistered> {
    static constexpr const char* kName = "U";
};

class Child : public FiniteStateMachine {
public:
    Child() { AddState<StateB>(); }
    // Enters B itself once its own entry is written, so B.Enter follows Child.Enter. Updates and
    // the exit are left to the inherited methods.
    void OnEnter() override {
        journal.push_back("Child.Enter");
        ChangeToState<StateB>();
    }
};

class FiniteStateMachineTest : public ::testing::Test {
protected:
    void SetUp() override { journal.clear(); }
    test::LogCapture log;
    FiniteStateMachine machine;
};

using Lines = std::vector<std::string>;

TEST_F(FiniteStateMachineTest, ChangesStatesAndStepsBackOnce) {
    machine.AddState<StateA>();
    machine.AddState<StateB>();
    EXPECT_EQ(static_cast<StateA*>(machine.GetState(typeid(StateA)))->parent, &machine);

    machine.ChangeToState<StateA>(std::make_shared<Note>("first"));
    machine.OnUpdate();
    machine.ChangeToState<StateB>();
    EXPECT_EQ(machine.PreviousState(), machine.GetState(typeid(StateA)));
    // Stepping back runs the usual hooks, B.Exit and then A.Enter(back), and uses up the stored
    // state: PreviousState() is null afterwards, not B.
    machine.ChangeToPreviousState(std::make_shared<Note>("back"));
    EXPECT_EQ(journal, (Lines{"A.Enter(first)", "A.Update", "A.Exit", "B.Enter", "B.Exit", "A.Enter(back)"}));
    EXPECT_EQ(machine.CurrentState(), machine.GetState(typeid(StateA)));
    EXPECT_EQ(machine.PreviousState(), nullptr);

    // Nothing is left to step back to. The five info lines below belong to the earlier
    // transitions, so this call entered and left no state.
    machine.ChangeToPreviousState();
    EXPECT_EQ(log.Texts(ELogLevel::Error), Lines{"No previous state"});
    EXPECT_EQ(log.Texts(ELogLevel::Info),
              (Lines{"============= OnEnter StateA ===========", "============= OnExit StateA ===========",
                     "============= OnEnter StateB ===========", "============= OnExit StateB ===========",
                     "============= OnEnter StateA ==========="}));
}

TEST_F(FiniteStateMachineTest, ReenteringTheCurrentStateMakesItAlsoThePrevious) {
    machine.AddState<StateA>();
    machine.ChangeToState<StateA>(std::make_shared<Note>("1"));
    // A change to the current state is not skipped: A exits and enters again.
    machine.ChangeToState<StateA>();
    EXPECT_EQ(journal, (Lines{"A.Enter(1)", "A.Exit", "A.Enter"}));
    EXPECT_EQ(machine.PreviousState(), machine.CurrentState());
    EXPECT_EQ(static_cast<StateA*>(machine.CurrentState())->data, nullptr)
        << "user data is replaced, also by null";
}

TEST_F(FiniteStateMachineTest, UnknownStateAndDuplicateAddAreLogged) {
    machine.AddState<StateA>();
    IState* first = machine.GetState(typeid(StateA));
    machine.AddState<StateA>();
    EXPECT_EQ(machine.GetState(typeid(StateA)), first) << "the first instance is kept";
    EXPECT_EQ(log.Texts(ELogLevel::Warning), Lines{"State StateA Already Existed"});

    machine.ChangeToState<StateA>();
    // The lookup has to fail before the current state is left, otherwise the journal would also
    // hold A.Exit.
    machine.ChangeToState<Unregistered>();
    EXPECT_EQ(log.Texts(ELogLevel::Error), Lines{"Can Not Found State Unregistered"});
    EXPECT_EQ(machine.CurrentState(), first) << "the current state keeps running";
    EXPECT_EQ(machine.GetState(typeid(Unregistered)), nullptr);
    EXPECT_EQ(journal, Lines{"A.Enter"});
}

TEST_F(FiniteStateMachineTest, NestedMachineForwardsUpdatesAndExitsItsCurrentState) {
    machine.AddState<StateA>();
    machine.AddState<Child>();
    auto* child = static_cast<Child*>(machine.GetState(typeid(Child)));
    EXPECT_EQ(child->Parent(), &machine);

    machine.ChangeToState<Child>();
    machine.OnUpdate();
    // Leaving the child first exits its inner state, hence B.Exit before A.Enter. Child writes no
    // exit entry of its own, so its exit is checked through the log.
    machine.ChangeToState<StateA>();
    EXPECT_EQ(journal, (Lines{"Child.Enter", "B.Enter", "B.Update", "B.Exit", "A.Enter"}));
    EXPECT_EQ(child->CurrentState(), nullptr) << "leaving the child clears its current state";
    EXPECT_TRUE(log.Contains(ELogLevel::Info, "============= OnExit Child ==========="));
}

}  // namespace
}  // namespace zelk::core
