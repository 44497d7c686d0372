/*
 * Keeps the player's friends, group and marriage in step with incoming messages, and gives the
 * panels that show and change them. The CFriendsGame handlers write to the shared CPlayer record
 * (FriendList, GroupId, GroupMembers, SheJiao) and speak the news. The friend and member lists
 * compare that record with their rows on update and rebuild themselves, so handlers need not know
 * which panel is open. Proposals and couple's requests go through a broadcast: the handler stores
 * a value with a sysEvent, and CSysEventUI turns such a value into the matching reply.
 */
#include "ui/panels/friends.h"

#include <cstdlib>

#include "data/datafile.h"
#include "data/dict.h"
#include "data/format.h"
#include "data/messinfo.h"
#include "data/player.h"
#include "data/res.h"
#include "data/sound.h"
#include "engine/types.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/text.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"
#include "ui/speak.h"

namespace mc = vesk::cmd;
using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

namespace {

constexpr const char kEventSound[] = "sound/dingding.ogg";
constexpr unsigned kKeyReleased = 257;

// Pops whatever is on top, which is the caller as long as it has pushed nothing over itself.
// Callers do this last, since the panel may be gone afterwards.
void PopSelf() {
    if (CListTouch* stack = CStaticUI::Stack()) stack->PopUI();
}

// ConsumeGold is taken off first: with Gold 100 and ConsumeGold 30, prices are checked against 70.
int AvailableGold() {
    const CPlayer& p = Host().Player();
    return p.Gold - p.ConsumeGold;
}

// The index of the member of `list` whose "playerId" is `id`, -1 when there is none.
int IndexOfPlayer(const Json::Value& list, int id) {
    for (int i = 0; i < static_cast<int>(JSize(list)); ++i) {
        if (JInt(JAt(list, i), "playerId") == id) return i;
    }
    return -1;
}

// Drops element `index` of the array, keeping the order of the rest.
void RemoveAt(Json::Value& list, int index) {
    if (!list.isArray() || index < 0 || index >= static_cast<int>(list.size())) return;
    // The element is set to null first and ResortJson then closes the gap, so the lists passed
    // here must not use null as a meaningful entry.
    list[index] = Json::Value();
    ResortJson(list);
}

// Reads the menu file into the panel's items without speaking: panels that change their
// first item speak it themselves, once.
void LoadQuietly(CStaticUI& panel, const char* menuFile) {
    // Cleared before reading, so a failed read ends as an empty array and not as old rows. Count
    // and focus are set by hand because SetItems is not used here; an empty menu gets focus -1,
    // which the range checks of the panels reject.
    panel.m_jItems = Json::Value();
    ReadFileToJson(menuFile, panel.m_jItems, true);
    if (!panel.m_jItems.isArray()) panel.m_jItems = Json::Value(Json::arrayValue);
    panel.m_nCount = static_cast<int>(panel.m_jItems.size());
    panel.m_nFocus = panel.m_nCount > 0 ? 0 : -1;
}

// Reads a typed number as a decimal integer; text that is not one gives 0.
int TypedNumber(const std::string& text) {
    return std::atoi(text.c_str());
}

// A list panel built from an array of the record: rebuilt when the array's size differs
// from the panel's count (or the panel has none), then its first item is spoken.
void RebuildFrom(CStaticUI& panel, const Json::Value& list,
                 Json::Value (*item)(const Json::Value&)) {
    // A null list means the record holds no such data yet, so the rows are left alone.
    if (list.isNull()) return;
    // With 3 rows and 4 entries the list is rebuilt; with 4 and 4 it returns here, which is what
    // allows this to be called at every update without speaking each time.
    if (panel.m_nCount > 0 && static_cast<int>(JSize(list)) == panel.m_nCount) return;
    // Nothing shown and nothing to show: without this line an empty list would be set again at
    // every update.
    if (panel.m_nCount == 0 && JSize(list) == 0) return;
    Json::Value items(Json::arrayValue);
    for (const Json::Value& entry : list) items.append(item(entry));
    // Focus goes back to the first row, whichever row had it before the rebuild.
    panel.SetItems(std::move(items), 0);
}

}  // namespace

// Sex 0 takes the "girl" text; any other value, a missing one read as something else included,
// takes "man".
std::string SexedName(const std::string& name, int sex) {
    return Mess(sex == 0 ? "girl" : "man", name);
}

// [SECTION] CFriendsGame: friends and groups

void CFriendsGame::CLI_ADD_FRIEND(Json::Value& msg) {
    // A refused request adds nothing, and a friend already listed is not listed twice.
    if (JInt(msg, "result") != 0) return;
    const int id = JInt(msg, "playerId");
    Json::Value& list = Host().Player().FriendList;
    // Id 0 is treated as no player. The duplicate test needs no array yet, so it runs before the
    // list is created.
    if (id == 0 || IndexOfPlayer(list, id) >= 0) return;
    Json::Value entry(Json::objectValue);
    entry["playerId"] = id;
    entry["name"] = JString(msg, "name");
    entry["sex"] = JInt(msg, "sex");
    // The list may not be an array before the first friend is added, and append needs one.
    if (!list.isArray()) list = Json::Value(Json::arrayValue);
    list.append(entry);
    // Queued, so the news waits behind what is being spoken instead of cutting it off.
    SpeakKeyQueued("addFriend", JString(msg, "name"));
}

namespace {

// Announces the members that joined and adds them to GroupMembers. The first announcement
// is spoken with `mode`, the rest queue behind it so that each is heard.
void AnnounceMembers(const Json::Value& msg, int mode) {
    CPlayer& player = Host().Player();
    if (!player.GroupMembers.isArray()) player.GroupMembers = Json::Value(Json::arrayValue);
    for (const Json::Value& info : JMember(msg, "playerInfo")) {
        if (!info.isObject()) continue;
        // Spoken before the duplicate check below, so a member already listed is still announced.
        SpeakMess(vesk::Format("%s%s", JString(info, "name"), MessText("groupAdd")), mode);
        mode = 1;
        // A member already listed (the newcomer hearing itself again) is not listed twice.
        if (IndexOfPlayer(player.GroupMembers, JInt(info, "playerId")) < 0)
            player.GroupMembers.append(info);
    }
}

}  // namespace

// One message has two meanings, told apart by the record. Outside a group it answers this player's
// own request, with 0, -1 and -2 as refusals; inside a group it reports that others have joined.
void CFriendsGame::CLI_JION_GROUP(Json::Value& msg) {
    CPlayer& player = Host().Player();
    const int groupId = JInt(msg, "groupPlayerId");
    if (player.GroupId == 0) {
        switch (groupId) {
            case -1:
                return SpeakKey("groupJunTuanFail");
            case 0:
                return SpeakKey("groupJionFail");
            case -2:
                return SpeakKey("groupFull");
            default:
                break;
        }
        // The list starts empty, so members of an earlier group cannot linger; AnnounceMembers
        // then fills it from the message.
        player.GroupMembers = Json::Value(Json::arrayValue);
        player.GroupId = groupId;
        SpeakKey("groupJionOk", groupId);
        // The members queue behind the welcome.
        AnnounceMembers(msg, 1);
        return;
    }
    // News about a different group is dropped.
    if (groupId != player.GroupId) return;
    // Mode 0 here, as there is no welcome to wait behind.
    AnnounceMembers(msg, 0);
}

// A group carries the id of its founder (see CLI_CREATE_GROUP), so the leaving id tells what
// happened. In group 500, player 700 hears "groupEnd" for id 500, since the group is over, and
// "groupRemove" for id 700; for id 600 just that member is taken off the list.
void CFriendsGame::CLI_QUIT_GROUP(Json::Value& msg) {
    CPlayer& player = Host().Player();
    const int p = JInt(msg, "playerId");
    // Either the whole group ends or this player is out of it; in both cases the id and the
    // members must be reset together, because the panels read both.
    if (player.GroupId != 0 && (p == player.UserID || p == player.GroupId)) {
        SpeakKey(p == player.GroupId ? "groupEnd" : "groupRemove");
        player.GroupId = 0;
        player.GroupMembers = Json::Value(Json::arrayValue);
        return;
    }
    const int index = IndexOfPlayer(player.GroupMembers, p);
    if (index < 0) return;
    // The name has to be read before RemoveAt takes the entry away.
    SpeakMess(vesk::Format("%s%s", JString(JAt(player.GroupMembers, index), "name"),
                           MessText("groupRemove")),
              0);
    RemoveAt(player.GroupMembers, index);
}

// [SECTION] CFriendsGame: marriage

void CFriendsGame::CLI_HUNYIN_QIU(Json::Value& msg) {
    CGameHost& host = Host();
    // The sender's own id means this is the answer to a proposal made here; any other id is a
    // proposal from that player.
    if (JInt(msg, "playerId") == host.Player().UserID) {
        static const char* const kAnswers[] = {"hunYinQiuOk", "hunYinNoItem", "playerOffline",
                                               "hunYinNoZhuanZhi", "hunYinExist"};
        const int result = JInt(msg, "result");
        if (result >= 0 && result < 5) SpeakKey(kAnswers[result]);
        return;
    }
    const int ring = JInt(msg, "itemId");
    const int proposer = JInt(msg, "playerId");
    const std::string ringName = JString(host.Res().GetItems(ring), "itemname");
    const std::string number = FormatId(proposer);
    // Rings 14002 to 14004 use the first text and the rest the second: 14003 gives
    // "hunYinQiuInfo1", 14006 gives "hunYinQiuInfo2".
    const std::string text =
        Mess(ring >= 14002 && ring <= 14004 ? "hunYinQiuInfo1" : "hunYinQiuInfo2",
             JString(msg, "name"), number, ringName);
    PlaySound(kEventSound);
    SpeakMess(text, 0);
    // What CSysEventUI needs to reply later: the kind of event, and the player to whom the answer
    // goes.
    Json::Value value(Json::objectValue);
    value["sysEvent"] = kEventProposal;
    value["playerId"] = proposer;
    host.AddBroadcast(text, value);
}

// Speaks about an unsuccessful answer and changes no record; a marriage is written to SheJiao in
// CLI_HUNYIN_STATE.
void CFriendsGame::CLI_HUNYIN_YING(Json::Value& msg) {
    if (JInt(msg, "playerId") == Host().Player().UserID) return SpeakKey("hunYinYingFail1");
    SpeakKey("hunYinYingFail2", JString(msg, "name"));
}

void CFriendsGame::CLI_HUNYIN_STATE(Json::Value& msg) {
    CGameHost& host = Host();
    CPlayer& player = host.Player();
    if (JInt(msg, "state") == 1) {
        // JsonCpp allows removeMember on an object or null and rejects other types, hence the
        // test. Without "hunYin" the check in CQiuHunUI lets the player propose again.
        if (player.SheJiao.isObject()) player.SheJiao.removeMember("hunYin");
        SpeakKey("hunYinEnd");
        return;
    }
    const int r = JInt(msg, "itemId");
    // A "hunYin" object in the message means this player is one of the couple. Without it the
    // wedding is that of two others, named in name1 and name2.
    const Json::Value& hunYin = JMember(msg, "hunYin");
    // Each style of wedding has two rings, three apart: 14002 and 14005 are plain, 14003 and 14006
    // fine, 14004 and 14007 grand.
    const bool fine = r == 14003 || r == 14006;
    const bool grand = r == 14004 || r == 14007;
    const bool plain = r == 14002 || r == 14005;
    std::string text;
    if (hunYin.isObject()) {
        if (!player.SheJiao.isObject()) player.SheJiao = Json::Value(Json::objectValue);
        // Replaces the whole "hunYin" entry, so nothing of an earlier one is left behind.
        player.SheJiao["hunYin"] = hunYin;
        text = Mess(JInt(hunYin, "fuQi") != 0 ? "hunYinJieHun2" : "hunYinJieHun1",
                    JString(hunYin, "name"));
    } else if (fine) {
        text = Mess("hunYinJieHun4", JString(msg, "name1"), JString(msg, "name2"));
    } else if (grand) {
        text = Mess("hunYinJieHun5", JString(msg, "name1"), JString(msg, "name2"));
    } else if (plain) {
        text = Mess("hunYinJieHun3", JString(msg, "name1"), JString(msg, "name2"));
    }
    // The map's battle mode belongs to the map's panel; only the ring chooses here.
    PlaySound(plain ? "sound/lipao.ogg" : "sound/lipao2.ogg");
    // Music comes on top of the sound above for two of the styles; a plain ring has the sound
    // alone. The couple and the others who get the message hear the same.
    if (fine) PlayMusic("sound/hunli.ogg", false);
    if (grand) PlayMusic("sound/hunli2.ogg", false);
    if (text.empty()) return;  // an unknown ring: nothing to say or keep
    SpeakMess(text, 0);
    // A null value carries no sysEvent: this entry is to be heard, not answered.
    host.AddBroadcast(text, Json::Value());
}

void CFriendsGame::CLI_FUQI_SWITCH_QUERY(Json::Value& msg) {
    CGameHost& host = Host();
    const int result = JInt(msg, "result");
    // The limit is reported whoever asked, so it comes before the ids are compared.
    if (result == 2) return SpeakKey("zuLingLimit");
    // The question is put when the message names another player, or when the result is 0. What is
    // left is this player's own request with another result, answered below.
    if (JInt(msg, "playerId") != host.Player().UserID || result == 0) {
        PlaySound(kEventSound);
        const std::string text = MessText("fuQiSwitchPet");
        SpeakMess(text, 0);
        Json::Value value(Json::objectValue);
        value["sysEvent"] = kEventPetSwitch;
        // The flag is kept just as it came; CSysEventUI sends it back unchanged with the reply.
        value["flag"] = JMember(msg, "flag");
        host.AddBroadcast(text, value);
        return;
    }
    SpeakKey("fuQiNotLobby");
}

void CFriendsGame::CLI_FUQI_LINGTAI_QUERY(Json::Value& msg) {
    CGameHost& host = Host();
    // No result is read here: a message naming this player always means the request did not go
    // through.
    if (JInt(msg, "playerId") == host.Player().UserID) return SpeakKey("fuQiNotLobby");
    PlaySound(kEventSound);
    const std::string text = MessText("fuQiBuildLingTai");
    SpeakMess(text, 0);
    Json::Value value(Json::objectValue);
    value["sysEvent"] = kEventAltar;
    value["flag"] = JMember(msg, "flag");
    host.AddBroadcast(text, value);
}

void CFriendsGame::CLI_FUQI_SWITCH_RELAY(Json::Value& msg) {
    // The player who replied gets the result of that reply, looked up in the table by number; the
    // other partner gets "state", where 1 means accepted. It is the same 1 that CSysEventUI sends
    // for its second row.
    if (JInt(msg, "playerId") == Host().Player().UserID) {
        static const char* const kAnswers[] = {"switchItemOk", "fuQiNotLobby",  "infoFail",
                                               "zuLingLimit",  "fuQiPetMatch1", "fuQiPetMatch2"};
        const int result = JInt(msg, "result");
        if (result >= 0 && result < 6) SpeakKey(kAnswers[result]);
        return;
    }
    SpeakKey(JInt(msg, "state") == 1 ? "switchItemOk" : "fuQiJuJueSwitch");
}

void CFriendsGame::CLI_FUQI_LINGTAI_RELAY(Json::Value& msg) {
    if (JInt(msg, "playerId") == Host().Player().UserID) {
        static const char* const kAnswers[] = {"fuQiLingTaiOk", "fuQiNotLobby", "infoFail"};
        const int result = JInt(msg, "result");
        if (result >= 0 && result < 3) SpeakKey(kAnswers[result]);
        return;
    }
    // A refused altar is spoken with the same text as a refused pet switch.
    SpeakKey(JInt(msg, "state") == 1 ? "fuQiLingTaiOk" : "fuQiJuJueSwitch");
}

// [SECTION] CFriendListUI

namespace {

Json::Value FriendItem(const Json::Value& f) {
    Json::Value item(Json::objectValue);
    // The spoken text has the sex worked into it, so the bare name is kept beside it for
    // OnOneRightSlide to pass on.
    item["cmd"] = SexedName(JString(f, "name"), JInt(f, "sex"));
    item["playerId"] = JInt(f, "playerId");
    item["name"] = JString(f, "name");
    return item;
}

}  // namespace

CFriendListUI::CFriendListUI() : CStaticUI("", kType) {
    // The panel starts without rows; the first OnUpdate fills them from the record and speaks the
    // first.
    m_jItems = Json::Value(Json::arrayValue);
    // An empty list is heard as one too: opening it in silence would sound like a fault.
    if (JSize(Host().Player().FriendList) == 0) SpeakKey("wu");
    // Handled by this panel and not by a route of the family, since removals are answered while
    // the friend list exists.
    OnCmd(mc::CLI_REMOVE_FRIEND, [this](Json::Value& m) { CLI_REMOVE_FRIEND(m); });
}

CFriendListUI::~CFriendListUI() {
    // Applies only when the panel goes away with its message field still open, that is, before
    // OnEndFromInput has cleared the flag.
    if (!m_bInputOpen) return;
    if (CListTouch* stack = Stack()) stack->Reset(0, 0);
}

void CFriendListUI::OnUpdate(float /*dt*/) {
    // A rebuild moves the focus to the first row and speaks it, which would disturb the player in
    // the middle of typing.
    if (m_bInputOpen) return;
    RebuildFrom(*this, Host().Player().FriendList, &FriendItem);
}

void CFriendListUI::OnOneChick(int index) {
    PlayClick();
    // A tap outside the rows does not move the focus; the row that already has it is then used.
    if (index >= 0 && index < m_nCount) SetFocus(index);
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    const CPlayer& player = Host().Player();
    const int64_t now = NetE::EUnixTime();
    // JinYan is a point in Unix time until which messages are barred. The rest is spoken in whole
    // minutes, rounded down: 150 seconds left are given as 2.
    if (static_cast<int64_t>(player.JinYan) > now) {
        SpeakKey("jinYanTime", static_cast<int>((player.JinYan - now) / 60));
        return;
    }
    m_bInputOpen = true;
    // The receiver is fixed before typing starts, so the message reaches the friend who was chosen
    // whatever has the focus when the field closes.
    m_nTargetId = JInt(JAt(m_jItems, m_nFocus), "playerId");
    OpenField("inputMess");
}

void CFriendListUI::OnEndFromInput(std::string text) {
    // Cleared before the early return below; otherwise an empty text would leave the list frozen
    // for good.
    m_bInputOpen = false;
    // The length is counted in characters, not bytes. Empty or longer text is dropped without a
    // word.
    if (text.empty() || NetE::utf8_size(text) > kMaxChars) return;
    // Changes the text in place, so it must run before the text is put into the request.
    MessCheckReplace(text);
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_CHAT_PRIVATE;
    request["mess"] = text;
    request["playerId"] = m_nTargetId;
    Host().SendJson(request);
}

void CFriendListUI::OnOneRightSlide() {
    PlayClick();
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    const Json::Value& item = JAt(m_jItems, m_nFocus);
    Json::Value arg(Json::objectValue);
    arg["playerId"] = JInt(item, "playerId");
    arg["name"] = JString(item, "name");
    Host().OpenPanel("CMoreOpera3UI", arg);
}

void CFriendListUI::CLI_REMOVE_FRIEND(Json::Value& msg) {
    // The friend the answer names, not the one last tapped: the removal may have been
    // asked for from a menu while another entry had the focus.
    if (JInt(msg, "result") != 0) return;
    Json::Value& list = Host().Player().FriendList;
    const int index = IndexOfPlayer(list, JInt(msg, "playerId"));
    if (index < 0) return;
    // Spoken from the record before the entry goes. The rows follow in the next OnUpdate, when the
    // sizes differ.
    SpeakKey("removeFriend", JString(JAt(list, index), "name"));
    RemoveAt(list, index);
}

// [SECTION] CGroupUI

CGroupUI::CGroupUI() : CStaticUI("", kType) {
    LoadQuietly(*this, kMenuFile);
    // The first item's text is a pattern with a place for the group's number. It is saved before
    // ShowGroupId overwrites it, or a second number could not be filled in.
    m_strTemplate = ItemText(0);
    ShowGroupId(Host().Player().GroupId);
    // Loaded without speech above, so the first item is heard once, with the number already in
    // place.
    SpeakItem(0);
    OnCmd(mc::CLI_CREATE_GROUP, [this](Json::Value& m) { CLI_CREATE_GROUP(m); });
}

void CGroupUI::ShowGroupId(int id) {
    // Outside a group the members' item says so rather than naming group 0.
    if (Json::Value* item = NetE::JObjectAt(m_jItems, 0))
        (*item)["cmd"] = id != 0 ? vesk::Format(m_strTemplate, id) : MessText("noGroup");
    // Remembered even if the menu has no first item; OnUpdate compares against it and would
    // otherwise try again at every update.
    m_nShownId = id;
}

void CGroupUI::OnUpdate(float /*dt*/) {
    const int id = Host().Player().GroupId;
    // The answer to a join goes to CFriendsGame, which changes the record and not this panel, so
    // the new number is picked up here.
    if (m_nShownId == 0 && id != 0) ShowGroupId(id);
}

void CGroupUI::OnOneRightSlide() {
    PlayClick();
    CPlayer& player = Host().Player();
    switch (m_nFocus) {
        case 0:
            // The member list opens only when there is someone in it.
            if (JSize(player.GroupMembers) == 0) return SpeakKey("groupNoMember");
            return PushPanel(new CGroupListUI());
        case 1:
            if (player.GroupId != 0) return SpeakKey("groupIsExist");
            // The typed number arrives in OnEndFromInput, which accepts it only while the focus is
            // still on this row.
            return OpenField("inputNum");
        case 2:
            if (player.GroupId != 0) return SpeakKey("groupIsExist");
            return PushPanel(new CCreateGroupUI());
        case 3:
            if (!player.InGroup()) return SpeakKey("noGroup");
            // Only asks to leave. GroupId and the members stay until CLI_QUIT_GROUP comes back and
            // resets them.
            Host().SendCmd(mc::CLI_QUIT_GROUP);
            return;
        default:
            return;
    }
}

void CGroupUI::OnEndFromInput(std::string text) {
    if (text.empty() || m_nFocus != 1) return;
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_JION_GROUP;
    // The number of a group is the player id of its founder, so that is what the player types.
    request["groupPlayerId"] = TypedNumber(text);
    Host().SendJson(request);
}

void CGroupUI::CLI_CREATE_GROUP(Json::Value& msg) {
    if (JInt(msg, "result") != 0) return SpeakKey("groupCreateFail");
    SpeakKey("groupCreateOk");
    CPlayer& player = Host().Player();
    // The founder's own id becomes the group's id. CLI_QUIT_GROUP relies on this to tell the end
    // of a group from the departure of one member.
    player.GroupId = player.UserID;
    ShowGroupId(player.GroupId);
}

// [SECTION] CGroupListUI

namespace {

Json::Value MemberItem(const Json::Value& m) {
    Json::Value item(Json::objectValue);
    // The field may be missing, of another type or empty; all of these are spoken as "wu", so the
    // sentence has no gap in it.
    const Json::Value& sect = JMember(m, "shiMenName");
    const std::string sectName =
        sect.isString() && !sect.asString().empty() ? sect.asString() : MessText("wu");
    const std::string fqName = JString(m, "fqName");
    const std::string partnerName = fqName.empty() ? MessText("wu") : fqName;
    const std::string who = SexedName(JString(m, "name"), JInt(m, "sex"));
    const std::string number = FormatId(JInt(m, "playerId"));
    // The order of the arguments belongs to the text "rpgOnlinePlayerInfo"; changing one means
    // changing the other.
    item["cmd"] = Mess("rpgOnlinePlayerInfo", who, number, sectName, JInt(m, "lev"),
                       JString(m, "petName"), JInt(m, "junTuanNum"), partnerName);
    item["playerId"] = JInt(m, "playerId");
    return item;
}

}  // namespace

CGroupListUI::CGroupListUI() : CStaticUI("", kType) {
    m_jItems = Json::Value(Json::arrayValue);
}

void CGroupListUI::OnUpdate(float /*dt*/) {
    RebuildFrom(*this, Host().Player().GroupMembers, &MemberItem);
}

void CGroupListUI::OnOneChick(int index) {
    PlayClick();
    // Unlike the friend list, a tap outside the rows does nothing, even if some row has the focus.
    if (index < 0 || index >= m_nCount) return;
    SetFocus(index);
    Json::Value arg(Json::objectValue);
    arg["playerId"] = JInt(JAt(m_jItems, index), "playerId");
    Host().OpenPanel("CMoreOpera1UI", arg);
}

// Overridden to do no more than click: in this list the menu of a member opens by a tap.
void CGroupListUI::OnOneRightSlide() {
    PlayClick();
}

void CGroupListUI::OnRock(bool fingerDown) {
    if (!fingerDown || m_nFocus < 0 || m_nFocus >= m_nCount) return;
    const int id = JInt(JAt(m_jItems, m_nFocus), "playerId");
    // Players cannot remove themselves here; leaving is row 3 of CGroupUI. The row also stays
    // after the request, until the record itself changes.
    if (id == Host().Player().UserID) return;
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_GROUP_REMOVE_PLAYER;
    request["playerId"] = id;
    Host().SendJson(request);
}

void CGroupListUI::OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) {
    // The key stands in for a shake with the finger down and takes the same path, with the same
    // checks.
    if (msg == kKeyReleased && key == kDeleteKey) return OnRock(true);
    CStaticUI::OnWin32KeyEvent(msg, key, extra);
}

// [SECTION] CCreateGroupUI

CCreateGroupUI::CCreateGroupUI() : CStaticUI(kMenuFile, kType) {
    Json::Value* legion = NetE::JObjectAt(m_jItems, 0);
    Json::Value* members = NetE::JObjectAt(m_jItems, 1);
    // Starting values that already pass the range test below, so a group can be created without
    // typing. They are set only if both rows exist.
    if (legion != nullptr && members != nullptr) {
        (*legion)["value"] = "1";
        (*members)["value"] = "5";
    }
}

void CCreateGroupUI::OnOneRightSlide() {
    PlayClick();
    // Rows 0 and 1 are the two numbers, row 2 submits them.
    if (m_nFocus == 0 || m_nFocus == 1) return OpenField("inputNum");
    if (m_nFocus != 2) return;
    const std::string a = JString(JAt(m_jItems, 0), "value");
    const std::string b = JString(JAt(m_jItems, 1), "value");
    if (a.empty() || b.empty()) return;
    const int limit = TypedNumber(a), num = TypedNumber(b);
    // The first number must be 1 to 5, the second 2 to 5. Text that is no number has become 0 and
    // falls under the lower limits.
    if (limit < 1 || limit > 5 || num < 2 || num > 5) return SpeakKey("inputMessFail");
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_CREATE_GROUP;
    request["junTuanLimit"] = limit;
    request["num"] = num;
    Host().SendJson(request);
    // Closed without waiting for the answer: CLI_CREATE_GROUP is handled by CGroupUI, which speaks
    // the result and takes over the new id.
    PopSelf();
}

// [SECTION] CQiuHunUI

CQiuHunUI::CQiuHunUI(int playerId) : CStaticUI(kMenuFile, kType), m_nPlayerId(playerId) {}

// Openers may pass an object with "playerId" or the bare number; anything else gives player 0.
CQiuHunUI::CQiuHunUI(const Json::Value& arg)
    : CQiuHunUI(arg.isObject() ? JInt(arg, "playerId") : (arg.isInt() ? arg.asInt() : 0)) {}

void CQiuHunUI::OnOneRightSlide() {
    PlayClick();
    // The focus is used as an index into kRings below, so rows from 6 on are turned away.
    if (m_nFocus < 0 || m_nFocus >= m_nCount || m_nFocus >= 6) return;
    CPlayer& player = Host().Player();
    // The conditions are checked in a fixed order and the first that fails is spoken: the pet in
    // slot 0, the gold, an existing marriage, then the ring itself.
    if (player.GetPetId(0) <= kMinPetId) return SpeakKey("hunYinNoZhuanZhi");
    // At least 9 available gold is needed; exactly 8 is refused.
    if (AvailableGold() <= 8) return SpeakKey("goldNotEnough");
    if (!JString(JMember(JMember(player.SheJiao, "hunYin"), "id")).empty())
        return SpeakKey("hunYinExist");
    const int ring = kRings[m_nFocus];
    if (!player.CheckItems(ring, 1)) return SpeakKey("hunYinNoItem");
    // Asked last, so a proposal that cannot go out is refused before any confirmation is wanted.
    if (!ConfirmPress(1)) return;
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_HUNYIN_QIU;
    request["playerId"] = m_nPlayerId;
    request["itemId"] = ring;
    Host().SendJson(request);
}

// [SECTION] CFuQiUI

CFuQiUI::CFuQiUI() : CStaticUI("", kType) {
    LoadQuietly(*this, kMenuFile);
    const Json::Value& sheJiao = Host().Player().SheJiao;
    const int level = JInt(sheJiao, "fuQiXiuLian");
    // The level is the index into the table of level names, and the first row speaks both the name
    // and the number.
    const std::string name = JString(JAt(JMember(CMessInfo::get(), "fuQiXiuLian"), level));
    if (Json::Value* item = NetE::JObjectAt(m_jItems, 0))
        (*item)["cmd"] = Mess("fuQiLevel", name, level);
    SpeakItem(0);
}

void CFuQiUI::OnOneRightSlide() {
    PlayClick();
    // Each needs more than it has below; the item is heard again before it goes.
    PaidRequest p;
    // By default the row's own text is the confirmation; row 2 replaces it with a text of its own.
    p.confirm = ItemText(m_nFocus);
    p.request = Json::Value(Json::objectValue);
    switch (m_nFocus) {
        case 1:
            p.balance = AvailableGold();
            p.price = 1;
            p.refusal = Mess("goldNotEnough");
            p.request["cmd"] = mc::CLI_FUQI_SWITCH_QUERY;
            break;
        case 2:
            p.balance = AvailableGold();
            p.price = 2000000;
            p.refusal = Mess("goldNotEnough");
            p.confirm = Mess("hunYinEnterEnd");
            // The costly row sets its own number of presses, 5, where the other rows leave the
            // default in place.
            p.presses = 5;
            p.request["cmd"] = mc::CLI_FUQI_XIULIAN;
            break;
        case 3:
            // The balance here is the couple's fuQiXiuLian level, not gold. The same price check
            // thus serves as a test of level against 3.
            p.balance = JInt(Host().Player().SheJiao, "fuQiXiuLian");
            p.price = 3;
            p.refusal = Mess("fuQiXiuLianNotEnough");
            p.request["cmd"] = mc::CLI_FUQI_LINGTAI_QUERY;
            break;
        default:
            // Leaves before CheckAndSend, because for these rows the request has no command.
            return SpeakItem(m_nFocus);  // the couple's row only informs
    }
    if (CheckAndSend(std::move(p))) PopSelf();
}

// [SECTION] CSysEventUI

CSysEventUI::CSysEventUI(const Json::Value& value) : CStaticUI("", kType), m_jValue(value) {
    Json::Value items(Json::arrayValue);
    // The order is part of the protocol: the row number is sent as "state", so refusing must be
    // row 0 and accepting row 1.
    for (const char* key : {"juJue", "jieShou"}) {
        Json::Value item(Json::objectValue);
        item["cmd"] = MessText(key);
        items.append(item);
    }
    m_jItems = items;
    m_nCount = 2;
    // The focus starts on refusing, so accepting takes a deliberate move.
    m_nFocus = 0;
    SpeakItem(0);
}

void CSysEventUI::OnOneRightSlide() {
    PlayClick();
    if (m_nFocus < 0 || m_nFocus > 1) return;
    Json::Value request(Json::objectValue);
    // Each event goes back as its own message. A proposal is answered by the proposer's id, the
    // two couple's requests by the flag that came with them.
    switch (JInt(m_jValue, "sysEvent")) {
        case CFriendsGame::kEventProposal:
            request["cmd"] = mc::CLI_HUNYIN_YING;
            request["playerId"] = JInt(m_jValue, "playerId");
            break;
        case CFriendsGame::kEventPetSwitch:
            request["cmd"] = mc::CLI_FUQI_SWITCH_RELAY;
            request["flag"] = JMember(m_jValue, "flag");
            break;
        case CFriendsGame::kEventAltar:
            request["cmd"] = mc::CLI_FUQI_LINGTAI_RELAY;
            request["flag"] = JMember(m_jValue, "flag");
            break;
        default:
            // An event of another kind, or none, sends nothing and leaves the panel open.
            return;
    }
    request["state"] = m_nFocus;
    Host().SendJson(request);
    PopSelf();
}

// [SECTION] The family's registry rows and routes

void vesk::RegisterFriendsFamily() {
    // RowWithArg is for the panels built from a JSON argument, Row for those built without one.
    // The empty file names match the panels that hand no menu file to their base.
    AddPanels({
        Row<CFriendListUI>("CFriendListUI", CFriendListUI::kType, ""),
        Row<CGroupUI>("CGroupUI", CGroupUI::kType, CGroupUI::kMenuFile),
        Row<CGroupListUI>("CGroupListUI", CGroupListUI::kType, ""),
        Row<CCreateGroupUI>("CCreateGroupUI", CCreateGroupUI::kType, CCreateGroupUI::kMenuFile),
        RowWithArg<CQiuHunUI>("CQiuHunUI", CQiuHunUI::kType, CQiuHunUI::kMenuFile),
        Row<CFuQiUI>("CFuQiUI", CFuQiUI::kType, CFuQiUI::kMenuFile),
        RowWithArg<CSysEventUI>("CSysEventUI", CSysEventUI::kType, ""),
    });
    // These handlers are given directly as plain functions, with no wrapper like the one the
    // exchange needs. CLI_REMOVE_FRIEND and CLI_CREATE_GROUP are not here because their panels
    // register them on construction.
    AddGameRoutes({
        {mc::CLI_ADD_FRIEND, &CFriendsGame::CLI_ADD_FRIEND},
        {mc::CLI_JION_GROUP, &CFriendsGame::CLI_JION_GROUP},
        {mc::CLI_QUIT_GROUP, &CFriendsGame::CLI_QUIT_GROUP},
        {mc::CLI_HUNYIN_QIU, &CFriendsGame::CLI_HUNYIN_QIU},
        {mc::CLI_HUNYIN_YING, &CFriendsGame::CLI_HUNYIN_YING},
        {mc::CLI_HUNYIN_STATE, &CFriendsGame::CLI_HUNYIN_STATE},
        {mc::CLI_FUQI_SWITCH_QUERY, &CFriendsGame::CLI_FUQI_SWITCH_QUERY},
        {mc::CLI_FUQI_SWITCH_RELAY, &CFriendsGame::CLI_FUQI_SWITCH_RELAY},
        {mc::CLI_FUQI_LINGTAI_QUERY, &CFriendsGame::CLI_FUQI_LINGTAI_QUERY},
        {mc::CLI_FUQI_LINGTAI_RELAY, &CFriendsGame::CLI_FUQI_LINGTAI_RELAY},
    });
}
