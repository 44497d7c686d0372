/*
 * Joins two clocks: the network runs in real time on its own, while the game moves only when a
 * helper advances its frames. A message from the peer therefore has to reach the client's queue
 * before frames are run for it. In the other direction the helpers read the peer's record of
 * received messages, and `seen` is the position up to which it has been consumed. Connect(),
 * Connected() and Sent() each move that position on, so the order in which a test calls them
 * decides what the next Sent() returns.
 */
#include "tests/session/session_fixture.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "endpoint/hosts.h"
#include "data/format.h"
#include "net/json_safe.h"
#include "ui/game_host.h"
#include "ui/panels/login.h"

namespace vesk_test {

namespace {
using Clock = std::chrono::steady_clock;
}

HeadlessGame::Options SessionTest::Files() {
    HeadlessGame::Options o;
    for (const char* name : {"pet.json", "lobbycmd.json", "maincmd.json"}) {
        o.files.push_back({name, HeadlessGame::ReadSourceFile(std::string("res/") + name), true});
    }
    return o;
}

Json::Value SessionTest::LoopbackOnly() {
    Json::Value fields(Json::objectValue);
    fields["lanIpPage"] = "";
    // The host choice panel looks its hosts up when it opens: answer them here.
    Json::Value hosts(Json::objectValue);
    // Covers the ten names s0 to s9.
    for (int n = 0; n < 10; ++n) hosts["s" + std::to_string(n) + ".vesk.example.net"] = "127.0.0.1";
    fields["hosts"] = hosts;
    return fields;
}

SessionTest::SessionTest() {
    if (G() == nullptr) return;
    EXPECT_TRUE(peer.Start());
    // These are globals, so the destructor resets them; otherwise the next test would inherit the
    // address of a peer that is gone.
    g_strSrvID = peer.Address();
    g_wPort = peer.Port();
    G()->StartPlayingAfterUpdate();
    while (G()->GetUICount() > 0) G()->PopUI();
    PushPanel("main", 2);
    G()->m_hPlayer.UserName = "Anna";
    G()->m_hPlayer.UserID = kUserId;
    game.ClearRecords();
}

SessionTest::~SessionTest() {
    g_strSrvID.clear();
    g_wPort = 0;
}

void SessionTest::PushPanel(const std::string& name, int type) {
    G()->PushUI(new RecordingPanel(name, log, 5, type));
}

Json::Value SessionTest::Connect() {
    // Taken before connecting: with 4 messages recorded, the authentication is the one at index 4.
    const size_t before = peer.Received().size();
    EXPECT_TRUE(Host().ConnectGame(peer.Address(), peer.Port()));
    if (!peer.WaitForMessages(before + 1)) {
        ADD_FAILURE() << "no authentication arrived";
        return Json::Value();
    }
    seen = before + 1;
    return peer.Received()[before];
}

void SessionTest::LogIn(const std::string& answer) {
    Connect();
    ASSERT_TRUE(PeerSays(answer));
}

bool SessionTest::Deliver(size_t n) {
    const auto end = Clock::now() + std::chrono::milliseconds(ScriptedPeer::kWaitMs);
    // No frame runs during this wait, so the message stays queued until the frames below handle
    // it, one for each.
    while (G()->GetQueueSize() < n) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    game.AdvanceFrames(static_cast<int>(n));
    return true;
}

bool SessionTest::PeerSays(const std::string& message) {
    return peer.Send(ScriptedPeer::Json(message)) && Deliver(1);
}

void SessionTest::Dispatch(const std::string& message) {
    G()->PushPack(ScriptedPeer::Json(message));
    game.AdvanceFrames(1);
}

Json::Value SessionTest::Connected(size_t auths) {
    const auto end = Clock::now() + std::chrono::milliseconds(ScriptedPeer::kWaitMs);
    for (;;) {
        const std::vector<Json::Value> got = peer.ReceivedWithCmd(4097);
        if (got.size() > auths) {
            // Skips everything received so far, not just the authentication, so a later Sent()
            // starts behind all of it.
            seen = peer.Received().size();
            return got[auths];
        }
        if (Clock::now() > end) {
            ADD_FAILURE() << "no new authentication arrived";
            return Json::Value();
        }
        // Waits in slices of 50 ms, so that the deadline above is looked at again even if nothing
        // arrives.
        peer.WaitForMessages(peer.Received().size() + 1, 50);
    }
}

void SessionTest::ExpectLostSpoken() {
    game.TakeSpoken();
    const std::vector<HeadlessGame::Speech> spoken = game.Spoken();
    ASSERT_FALSE(spoken.empty());
    const HeadlessGame::Speech& last = spoken.back();
    // Error 0 stands for an orderly end of the stream, ECONNRESET for a reset.
    EXPECT_TRUE(last.text == Mess("disconnect", 0) || last.text == Mess("disconnect", ECONNRESET))
        << last.text;
    EXPECT_EQ(last.mode, 0);
}

std::vector<Json::Value> SessionTest::Sent() {
    Json::Value marker(Json::objectValue);
    marker["cmd"] = 9;
    // A new number each time, so the marker of an earlier call cannot be taken for this one.
    marker["marker"] = ++markers;
    EXPECT_EQ(G()->SendJson(marker), 1);
    const auto end = Clock::now() + std::chrono::milliseconds(ScriptedPeer::kWaitMs);
    for (;;) {
        std::vector<Json::Value> got = peer.Received();
        for (size_t i = seen; i < got.size(); ++i) {
            // The stream keeps its order, so once the marker is there, everything sent before it
            // is too. With `seen` at 3 and the marker at 5, messages 3 and 4 are returned and
            // `seen` becomes 6.
            if (NetE::JInt(got[i], "marker") != markers) continue;
            std::vector<Json::Value> out(got.begin() + static_cast<long>(seen),
                                         got.begin() + static_cast<long>(i));
            seen = i + 1;
            return out;
        }
        if (Clock::now() > end) {
            ADD_FAILURE() << "the marker never arrived";
            return {};
        }
        peer.WaitForMessages(got.size() + 1, 50);
    }
}

}  // namespace vesk_test
