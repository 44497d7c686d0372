/*
 * Keeps the chat channels' histories and shows them in panels. An incoming message passes through
 * a game route to a CChatGame handler, which makes room in the history, plays the channel's sound
 * if the setting allows and puts the line at the front. Panels are not told of it: in OnUpdate
 * they compare the history's revision with the one they last saw and rebuild their items when it
 * has moved. The static CChatGame functions hide whether a channel stores JSON entries, finished
 * lines or the host's broadcasts. Writing runs from a tap through MayWrite and the text field to
 * OnEndFromInput, which sends the request and adds nothing to a history itself.
 */
#include "ui/panels/chat.h"

#include <algorithm>

#include "data/datafile.h"
#include "data/dict.h"
#include "data/format.h"
#include "data/player.h"
#include "data/save.h"
#include "data/sound.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/text.h"
#include "net/tick.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"
#include "ui/speak.h"

namespace mc = vesk::cmd;
using NetE::JInt;
using NetE::JMember;
using NetE::JString;

namespace {

constexpr const char kPublicSound[] = "sound/tishi.ogg";
constexpr const char kPrivateSound[] = "sound/tishi2.ogg";
constexpr const char kGroupSound[] = "sound/tishi3.ogg";
constexpr const char kShiMenSound[] = "sound/tishi4.ogg";
constexpr const char kMapSound[] = "sound/tishi.ogg";

// Incoming lines sound only while the setting is exactly 1.
bool ChatSoundOn() {
    return JInt(CSave::get(), "chatSound") == 1;
}

// Formatted on every read, because a public entry keeps the name and the text apart; the other
// channels store the finished line.
std::string PublicLine(const Json::Value& entry) {
    return Mess("chatPublic", JString(entry, "name"), JString(entry, "mess"));
}

using Lines = vesk::CHistory<std::pair<int, std::string>>;

// Null for public, private and broadcast. Callers rule those three out first and then dereference
// the result without a test, so a new channel needs a case here or an earlier branch in each
// caller.
Lines* LinesOf(ChatChannel channel) {
    CChatGame& chat = ChatGame();
    switch (channel) {
        case ChatChannel::kGroup: return &chat.m_hGroup;
        case ChatChannel::kShiMen: return &chat.m_hShiMen;
        case ChatChannel::kMap: return &chat.m_hMap;
        default: return nullptr;
    }
}

// Null here means "no JSON entries", and callers use it as the test before they fall through to
// LinesOf.
vesk::CHistory<Json::Value>* EntriesOf(ChatChannel channel) {
    CChatGame& chat = ChatGame();
    if (channel == ChatChannel::kPublic) return &chat.m_hPublic;
    if (channel == ChatChannel::kPrivate) return &chat.m_hPrivate;
    return nullptr;
}

}  // namespace

CChatGame& ChatGame() {
    return Host().Family<CChatGame>();
}

// [SECTION] CChatGame: receiving

void CChatGame::CLI_CHAT_PUBLIC(Json::Value& msg) {
    Json::Value entry(Json::objectValue);
    entry["name"] = JString(msg, "name");
    entry["mess"] = JString(msg, "mess");
    entry["playerId"] = JInt(msg, "playerId");
    // "count" is kept as the raw JSON value; it is only handed on to the sender's action menu.
    entry["count"] = JMember(msg, "count");
    // Room is made before the insert: a full history of 50 is cut to 49, and the push brings it
    // back to 50.
    m_hPublic.TrimTo(kHistory - 1);
    if (ChatSoundOn()) PlaySound(kPublicSound);
    m_hPublic.push_front(std::move(entry));
}

void CChatGame::CLI_CHAT_PRIVATE(Json::Value& msg) {
    // Result 1 reports that the addressed player is offline. It is not a chat line, so it must
    // return before the history is trimmed.
    if (JInt(msg, "result") == 1) {
        SpeakMess(MessText("playerOffline"), 0);
        return;
    }
    m_hPrivate.TrimTo(kHistory - 1);
    if (ChatSoundOn()) PlaySound(kPrivateSound);
    const std::string name = JString(msg, "name");
    const std::string mess = JString(msg, "mess");
    Json::Value entry(Json::objectValue);
    entry["playerId"] = JInt(msg, "playerId");
    entry["count"] = JMember(msg, "count");
    // The sender's name decides the wording: the player's own name means a line they wrote, so the
    // receiver is named; otherwise the sender is. The finished text is stored, so Items and
    // NewestLine need no second formatting.
    entry["mess"] = name == Host().Player().UserName
                        ? Mess("chatPrivateTo", JString(msg, "toName"), mess)
                        : Mess("chatPrivateFrom", name, mess);
    m_hPrivate.push_front(std::move(entry));
}

// Group, sect and map lines differ only in history, cap and sound. The cap must be at least 1:
// `cap - 1` is unsigned and would wrap to a huge number at 0, which would trim nothing.
void CChatGame::TakeLine(Lines& history, size_t cap, const char* sound, const Json::Value& msg) {
    history.TrimTo(cap - 1);
    if (ChatSoundOn()) PlaySound(sound);
    history.emplace_front(JInt(msg, "playerId"),
                          Mess("chatPublic", JString(msg, "name"), JString(msg, "mess")));
}

void CChatGame::CLI_CHAT_GROUP(Json::Value& msg) {
    TakeLine(m_hGroup, kHistory, kGroupSound, msg);
}

void CChatGame::CLI_CHAT_SHIMEN(Json::Value& msg) {
    TakeLine(m_hShiMen, kHistory, kShiMenSound, msg);
}

void CChatGame::CLI_RPG_MAP_CHAT(Json::Value& msg) {
    TakeLine(m_hMap, kMapHistory, kMapSound, msg);
}

// [SECTION] CChatGame: one channel, whichever it is

size_t CChatGame::Size(ChatChannel channel) {
    // Broadcasts come first because they live on the host and neither helper knows them. Revision,
    // TrimTo and Items follow the same order.
    if (channel == ChatChannel::kBroadcast) return Host().Broadcasts().size();
    if (auto* entries = EntriesOf(channel)) return entries->size();
    return LinesOf(channel)->size();
}

uint64_t CChatGame::Revision(ChatChannel channel) {
    if (channel == ChatChannel::kBroadcast) return Host().Broadcasts().Revision();
    if (auto* entries = EntriesOf(channel)) return entries->Revision();
    return LinesOf(channel)->Revision();
}

// The histories are shared, so a trim made for one panel also shortens what the others will show.
void CChatGame::TrimTo(ChatChannel channel, size_t n) {
    if (channel == ChatChannel::kBroadcast) return Host().Broadcasts().TrimTo(n);
    if (auto* entries = EntriesOf(channel)) return entries->TrimTo(n);
    LinesOf(channel)->TrimTo(n);
}

// Builds a new array each time, so a panel may change its items without touching the history.
// Player channels carry the "playerId" that FocusedPlayer reads; broadcasts carry a "value" for
// the panel they open instead.
Json::Value CChatGame::Items(ChatChannel channel) {
    Json::Value items(Json::arrayValue);
    if (channel == ChatChannel::kBroadcast) {
        for (const auto& [text, value] : Host().Broadcasts()) {
            Json::Value item(Json::objectValue);
            item["cmd"] = text;
            item["value"] = value;
            items.append(std::move(item));
        }
    } else if (auto* entries = EntriesOf(channel)) {
        for (const Json::Value& entry : *entries) {
            Json::Value item(Json::objectValue);
            item["cmd"] = channel == ChatChannel::kPublic ? PublicLine(entry) : JString(entry, "mess");
            item["playerId"] = JInt(entry, "playerId");
            item["count"] = JMember(entry, "count");
            items.append(std::move(item));
        }
    } else {
        for (const auto& [playerId, line] : *LinesOf(channel)) {
            Json::Value item(Json::objectValue);
            item["cmd"] = line;
            item["playerId"] = playerId;
            items.append(std::move(item));
        }
    }
    return items;
}

std::string CChatGame::NewestLine(ChatChannel channel) {
    // front() needs at least one entry, so the empty channel has to leave here.
    if (Size(channel) == 0) return "";
    if (channel == ChatChannel::kBroadcast) return Host().Broadcasts().front().first;
    if (channel == ChatChannel::kPublic) return PublicLine(ChatGame().m_hPublic.front());
    if (channel == ChatChannel::kPrivate) return JString(ChatGame().m_hPrivate.front(), "mess");
    return LinesOf(channel)->front().second;
}

// [SECTION] CChatPanel

CChatPanel::CChatPanel(const Channel& channel) : CStaticUI("", channel.type), m_channel(channel) {
    m_jItems = CChatGame::Items(channel.channel);
    m_nCount = static_cast<int>(m_jItems.size());
    m_nFocus = m_nCount > 0 ? 0 : -1;
    m_nSeenRevision = CChatGame::Revision(channel.channel);
    // The channel's name, not its newest line.
    SpeakKey(channel.openKey);
}

// Only a panel that can write announces its closing. If its text field is still open at that
// moment, the touch stack is reset too, provided there is one.
CChatPanel::~CChatPanel() {
    if (!Writes()) return;
    if (m_bInputOpen) {
        if (CListTouch* stack = Stack()) stack->Reset(0, 0);
    }
    SpeakKey("closeChat");
}

void CChatPanel::OnBegan(const engine::Vec2& /*pos*/) {
    // Holds back the rebuild in OnUpdate, which would otherwise replace the list under the finger
    // and move the focus to 0.
    m_bFingerDown = true;
}

void CChatPanel::OnEnded(const engine::Vec2& /*pos*/) {
    m_bFingerDown = false;
}

// The focus moves before MayWrite runs, because private chat takes the focused line's sender as
// its target. After that come the writing ban and the pause between lines.
void CChatPanel::OnOneChick(int index) {
    if (index >= 0 && index < m_nCount) SetFocus(index);
    if (!MayWrite()) return;
    CGameHost& host = Host();
    const CPlayer& player = host.Player();
    const int64_t now = NetE::EUnixTime();
    // JinYan is the Unix time until which the player may not write. The rest is spoken in whole
    // minutes, rounded down: 150 seconds left gives 2, and 59 gives 0.
    if (static_cast<int64_t>(player.JinYan) > now) {
        SpeakKey("jinYanTime", static_cast<int>((player.JinYan - now) / 60));
        return;
    }
    // A tap within the pause is dropped without a word. A time of 0 means this panel has sent
    // nothing yet, so there is nothing to wait for.
    if (m_channel.paused && m_nNextSendTime != 0 &&
        !NetE::ETickReached(EGetTickCount(), m_nNextSendTime)) {
        return;
    }
    m_bInputOpen = true;
    PlayClick();
    OpenField("inputMess");
}

// The flag is cleared before the checks, so an empty or overlong text also lets the held refresh
// go on. The length is counted in characters, not bytes: 120 characters of three bytes each still
// pass.
void CChatPanel::OnEndFromInput(std::string text) {
    m_bInputOpen = false;
    if (text.empty() || NetE::utf8_size(text) > kMaxChars) return;
    // Works on the text before it enters the request, so the server gets whatever this call
    // leaves.
    MessCheckReplace(text);
    Json::Value request(Json::objectValue);
    request["cmd"] = m_channel.sendCmd;
    AddToRequest(request);
    request["mess"] = text;
    Host().SendJson(request);
    if (m_channel.paused) {
        // The 32-bit sum can wrap: at tick 4294964296, adding 3000 gives exactly 0.
        m_nNextSendTime = EGetTickCount() + kSendPauseMs;
        if (m_nNextSendTime == 0) m_nNextSendTime = 1;  // 0 stands for "no pause yet"
    }
}

// Does not check the focus itself; callers first make sure that an entry is focused.
int CChatPanel::FocusedPlayer() const {
    return JInt(NetE::JAt(m_jItems, m_nFocus), "playerId");
}

void CChatPanel::OnOneRightSlide() {
    if (m_nCount <= 0 || m_nFocus < 0 || m_nFocus >= m_nCount) return;
    const int playerId = FocusedPlayer();
    if (playerId == Host().Player().UserID) return;  // one's own line has no menu
    // Called before the menu opens, so private chat already has its new target when the player
    // comes back from it.
    OnMenuFor(playerId);
    Json::Value arg(Json::objectValue);
    arg["playerId"] = playerId;
    if (m_channel.passCount) arg["count"] = JMember(NetE::JAt(m_jItems, m_nFocus), "count");
    OpenNamed(m_channel.menuPanel, arg);
}

void CChatPanel::OnUpdate(float /*dt*/) {
    // Lines that came while the player types or touches wait for the field or finger.
    if (Writes() && (m_bInputOpen || m_bFingerDown)) return;
    const ChatChannel channel = m_channel.channel;
    if (CChatGame::Size(channel) == 0) return;
    // A panel without items rebuilds as soon as the history has an entry, whatever the revision;
    // one with items waits for the revision to move.
    if (m_nCount > 0 && CChatGame::Revision(channel) == m_nSeenRevision) return;
    Rebuild();
}

// Trimming comes first, so that the revision noted afterwards includes any change the trim itself
// makes. Noted earlier, it could set off another rebuild on the next update.
void CChatPanel::Rebuild() {
    const ChatChannel channel = m_channel.channel;
    CChatGame::TrimTo(channel, kShownEntries);
    m_nSeenRevision = CChatGame::Revision(channel);
    // Focus 0, the finger list re-described, the newest line spoken.
    SetItems(CChatGame::Items(channel), 0);
}

// [SECTION] The channels' panels

namespace {

// The values follow the order of CChatPanel::Channel: channel, type, opening text, command, pause,
// menu panel, "count" passed on. Panels hold references to these rows.
const CChatPanel::Channel kPublicChannel{ChatChannel::kPublic,  CChatUI::kType,
                                         "openPublicChat",      mc::CLI_CHAT_PUBLIC,
                                         true,                  "CMoreOperaUI",
                                         true};
const CChatPanel::Channel kPrivateChannel{ChatChannel::kPrivate, CChatPrivateUI::kType,
                                          "openPrivateChat",     mc::CLI_CHAT_PRIVATE,
                                          true,                  "CMoreOpera2UI",
                                          true};
const CChatPanel::Channel kGroupChannel{ChatChannel::kGroup, CChatGroupUI::kType,
                                        "openGroupChat",     mc::CLI_CHAT_GROUP,
                                        false,               "CMoreOpera1UI",
                                        false};
const CChatPanel::Channel kShiMenChannel{ChatChannel::kShiMen, CChatShiMenUI::kType,
                                         "openShiMenChat",     mc::CLI_CHAT_SHIMEN,
                                         false,                "CMoreOpera1UI",
                                         false};
const CChatPanel::Channel kMapChannel{ChatChannel::kMap, CChatMapUI::kType,
                                      "openMapChat",     mc::CLI_RPG_MAP_CHAT,
                                      false,             "CMoreOpera1UI",
                                      false};
// Command 0 makes Writes() false: the panel closes silently and refreshes even while a finger is
// down. Its menu panel is opened with the broadcast's "value", not with a sender.
const CChatPanel::Channel kBroadcastChannel{ChatChannel::kBroadcast, CChatBroadcastUI::kType,
                                            "openBroadcastChat",     0,
                                            false,                   "CSysEventUI",
                                            false};

}  // namespace

CChatUI::CChatUI() : CChatPanel(kPublicChannel) {}

// The refusal is spoken here because the tap handler stops without a word on false. The group and
// sect checks do the same.
bool CChatUI::MayWrite() {
    if (Host().Player().Lev > 0) return true;
    SpeakKey("levNoEnough");
    return false;
}

CChatPrivateUI::CChatPrivateUI(int targetId) : CChatPanel(kPrivateChannel), m_nTargetId(targetId) {}

// Accepts an object with "playerId" or a bare integer: {"playerId": 7} and 7 both address player
// 7. Other values give 0, which stands for no target.
CChatPrivateUI::CChatPrivateUI(const Json::Value& arg)
    : CChatPrivateUI(arg.isObject() ? JInt(arg, "playerId") : (arg.isInt() ? arg.asInt() : 0)) {}

// Settles who gets the next line. A focused line's sender replaces the player the panel was opened
// for: opened for 7 with a line from 9 in focus, the tap writes to 9, and 9 stays the target.
bool CChatPrivateUI::MayWrite() {
    if (m_nFocus < 0 || m_nCount <= 0) {
        // Opened for a player (from that player's menu) before anything was written:
        // the line goes to them. Without one there is nobody to write to yet.
        if (m_nTargetId != 0 && m_nTargetId != Host().Player().UserID) return true;
        SpeakKey("noData");
        return false;
    }
    const int playerId = FocusedPlayer();
    if (playerId == Host().Player().UserID) return false;  // not to oneself
    m_nTargetId = playerId;
    return true;
}

void CChatPrivateUI::AddToRequest(Json::Value& request) {
    request["playerId"] = m_nTargetId;
}

CChatGroupUI::CChatGroupUI() : CChatPanel(kGroupChannel) {}

bool CChatGroupUI::MayWrite() {
    if (Host().Player().InGroup()) return true;
    SpeakKey("noGroup");
    return false;
}
CChatShiMenUI::CChatShiMenUI() : CChatPanel(kShiMenChannel) {}

bool CChatShiMenUI::MayWrite() {
    if (Host().Player().InSect()) return true;
    SpeakKey("notShiMen");
    return false;
}
CChatMapUI::CChatMapUI() : CChatPanel(kMapChannel) {}
CChatBroadcastUI::CChatBroadcastUI() : CChatPanel(kBroadcastChannel) {}

// Replaces the base's tap entirely, so no text field can open; the tap only repeats the news item.
void CChatBroadcastUI::OnOneChick(int index) {
    if (index < 0 || index >= m_nCount) return;
    SetFocus(index);
    SpeakItem(m_nFocus);
}

// The click sounds even when nothing opens. Only a broadcast that carries a "value" leads on, and
// that value is the opened panel's whole argument.
void CChatBroadcastUI::OnOneRightSlide() {
    PlayClick();
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    const Json::Value& value = JMember(NetE::JAt(m_jItems, m_nFocus), "value");
    if (!value.isNull()) OpenNamed(m_channel.menuPanel, value);
}

// [SECTION] CChatSelectUI

CChatSelectUI::CChatSelectUI() : CStaticUI("", kType) {
    // Read here rather than by the base, which would speak the unfilled templates.
    Json::Value items;
    ReadFileToJson(kMenuFile, items, true);
    m_jItems = Json::Value(Json::arrayValue);
    // Runs to the channel count, not to the file's length. An entry that is no object is replaced
    // by an empty one, so templates and items can both be indexed by channel.
    for (int i = 0; i < kChatChannelCount; ++i) {
        const Json::Value& item = NetE::JAt(items, i);
        m_vTemplates.push_back(JString(item, "cmd"));
        m_jItems.append(item.isObject() ? item : Json::Value(Json::objectValue));
    }
    m_nCount = kChatChannelCount;
    m_nFocus = 0;
    // Notes the present state, so that OnUpdate reacts only to lines that come after the menu has
    // opened.
    for (int i = 0; i < kChatChannelCount; ++i) {
        m_nSeen[i] = CChatGame::Revision(static_cast<ChatChannel>(i));
    }
    RefuInfo();
}

// Starts from the saved templates each time, because the first fill overwrites the placeholder in
// the item's "cmd". An empty channel gets a fixed text instead of a line.
void CChatSelectUI::FillLines() {
    for (int i = 0; i < kChatChannelCount; ++i) {
        std::string line = CChatGame::NewestLine(static_cast<ChatChannel>(i));
        if (CChatGame::Size(static_cast<ChatChannel>(i)) == 0) line = MessText("wu");
        m_jItems[i]["cmd"] = vesk::Format(m_vTemplates[i], line);
    }
}

void CChatSelectUI::RefuInfo() {
    FillLines();
    SpeakItem(m_nFocus);
}

void CChatSelectUI::Slid() {
    if (m_bKeyStep) return;  // the step has spoken the filled item already
    RefuInfo();
}

// The flag is up only during the base call, which speaks the item and also triggers the slide
// handler. Without it Slid would speak the same item again.
void CChatSelectUI::OnKeyStep(int step) {
    FillLines();
    m_bKeyStep = true;
    CStaticUI::OnKeyStep(step);
    m_bKeyStep = false;
}

// Trims to one below the limit, so 39 entries stay for player channels and 29 for broadcasts. The
// revision is read again after the trim, so the trim is not taken for a new line. A second call
// without a further change returns false.
bool CChatSelectUI::TakeChange(int i) {
    const ChatChannel channel = static_cast<ChatChannel>(i);
    if (CChatGame::Revision(channel) == m_nSeen[i]) return false;
    const size_t trimAt = channel == ChatChannel::kBroadcast ? kBroadcastTrimAt : kTrimAt;
    CChatGame::TrimTo(channel, trimAt - 1);
    m_nSeen[i] = CChatGame::Revision(channel);
    return true;
}

void CChatSelectUI::OnUpdate(float /*dt*/) {
    for (int i = 0; i < kChatChannelCount; ++i) {
        // TakeChange stands first so that changes in channels out of focus are taken too,
        // silently. After the focused channel has spoken the loop ends, and later channels are
        // left for the next update.
        if (TakeChange(i) && m_nFocus == i) {
            RefuInfo();
            return;
        }
    }
}

void CChatSelectUI::OnEnter() {
    if (BackUnderway()) {
        // The results are ignored on purpose: marking the changes as seen keeps OnUpdate from
        // speaking the focused item a second time.
        for (int i = 0; i < kChatChannelCount; ++i) TakeChange(i);
        FillLines();
    }
    CStaticUI::OnEnter();
}

void CChatSelectUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= kChatChannelCount) return;
    PlayClick();
    // The focus is used directly as the channel, so the menu file's items must stay in the order
    // of ChatChannel.
    switch (static_cast<ChatChannel>(m_nFocus)) {
        case ChatChannel::kPublic: return PushPanel(new CChatUI());
        case ChatChannel::kGroup: return PushPanel(new CChatGroupUI());
        case ChatChannel::kShiMen: return PushPanel(new CChatShiMenUI());
        case ChatChannel::kMap: return PushPanel(new CChatMapUI());
        // Target 0 means nobody is chosen yet: while the list is empty, a tap is refused.
        case ChatChannel::kPrivate: return PushPanel(new CChatPrivateUI(0));
        case ChatChannel::kBroadcast: return PushPanel(new CChatBroadcastUI());
    }
}

// [SECTION] The family's registry rows and routes

namespace {

// Turns a member handler into a plain function for the route table. The chat state is looked up
// when a message arrives, not when the route is registered.
template <void (CChatGame::*Handler)(Json::Value&)>
void OnChatGame(Json::Value& msg) {
    (ChatGame().*Handler)(msg);
}

}  // namespace

void vesk::RegisterChatFamily() {
    // The names matter, not only the types: public and map chat share type 20. Private chat alone
    // takes an argument, so that it can be opened for a given player.
    AddPanels({
        Row<CChatSelectUI>("CChatSelectUI", CChatSelectUI::kType, CChatSelectUI::kMenuFile),
        Row<CChatUI>("CChatUI", CChatUI::kType, ""),
        RowWithArg<CChatPrivateUI>("CChatPrivateUI", CChatPrivateUI::kType, ""),
        Row<CChatGroupUI>("CChatGroupUI", CChatGroupUI::kType, ""),
        Row<CChatShiMenUI>("CChatShiMenUI", CChatShiMenUI::kType, ""),
        Row<CChatMapUI>("CChatMapUI", CChatMapUI::kType, ""),
        Row<CChatBroadcastUI>("CChatBroadcastUI", CChatBroadcastUI::kType, ""),
    });
    AddGameRoutes({
        {mc::CLI_CHAT_PUBLIC, &OnChatGame<&CChatGame::CLI_CHAT_PUBLIC>},
        {mc::CLI_CHAT_PRIVATE, &OnChatGame<&CChatGame::CLI_CHAT_PRIVATE>},
        {mc::CLI_CHAT_GROUP, &OnChatGame<&CChatGame::CLI_CHAT_GROUP>},
        {mc::CLI_CHAT_SHIMEN, &OnChatGame<&CChatGame::CLI_CHAT_SHIMEN>},
        {mc::CLI_RPG_MAP_CHAT, &OnChatGame<&CChatGame::CLI_RPG_MAP_CHAT>},
    });
}
