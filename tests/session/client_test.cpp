// The server connection on its own against a scripted peer on loopback: framing and
// cipher in both directions, the heartbeat answered on the reactor thread, duplicate
// suppression on the driven clock, the received queue and its limit, lost connections.
#include "session/client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/clock.h"
#include "net/json_safe.h"
#include "tests/support/scripted_peer.h"

namespace vesk_test {
namespace {

using Clock = std::chrono::steady_clock;

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(client.StartReactor());
        ASSERT_TRUE(peer.Start());
        ASSERT_TRUE(client.ConnectTo(peer.Address(), peer.Port()));
        ASSERT_TRUE(peer.WaitForConnections(1));
    }

    // Waits (a bounded poll on real time) until the client queued `n` messages.
    bool WaitQueued(size_t n) {
        const auto end = Clock::now() + std::chrono::milliseconds(ScriptedPeer::kWaitMs);
        while (client.GetQueueSize() < n) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Sends a marker from the client and waits for it at the peer: whatever the client
    // sent before it has then arrived, since one cipher stream keeps the order.
    std::vector<Json::Value> SentSoFar() {
        Json::Value marker =
            ScriptedPeer::Json(R"({"cmd": 9, "marker": )" + std::to_string(++markers) + "}");
        EXPECT_EQ(client.SendJson(marker), 1);
        const auto end = Clock::now() + std::chrono::milliseconds(ScriptedPeer::kWaitMs);
        for (;;) {
            std::vector<Json::Value> got = peer.Received();
            if (!got.empty() && NetE::JInt(got.back(), "marker") == markers) {
                got.pop_back();
                std::vector<Json::Value> before;
                for (const Json::Value& m : got) {
                    if (!NetE::JHas(m, "marker")) before.push_back(m);
                }
                return before;
            }
            if (Clock::now() > end) {
                ADD_FAILURE() << "the marker never arrived";
                return {};
            }
            peer.WaitForMessages(got.size() + 1, 50);
        }
    }

    NetE::ScopedManualClock clock;
    CClient client;
    ScriptedPeer peer;
    int markers = 0;
};

TEST_F(ClientTest, AnswersTheHeartbeatOnTheReactorThreadWithoutQueuingIt) {
    static const struct {
        const char* name;
        const char* heartbeat;
        const char* sendTime;  // the answer's "sendTime" as compact JSON
    } kCases[] = {
        {"a number", R"({"cmd": 1, "sendTime": 123456})", "123456"},
        {"beyond 32 bits", R"({"cmd": 1, "sendTime": 8589934593})", "8589934593"},
        {"a text", R"({"cmd": 1, "sendTime": "t7"})", "\"t7\""},
        {"missing", R"({"cmd": 1})", "0"},
    };
    for (const auto& c : kCases) {
        peer.ClearReceived();
        clock.Advance(CClient::kDuplicateWindowMs);  // no answer repeats the one before
        ASSERT_TRUE(peer.Send(ScriptedPeer::Json(c.heartbeat))) << c.name;
        // The main thread does nothing here: only the reactor thread can answer.
        ASSERT_TRUE(peer.WaitForMessages(1)) << c.name;
        const Json::Value answer = peer.Received()[0];
        EXPECT_EQ(NetE::JInt(answer, "cmd"), 1) << c.name;
        EXPECT_EQ(NetE::JCompact(NetE::JMember(answer, "sendTime")), c.sendTime) << c.name;
        EXPECT_EQ(NetE::JInt(answer, "localDiffTime", -1), 0) << c.name;
        EXPECT_EQ(NetE::JUInt(answer, "_time_flag"), EGetTickCount()) << c.name;
        EXPECT_EQ(client.GetQueueSize(), 0u) << c.name;
    }
    // The stream is still in step after all of them.
    ASSERT_TRUE(peer.Send(ScriptedPeer::Json(R"({"cmd": 4103, "mess": "after"})")));
    ASSERT_TRUE(WaitQueued(1));
    Json::Value msg;
    ASSERT_TRUE(client.PopPack(&msg));
    EXPECT_EQ(NetE::JString(msg, "mess"), "after");
}

TEST_F(ClientTest, ASecondHeartbeatWithTheSameTimeWithinTheWindowIsNotAnswered) {
    const Json::Value beat = ScriptedPeer::Json(R"({"cmd": 1, "sendTime": 42})");
    ASSERT_TRUE(peer.Send(beat));
    ASSERT_TRUE(peer.WaitForMessages(1));
    clock.Advance(CClient::kDuplicateWindowMs - 1);
    ASSERT_TRUE(peer.Send(beat));
    // A message behind it shows the reactor has read the second beat.
    ASSERT_TRUE(peer.Send(ScriptedPeer::Json(R"({"cmd": 4101})")));
    ASSERT_TRUE(WaitQueued(1));
    clock.Advance(1);  // the marker must not be taken for a duplicate of anything
    EXPECT_EQ(SentSoFar().size(), 1u);
}

TEST_F(ClientTest, AnIdenticalMessageIsSentOnceWithinHalfASecond) {
    static const struct {
        const char* name;
        uint32_t gapMs;
        int queued;
    } kCases[] = {
        {"at once", 0, 0},
        {"after 499 ms", 499, 0},
        {"after 500 ms", 500, 1},
        {"after 10 s", 10000, 1},
    };
    for (const auto& c : kCases) {
        peer.ClearReceived();
        clock.Advance(CClient::kDuplicateWindowMs);
        Json::Value first = ScriptedPeer::Json(R"({"cmd": 16386, "x": 1})");
        ASSERT_EQ(client.SendJson(first), 1) << c.name;
        EXPECT_EQ(NetE::JUInt(first, "_time_flag"), EGetTickCount()) << c.name;
        clock.Advance(c.gapMs);
        // The caller may send the same object again: its old stamp does not make it new.
        EXPECT_EQ(client.SendJson(first), c.queued) << c.name;
        clock.Advance(1);
        EXPECT_EQ(static_cast<int>(SentSoFar().size()), 1 + c.queued) << c.name;
    }
    // A different message goes at once.
    Json::Value a = ScriptedPeer::Json(R"({"cmd": 16386, "x": 1})");
    Json::Value b = ScriptedPeer::Json(R"({"cmd": 16386, "x": 2})");
    clock.Advance(CClient::kDuplicateWindowMs);
    EXPECT_EQ(client.SendJson(a), 1);
    EXPECT_EQ(client.SendJson(b), 1);
}

TEST_F(ClientTest, ADroppedRepeatLeavesTheCallersMessageAsItWas) {
    // The stamp is written before the check; a message that is not sent gets its own
    // member back (or none).
    clock.Advance(CClient::kDuplicateWindowMs);
    Json::Value first = ScriptedPeer::Json(R"({"cmd": 16386, "x": 1})");
    ASSERT_EQ(client.SendJson(first), 1);
    Json::Value fresh = ScriptedPeer::Json(R"({"cmd": 16386, "x": 1})");
    EXPECT_EQ(client.SendJson(fresh), 0);
    EXPECT_EQ(NetE::JCompact(fresh), R"({"cmd":16386,"x":1})");
    Json::Value stamped = ScriptedPeer::Json(R"({"_time_flag": 5, "cmd": 16386, "x": 1})");
    EXPECT_EQ(client.SendJson(stamped), 0);
    EXPECT_EQ(NetE::JCompact(stamped), R"({"_time_flag":5,"cmd":16386,"x":1})");
    clock.Advance(1);
    EXPECT_EQ(SentSoFar().size(), 1u);
}

TEST_F(ClientTest, ThreeRecordsInOneFrameArriveInOrder) {
    ASSERT_TRUE(peer.SendRecords({ScriptedPeer::Json(R"({"cmd": 4103, "n": 1})"),
                                  ScriptedPeer::Json(R"({"cmd": 4101, "n": 2})"),
                                  ScriptedPeer::Json(R"({"cmd": 4181, "n": 3})")}));
    ASSERT_TRUE(WaitQueued(3));
    for (int n = 1; n <= 3; ++n) {
        Json::Value msg;
        ASSERT_TRUE(client.PopPack(&msg));
        EXPECT_EQ(NetE::JInt(msg, "n"), n);
    }
    Json::Value none;
    EXPECT_FALSE(client.PopPack(&none));
}

TEST_F(ClientTest, ALongMessageTravelsCompressedBothWays) {
    std::string text(4000, 'a');
    Json::Value big(Json::objectValue);
    big["cmd"] = 4104;
    big["mess"] = text;
    ASSERT_EQ(client.SendJson(big), 1);
    ASSERT_TRUE(peer.WaitForMessages(1));
    EXPECT_EQ(NetE::JString(peer.Received()[0], "mess"), text);
}

TEST_F(ClientTest, AWrongMagicClosesTheSocketWithOneLostNotice) {
    ASSERT_TRUE(peer.Send(ScriptedPeer::Json(R"({"cmd": 4101, "n": 1})")));
    ASSERT_TRUE(peer.SendWithMagic(ScriptedPeer::Json(R"({"cmd": 4101, "n": 2})"), 0xE7D53FC2));
    ASSERT_TRUE(peer.WaitForClientClosed());
    ASSERT_TRUE(WaitQueued(2));
    EXPECT_EQ(client.GetSocket(), -1);
    Json::Value msg;
    ASSERT_TRUE(client.PopPack(&msg));
    EXPECT_EQ(NetE::JInt(msg, "n"), 1);
    ASSERT_TRUE(client.PopPack(&msg));
    EXPECT_EQ(NetE::JInt(msg, "_sys_recvsize"), -1);
    // Nothing else follows, also not once the connection is dropped for good.
    client.Disconnect();
    EXPECT_FALSE(client.PopPack(&msg));
    EXPECT_FALSE(client.IsQueueOpen());
}

TEST_F(ClientTest, AHeaderAnnouncing0x7FFFFFFFBytesClosesTheSocketAtOnce) {
    ASSERT_TRUE(peer.Send(ScriptedPeer::Json(R"({"cmd": 4101, "n": 1})")));
    // Head 0xEE22, size 0x7FFFFFFF, then a first slice of the 2 GiB it announces.
    std::string bytes("\x22\xEE\xFF\xFF\xFF\x7F", 6);
    bytes += std::string(256 * 1024, '\x41');
    ASSERT_TRUE(peer.SendRaw(bytes));
    ASSERT_TRUE(peer.WaitForClientClosed());
    ASSERT_TRUE(WaitQueued(2));
    EXPECT_EQ(client.GetSocket(), -1);
    Json::Value msg;
    ASSERT_TRUE(client.PopPack(&msg));
    EXPECT_EQ(NetE::JInt(msg, "n"), 1);
    ASSERT_TRUE(client.PopPack(&msg));
    EXPECT_EQ(NetE::JInt(msg, "_sys_recvsize"), -1);
    EXPECT_FALSE(client.PopPack(&msg));
}

TEST_F(ClientTest, TheSilenceTimerCountsWholeFramesNotBytes) {
    ASSERT_TRUE(peer.Send(ScriptedPeer::Json(R"({"cmd": 4101, "n": 1})")));
    ASSERT_TRUE(WaitQueued(1));
    const uint32_t first = client.GetLastRecvTick();
    std::string frame = ScriptedPeer::FrameBytes({R"({"cmd": 4101, "n": 2})"});
    clock.Advance(3000);
    ASSERT_TRUE(peer.SendRaw(frame.substr(0, frame.size() / 2)));
    // The half frame is read by the reactor; give it the time to, then look.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(client.GetLastRecvTick(), first) << "a part of a frame counted as life";
    clock.Advance(3000);
    ASSERT_TRUE(peer.SendRaw(frame.substr(frame.size() / 2)));
    ASSERT_TRUE(WaitQueued(2));
    EXPECT_EQ(client.GetLastRecvTick(), first + 6000);
}

TEST_F(ClientTest, APeerThatClosesLeavesALostNoticeWithErrorZero) {
    peer.CloseClient();
    ASSERT_TRUE(WaitQueued(1));
    Json::Value msg;
    ASSERT_TRUE(client.PopPack(&msg));
    EXPECT_EQ(NetE::JInt(msg, "_sys_recvsize"), -1);
    EXPECT_EQ(NetE::JInt(msg, "_sys_error", -1), 0);
    // The socket stays for the main thread to drop.
    EXPECT_NE(client.GetSocket(), -1);
    client.Disconnect();
    EXPECT_EQ(client.GetSocket(), -1);
    EXPECT_EQ(client.GetLastRecvTick(), 0u);
    Json::Value m = ScriptedPeer::Json(R"({"cmd": 4110})");
    EXPECT_EQ(client.SendJson(m), 0);  // nothing to send on
}

TEST_F(ClientTest, TheQueueKeepsTenThousandMessagesAndDropsTheNext) {
    std::vector<Json::Value> burst;
    for (int n = 0; n <= CClient::kQueueLimit; ++n) {
        Json::Value m(Json::objectValue);
        m["cmd"] = 4103;
        m["n"] = n;
        burst.push_back(m);
    }
    ASSERT_TRUE(peer.SendRecords(burst));
    // A heartbeat behind the burst: its answer shows the burst has been read.
    ASSERT_TRUE(peer.Send(ScriptedPeer::Json(R"({"cmd": 1, "sendTime": 5})")));
    ASSERT_TRUE(peer.WaitForMessages(1));
    EXPECT_EQ(client.GetQueueSize(), static_cast<size_t>(CClient::kQueueLimit));
    Json::Value msg;
    int last = -1;
    while (client.PopPack(&msg)) last = NetE::JInt(msg, "n");
    EXPECT_EQ(last, CClient::kQueueLimit - 1);
}

TEST_F(ClientTest, ALostNoticeIsQueuedEvenBehindAFullQueue) {
    for (int n = 0; n < CClient::kQueueLimit; ++n) client.PushPack(Json::Value(n));
    peer.CloseClient();
    ASSERT_TRUE(WaitQueued(CClient::kQueueLimit + 1));
}

TEST_F(ClientTest, AReconnectEmptiesTheQueueAndKeysTheCiphersAfresh) {
    ASSERT_TRUE(peer.Send(ScriptedPeer::Json(R"({"cmd": 4101})")));
    ASSERT_TRUE(WaitQueued(1));
    ASSERT_TRUE(client.ConnectTo(peer.Address(), peer.Port()));
    ASSERT_TRUE(peer.WaitForConnections(2));
    EXPECT_EQ(client.GetQueueSize(), 0u);
    ASSERT_TRUE(peer.Send(ScriptedPeer::Json(R"({"cmd": 4102, "lev": 3})")));
    ASSERT_TRUE(WaitQueued(1));
    Json::Value msg;
    ASSERT_TRUE(client.PopPack(&msg));
    EXPECT_EQ(NetE::JInt(msg, "lev"), 3);
}

TEST(ClientConnect, RefusesWhatItCannotReach) {
    static const struct {
        const char* name;
        const char* address;
        uint16_t port;
    } kCases[] = {
        {"port 0", "127.0.0.1", 0},      {"no address", "", 9120},
        {"address 0", "0.0.0.0", 9120},  {"a host name", "localhost", 9120},
        {"an unset choice", "-1", 9120},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CClient::AnsyConnect(c.address, c.port, 1), -1) << c.name;
    }
    // A closed port on loopback is refused at once.
    ScriptedPeer peer;
    ASSERT_TRUE(peer.Start());
    const uint16_t port = peer.Port();
    peer.Stop();
    EXPECT_EQ(CClient::AnsyConnect("127.0.0.1", port, 1), -1);
}

}  // namespace
}  // namespace vesk_test
