// Password guessing is slowed down: failed log-ins per address and per account earn
// growing delays and then a time-out, during which even the right password is
// refused; the reply keeps the shape the client knows.
#include <gtest/gtest.h>

#include "net/clock.h"
#include "net/json_safe.h"
#include "tests/world/world_fixture.h"
#include "world/login_throttle.h"

namespace vesk::world::testing {
namespace {

TEST(CLoginThrottle, DelaysDoubleAfterTheFreeFailuresThenTimeOut) {
    ThrottleLimits limits{3, 1000, 8000, 8, 600'000, 900'000};
    // Start just below the wrap of the 32-bit tick, so that the delays cross it.
    for (uint32_t start : {1000u, 0xFFFFF000u}) {
        CLoginThrottle throttle(limits);
        uint32_t now = start;
        static const struct {
            const char* name;
            uint32_t wait;  // after this failure
        } kCases[] = {
            {"first", 0},      {"second", 0},     {"third", 0},      {"fourth", 1000},
            {"fifth", 2000},   {"sixth", 4000},   {"seventh", 8000}, {"eighth", 600'000},
        };
        for (const auto& c : kCases) {
            ASSERT_TRUE(throttle.Allowed("k", now)) << c.name << " at " << start;
            throttle.Failed("k", now);
            uint32_t wait = 0;
            if (c.wait == 0) {
                EXPECT_TRUE(throttle.Allowed("k", now)) << c.name;
                continue;
            }
            EXPECT_FALSE(throttle.Allowed("k", now + c.wait - 1, &wait)) << c.name;
            EXPECT_EQ(wait, 1u) << c.name;
            EXPECT_TRUE(throttle.Allowed("other", now)) << "keys are apart";
            now += c.wait;
        }
        EXPECT_TRUE(throttle.Allowed("k", now));
        // A success wipes the key's failures.
        throttle.Succeeded("k");
        throttle.Failed("k", now);
        EXPECT_TRUE(throttle.Allowed("k", now));
    }
}

TEST(CLoginThrottle, AKeyQuietForLongStartsAnew) {
    CLoginThrottle throttle(ThrottleLimits{1, 1000, 60'000, 5, 600'000, 900'000});
    throttle.Failed("k", 0);
    throttle.Failed("k", 0);  // second failure: one second to wait
    EXPECT_FALSE(throttle.Allowed("k", 500));
    // Long after the delay the count starts again at zero: one free failure.
    throttle.Failed("k", 1000 + 900'000);
    EXPECT_TRUE(throttle.Allowed("k", 1000 + 900'000));
    // Old keys are dropped from the table.
    throttle.Allowed("x", 5'000'000);
    EXPECT_EQ(throttle.Keys(), 0u);
}

// The service itself, called as its HTTPS routes call it, with peers of our choosing.
class ThrottledServiceTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        if (HasFatalFailure()) return;
        AccountServiceConfig config;
        config.guestPassword = world_->settings().guestPassword;
        config.mailFolder = root_ + "/mail";
        service_ = std::make_unique<CAccountService>(&world_->store(), &world_->signer(), config);
        for (int i = 0; i < 2; ++i) {
            Json::Value reply = Call(R"({"CMD":4097})", "127.0.0.9:1");
            ASSERT_EQ(NetE::JString(reply, "ERR"), "no");
            guests_.push_back(NetE::JString(reply, "Name"));
        }
        pwd_ = world_->settings().guestPassword;
    }

    Json::Value Call(const std::string& json, const std::string& peer, int path = 0) {
        Json::Value req;
        EXPECT_TRUE(NetE::JParse(json, &req));
        std::string body = "data=" + FormEncode(NetE::JCompact(req));
        return service_->Handle(path, body, "", peer).body;
    }
    std::string LogIn(const std::string& name, const std::string& pwd, const std::string& peer) {
        Json::Value req(Json::objectValue);
        req["CMD"] = 4099;
        req["Name"] = name;
        req["Pwd"] = pwd;
        return NetE::JString(Call(NetE::JCompact(req), peer), "ERR");
    }

    NetE::ScopedManualClock clock_;
    std::unique_ptr<CAccountService> service_;
    std::vector<std::string> guests_;
    std::string pwd_;
};

TEST_F(ThrottledServiceTest, GuessingOneAccountEarnsDelaysThenATimeOut) {
    const std::string& victim = guests_[0];
    // Each guess from another address, so that only the account's count applies.
    int peer = 0;
    auto guess = [&] {
        return LogIn(victim, "9999", "127.1.0." + std::to_string(++peer) + ":5");
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(guess(), "authFail") << i;
    EXPECT_EQ(LogIn(victim, pwd_, "127.0.0.2:1"), "no") << "five failures cost nothing";
    // The success wiped the count: five more free ones, then a delay of a second.
    for (int i = 0; i < 6; ++i) guess();
    EXPECT_EQ(LogIn(victim, pwd_, "127.0.0.2:1"), "authFail") << "within the delay";
    clock_.Advance(1000);
    EXPECT_EQ(LogIn(victim, pwd_, "127.0.0.2:1"), "no") << "after the delay";
    // Twenty failures, each waiting out its delay, shut the account out.
    for (int i = 0; i < 20; ++i) {
        clock_.Advance(60'000);
        guess();
    }
    clock_.Advance(60'000);
    EXPECT_EQ(LogIn(victim, pwd_, "127.0.0.2:1"), "authFail") << "in the time-out";
    EXPECT_EQ(LogIn(guests_[1], pwd_, "127.0.0.2:1"), "no") << "other accounts are not shut out";
    clock_.Advance(15 * 60'000);
    EXPECT_EQ(LogIn(victim, pwd_, "127.0.0.2:1"), "no") << "after the time-out";
}

TEST_F(ThrottledServiceTest, SweepingNamesFromOneAddressIsSlowedDown) {
    const std::string sweeper = "127.0.0.66:4000";
    // Guessing many guest names with the default password, as the sweep does.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(LogIn("guest" + std::to_string(900000 + i), pwd_, sweeper), "authFail");
    }
    // The address has used its free failures: a real guest name from it is refused
    // until the delay has passed, even with the right password.
    EXPECT_EQ(LogIn(guests_[0], pwd_, "127.0.0.66:4001"), "no") << "ten are free";
    EXPECT_EQ(LogIn("guest999999", pwd_, sweeper), "authFail");
    EXPECT_EQ(LogIn(guests_[0], pwd_, "127.0.0.66:4002"), "authFail") << "within the delay";
    EXPECT_EQ(LogIn(guests_[0], pwd_, "127.0.0.7:1"), "no") << "other addresses are served";
    clock_.Advance(1000);
    EXPECT_EQ(LogIn(guests_[0], pwd_, "127.0.0.66:4003"), "no");
    // Every command that checks a password is throttled alike.
    for (int i = 0; i < 60; ++i) {
        clock_.Advance(60'000);
        LogIn("guest" + std::to_string(800000 + i), pwd_, sweeper);
    }
    Json::Value bind = Call(R"({"CMD":4100,"Name":")" + guests_[0] + R"(","Pwd":")" + pwd_ +
                                R"(","mailName":"a@example.net"})",
                            sweeper);
    EXPECT_EQ(NetE::JString(bind, "ERR"), "bindMailFail");
    EXPECT_EQ(NetE::JInt(bind, "result"), 1) << "the reply the client knows";
    Json::Value change = Call(R"({"CMD":4102,"Name":")" + guests_[0] + R"(","Pwd":")" + pwd_ +
                                  R"(","newPwd":"secret"})",
                              sweeper);
    EXPECT_EQ(NetE::JString(change, "ERR"), "changePwdFail");
}

}  // namespace
}  // namespace vesk::world::testing
