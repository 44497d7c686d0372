// Chat: the six channels' histories on the game layer (CChatGame, filled by the game-layer
// handlers whatever panel is open), the chat panels that read and write one channel, and
// the chat menu that lists the channels with the newest line of each. The panels share
// one shape (CChatPanel): a list rebuilt from the channel's history whenever its revision
// changes, a tap to write, a right slide to the sender's action menu. Main thread only.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/history.h"
#include "ui/static_ui.h"

// The channels, in the order of the chat menu's items.
enum class ChatChannel { kPublic = 0, kGroup, kShiMen, kMap, kPrivate, kBroadcast };
constexpr int kChatChannelCount = 6;

// [SECTION] CChatGame: the histories and the game-layer handlers of the chat commands
class CChatGame {
public:
    static constexpr size_t kHistory = 50;     // public, private, group, sect
    static constexpr size_t kMapHistory = 30;  // map

    // Public and private entries: {"name", "mess", "playerId", "count"} and
    // {"playerId", "count", "mess": the whole spoken line}.
    vesk::CHistory<Json::Value> m_hPublic;
    vesk::CHistory<Json::Value> m_hPrivate;
    // Group, sect and map entries: the sender's id and the spoken line.
    vesk::CHistory<std::pair<int, std::string>> m_hGroup;
    vesk::CHistory<std::pair<int, std::string>> m_hShiMen;
    vesk::CHistory<std::pair<int, std::string>> m_hMap;

    void CLI_CHAT_PUBLIC(Json::Value& msg);
    void CLI_CHAT_PRIVATE(Json::Value& msg);
    void CLI_CHAT_GROUP(Json::Value& msg);
    void CLI_CHAT_SHIMEN(Json::Value& msg);
    void CLI_RPG_MAP_CHAT(Json::Value& msg);

    // [SECTION] One channel, whichever it is (the broadcast history is the host's).
    static size_t Size(ChatChannel channel);
    static uint64_t Revision(ChatChannel channel);
    // Drops the channel's oldest entries until at most `n` remain.
    static void TrimTo(ChatChannel channel, size_t n);
    // The channel's entries as panel items, newest first: {"cmd": line, "playerId"}
    // (with "count" for public and private; {"cmd": text, "value"} for broadcasts).
    static Json::Value Items(ChatChannel channel);
    // The newest entry's spoken line, "" when the channel is empty.
    static std::string NewestLine(ChatChannel channel);

private:
    // Stores a group, sect or map line.
    static void TakeLine(vesk::CHistory<std::pair<int, std::string>>& history, size_t cap,
                         const char* sound, const Json::Value& msg);
};

// The chat state of the game layer in force.
CChatGame& ChatGame();

// [SECTION] CChatPanel: the shape every chat panel shares
class CChatPanel : public CStaticUI {
public:
    // A refresh trims the history to this many entries.
    static constexpr size_t kShownEntries = 29;
    // Texts of more characters than this are not sent.
    static constexpr size_t kMaxChars = 120;
    static constexpr uint32_t kSendPauseMs = 3000;

    struct Channel {
        ChatChannel channel;
        int type;
        const char* openKey;   // spoken when the panel opens
        int sendCmd;           // 0: no writing
        bool paused;           // one line per kSendPauseMs
        const char* menuPanel; // the sender's action menu
        bool passCount;        // the action menu also gets the entry's "count"
    };

    explicit CChatPanel(const Channel& channel);
    ~CChatPanel() override;

    void OnBegan(const engine::Vec2& pos) override;
    void OnEnded(const engine::Vec2& pos) override;
    void OnOneChick(int index) override;
    void OnOneRightSlide() override;
    void OnEndFromInput(std::string text) override;
    void OnUpdate(float dt) override;

    const Channel& m_channel;
    bool m_bInputOpen = false;
    bool m_bFingerDown = false;
    uint32_t m_nNextSendTime = 0;  // tick before which a paused channel takes no line
    uint64_t m_nSeenRevision = 0;  // the history's revision the items were built from

protected:
    // The checks of one panel before its text field opens; false stops the tap.
    virtual bool MayWrite() { return true; }
    // The request of one line, beyond "cmd" and "mess".
    virtual void AddToRequest(Json::Value& /*request*/) {}
    // The focused entry's sender when the action menu opens for them.
    virtual void OnMenuFor(int /*playerId*/) {}
    int FocusedPlayer() const;
    bool Writes() const { return m_channel.sendCmd != 0; }

private:
    void Rebuild();
};

// [SECTION] CChatUI: the public channel (type 20)
class CChatUI : public CChatPanel {
public:
    static constexpr int kType = 20;
    CChatUI();

protected:
    bool MayWrite() override;
};

// [SECTION] CChatPrivateUI: the private channel (type 21), writing to a target player
class CChatPrivateUI : public CChatPanel {
public:
    static constexpr int kType = 21;
    explicit CChatPrivateUI(int targetId = 0);
    explicit CChatPrivateUI(const Json::Value& arg);

    int m_nTargetId;

protected:
    bool MayWrite() override;
    void AddToRequest(Json::Value& request) override;
    void OnMenuFor(int playerId) override { m_nTargetId = playerId; }
};

// [SECTION] CChatGroupUI: the group channel (type 86)
class CChatGroupUI : public CChatPanel {
public:
    static constexpr int kType = 86;
    CChatGroupUI();
    bool MayWrite() override;  // a player in no group hears so instead of silence
};

// [SECTION] CChatShiMenUI: the sect channel (type 87)
class CChatShiMenUI : public CChatPanel {
public:
    static constexpr int kType = 87;
    CChatShiMenUI();
    bool MayWrite() override;  // likewise outside a sect
};

// [SECTION] CChatMapUI: the channel of the players on the map (type 20)
class CChatMapUI : public CChatPanel {
public:
    static constexpr int kType = 20;
    CChatMapUI();
};

// [SECTION] CChatBroadcastUI: the system news, read only (type 88)
class CChatBroadcastUI : public CChatPanel {
public:
    static constexpr int kType = 88;
    CChatBroadcastUI();
    void OnOneChick(int index) override;
    void OnOneRightSlide() override;
};

// [SECTION] CChatSelectUI: the chat menu ("chatselectcmd.json", type 85)
class CChatSelectUI : public CStaticUI {
public:
    static constexpr int kType = 85;
    static constexpr const char* kMenuFile = "chatselectcmd.json";
    // A change trims a history to fewer entries than these.
    static constexpr size_t kTrimAt = 40;
    static constexpr size_t kBroadcastTrimAt = 30;

    CChatSelectUI();
    // Fills every item's template with its channel's newest line, then speaks the focus.
    void RefuInfo();
    void OnOneUpSlide() override { Slid(); }
    void OnOneDownSlide() override { Slid(); }
    // Up and Down move the focus, which speaks the item, and stand for the slide too: the
    // lines are filled first and the item is spoken once.
    void OnKeyStep(int step) override;
    void OnOneRightSlide() override;
    void OnUpdate(float dt) override;
    // Uncovered by Back: the lines that came meanwhile are taken first, so the focused
    // item is said once, with its channel's newest line.
    void OnEnter() override;

    std::vector<std::string> m_vTemplates;     // the menu file's "cmd" texts, one "%s" each
    bool m_bKeyStep = false;                   // within OnKeyStep
    uint64_t m_nSeen[kChatChannelCount] = {};  // the revisions last seen

private:
    void FillLines();
    void Slid();
    // True when channel i has changed since it was last seen; trims it and remembers it.
    bool TakeChange(int i);
};

namespace vesk {
// Registers the chat panels and the chat commands' game-layer handlers.
void RegisterChatFamily();
}  // namespace vesk
