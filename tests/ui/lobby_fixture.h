// The lobby panels on the headless game with the recording host: the game's own
// menu files, what was sent to the game server and the account service, the downloads
// that were asked for (finished when the test says so), and the player record the
// panels read. Main thread only.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "data/datafile.h"
#include "data/player.h"
#include "net/json_safe.h"
#include "tests/support/headless_game.h"
#include "tests/support/hosts_nowhere.h"
#include "tests/support/recording_host.h"
#include "ui/panels/lobby.h"

namespace vesk_test {

// The lobby's tests keep a player record and session values of their own.
class RecordingLobbyHost : public CRecordingHost {
public:
    RecordingLobbyHost() : CRecordingHost(kOwnState) {}
};

// The game's menu files of these panels.
inline std::vector<HeadlessGame::Options::File> LobbyMenuFiles() {
    static const char* const kMenus[] = {
        "maincmd.json",    "lobbycmd.json",   "lobby2cmd.json",    "lobby3cmd.json",
        "lobby4cmd.json",  "lobby5cmd.json",  "setupcmd.json",     "aboutcmd.json",
        "syshelpcmd.json", "rpghelpcmd.json", "smallgamecmd.json", "labacmd.json",
        "searchcmd.json",
    };
    std::vector<HeadlessGame::Options::File> files;
    files.push_back({"logincmd.json", HeadlessGame::MenuJson({"Log in", "Name", "Password"})});
    for (const char* menu : kMenus) {
        files.push_back({menu, HeadlessGame::ReadSourceFile(std::string("res/") + menu)});
    }
    return files;
}

// Build settings whose hosts table answers every service host name with an address of
// this machine that no server listens on, and without the what-is-my-address page, so
// that the game's start (which looks up the service hosts and reads that page) never
// leaves the machine. Loaded on every call, since a test against a local world puts
// that world's settings in force.
inline void UseLoopbackHosts() {
    vesk::testing::LoadSettingsValue(vesk::testing::SettingsWithHostsNowhere("127.0.0.254"));
}

// The loopback settings for a scope: the build's own settings come back at its end, so
// that other tests of the same program see the game as it ships.
class ScopedLoopbackHosts {
public:
    ScopedLoopbackHosts() { UseLoopbackHosts(); }
    ~ScopedLoopbackHosts() {
        std::string error;
        vesk::LoadSettings(vesk::DefaultSettingsPath(), &error);
    }
    ScopedLoopbackHosts(const ScopedLoopbackHosts&) = delete;
    ScopedLoopbackHosts& operator=(const ScopedLoopbackHosts&) = delete;
};

// Puts the settings file `path` in force without its what-is-my-address page, which
// the game reads at start from outside the machine.
inline bool UseSettingsOnThisMachine(const std::string& path) {
    std::string text;
    Json::Value settings;
    if (!ReadWholeFile(path, &text) || !NetE::JParse(text, &settings)) return false;
    settings["lanIpPage"] = "";
    const std::string copy = path + ".local";
    std::string error;
    return WriteFileAtomically(copy, NetE::JCompact(settings)) && vesk::LoadSettings(copy, &error);
}

// Empties the panel stack of a game that just started (it opens with the server choice),
// so that a test starts with the panels it pushes itself.
inline void ClearPanels(HeadlessGame& game) {
    while (game.StackSize() > 0) game.game()->PopUI();
    game.ClearRecords();
}

class LobbyTest : public ::testing::Test {
protected:
    LobbyTest() : game(Files({})) { ClearPanels(game); }
    explicit LobbyTest(std::vector<HeadlessGame::Options::File> extra) : game(Files(extra)) {
        ClearPanels(game);
    }

    static HeadlessGame::Options Files(const std::vector<HeadlessGame::Options::File>& extra) {
        HeadlessGame::Options o;
        o.files = LobbyMenuFiles();
        // Later files replace the game's own of the same name.
        o.files.insert(o.files.end(), extra.begin(), extra.end());
        return o;
    }

    // Pushes a panel, then forgets what was spoken and played so far.
    template <typename Panel>
    Panel* Open(Panel* panel) {
        game.Push(panel);
        game.ClearRecords();
        return panel;
    }
    // Moves the focus of the top panel to `index` by keys and forgets the words.
    void FocusItem(int index) {
        game.FocusByKeys(index);
        game.ClearRecords();
    }
    // A right slide on item `index` of the top panel.
    void Choose(int index) {
        FocusItem(index);
        game.Key(engine::kKeyRightArrow);
    }
    // Types into the open text field and closes it with Enter.
    void TypeText(const std::string& text) {
        game.Type(text);
        game.Key(engine::kKeyEnter);
    }

    ScopedLoopbackHosts hosts_;  // in force before the game starts, until it is gone
    RecordingLobbyHost lobby;
    HeadlessGame game;
};

}  // namespace vesk_test
