/*
 * Tests what IPlayer works out itself: the age in days from CreateTime() and the clock, and the
 * static Current(), which asks a replaceable getter. FakePlayer fills in the abstract members with
 * fixed answers, so a test varies just the creation time or the getter.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/FakeClock.h"
#include "support/ThrownType.h"
#include "zelk/game/IPlayer.h"

namespace zelk::game {
namespace {

class BagModule : public IPlayerModule {
public:
    async::Task<> Initialize() override { co_return; }
};

class FakePlayer : public IPlayer {
public:
    explicit FakePlayer(int64_t createTime) : _createTime(createTime) {}
    std::string AccountId() const override { return "a1"; }
    int32_t GameId() const override { return 7; }
    std::string Gbid() const override { return "g"; }
    int64_t CreateTime() const override { return _createTime; }
    const zelk::game::DeviceInfo& DeviceInfo() const override { return _device; }
    IPlayerModule* GetModule(std::type_index type) override {
        return type == std::type_index(typeid(BagModule)) ? &_bag : nullptr;
    }
    void Notify(int32_t, const std::any&) override {}
    void Info(std::string_view) override {}
    void Warning(std::string_view) override {}
    void Error(std::string_view) override {}
    void Debug(std::string_view) override {}

private:
    int64_t _createTime;
    zelk::game::DeviceInfo _device;
    BagModule _bag;
};

TEST(IPlayer, CreateDaysCountsWhole24HourPeriodsEitherWay) {
    const int64_t now = 1700000000;
    // Were the 999 ms rounded up, the row with ago = 86399 would reach 86400 and give 2 days
    // instead of 1.
    core::test::FakeClock clock(now * 1000 + 999);  // the fraction of the second is dropped
    struct Row {
        int64_t ago;
        int32_t days;
    };
    // The count is |ago| / 86400 + 1 in whole numbers: 86399 gives 0 + 1 = 1, 86400 gives 2. A
    // negative ago is a creation time in the future and counts by its distance, so -86400 gives 2
    // as well.
    const Row rows[] = {
        {0, 1},      {86399, 1},         {86400, 2},
        {86401, 2},  {2 * 86400 - 1, 2}, {2 * 86400, 3},
        {-86399, 1}, {-86400, 2},        {-(23 * 3600 + 59 * 60), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ago);
        EXPECT_EQ(FakePlayer(now - row.ago).CreateDays(), row.days);
    }
}

TEST(IPlayer, CurrentAsksTheInstalledGetter) {
    // The getter is static and outlives the test. It is cleared again at the end because the
    // lambda below refers to the local player.
    IPlayer::CurrentGetter = nullptr;
    EXPECT_EQ(core::test::ThrownType([] { (void)IPlayer::Current(); }), "NullReferenceException");

    FakePlayer player(0);
    IPlayer::CurrentGetter = [&] { return &player; };
    EXPECT_EQ(IPlayer::Current(), &player);
    EXPECT_NE(IPlayer::Current()->GetModule<BagModule>(), nullptr);
    IPlayer::CurrentGetter = nullptr;
}

}  // namespace
}  // namespace zelk::game
