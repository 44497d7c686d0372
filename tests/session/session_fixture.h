// A playing headless game with a scripted game server on loopback: the update check is
// done, a stand-in main menu (type 2) is the only panel, the player is "Anna" (id 777)
// and the chosen server is the peer. Helpers connect, log in, deliver queued messages
// frame by frame and read what the client has sent. Main thread only.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "tests/session/scoped_settings.h"
#include "tests/support/headless_game.h"
#include "tests/support/recording_panel.h"
#include "tests/support/scripted_peer.h"

namespace vesk_test {

class SessionTest : public ::testing::Test {
protected:
    static constexpr int kUserId = 777;

    SessionTest();
    ~SessionTest() override;

    CGame* G() const { return game.game(); }
    // Pushes a recording panel of `type` named `name`.
    void PushPanel(const std::string& name, int type);
    // Connects through the log-in panels' seam and waits for the authentication.
    Json::Value Connect();
    // Connects and answers the authentication with `answer`, then delivers it.
    void LogIn(const std::string& answer = R"({"cmd": 4097, "result": 0})");
    // Waits (bounded, real time) until the client has queued `n` messages, then runs one
    // frame for each so the game handles them.
    bool Deliver(size_t n = 1);
    // Has the peer send `message` and delivers it.
    bool PeerSays(const std::string& message);
    // Hands a message to the dispatcher as if it came off the queue now.
    void Dispatch(const std::string& message);
    // The next authentication after the first `auths` ones (waits for it).
    Json::Value Connected(size_t auths);
    // Expects that the last text spoken is the lost-connection text, interrupting (the
    // peer's close may reach the client as an end or as a reset).
    void ExpectLostSpoken();
    // What the client sent since the last call, up to a marker it sends now.
    std::vector<Json::Value> Sent();

    static HeadlessGame::Options Files();
    static Json::Value LoopbackOnly();

    // No name is looked up and no page is asked for: tests never reach beyond loopback.
    ScopedSettings settings{LoopbackOnly()};
    HeadlessGame game{Files()};
    ScriptedPeer peer;
    PanelLog log = MakePanelLog();
    int markers = 0;
    size_t seen = 0;
};

}  // namespace vesk_test
