/*
 * Lets the player talk to NPCs, take, hand in and drop tasks, search the current map, challenge or
 * join others, and travel. The panels turn the player record or a server answer into a list of
 * JSON items, and gestures or keys act on the item at m_nFocus. Spoken text goes into an item's
 * "cmd", while ids and prices sit beside it under other names, so the code that builds an item and
 * the code that acts on it must agree on the fields. Requests leave through Host() as JSON
 * commands, and answers come back to handlers the constructors register with OnCmd. Checks made
 * before a request speak a reason and send nothing when they refuse.
 */
#include "ui/panels/npc.h"

#include <climits>
#include <string>
#include <vector>

#include "data/datafile.h"
#include "data/format.h"
#include "data/mapinfo.h"
#include "data/player.h"
#include "data/res.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"

namespace {

namespace mc = vesk::cmd;
using NetE::JAt;
using NetE::JHas;
using NetE::JInt;
using NetE::JInt64;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

// The message number OnWin32KeyEvent carries when a key is let go. Acting on the release makes one
// press count once, however long the key is held down.
constexpr unsigned kKeyReleased = 257;
constexpr const char kPlayerMenu[] = "CMoreOpera1UI";
constexpr const char kHelpMenu[] = "CRpghelpUI";

// A message's text without the spaces and commas it was written to be glued with, so
// that the pieces of a line can be joined with one ", " each.
std::string Piece(std::string text) {
    // Only the two ends are trimmed; separators inside the text stay. For example " , 5 wolves, 2
    // bears, " becomes "5 wolves, 2 bears".
    const char* const kTrim = " ,";
    const size_t first = text.find_first_not_of(kTrim);
    // Text made of nothing but spaces and commas comes back empty, and Join then leaves it out.
    // Without this test substr would be called with npos and throw.
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(kTrim);
    return text.substr(first, last - first + 1);
}

// Empty pieces are skipped, so callers may push optional text without testing it: "a", "" and "b"
// give "a, b", with no doubled comma.
std::string Join(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& p : pieces) {
        if (p.empty()) continue;
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out;
}

std::string MonsterName(int id) {
    return JString(Host().Res().GetMonster(id), "name");
}
std::string ItemName(int id) {
    return JString(Host().Res().GetItems(id), "itemname");
}

// The name of a player as the lists speak it: "girl" or "man" formatted with it.
std::string PlayerTitle(const Json::Value& who) {
    // Sex 0 picks the "girl" text and any other value the "man" text.
    return Mess(JInt(who, "sex") == 0 ? "girl" : "man", JString(who, "name"));
}

// The first task entry of the player's record for task `taskId`, or null.
const Json::Value& TaskEntry(int taskId) {
    // Refers to the player record without copying it. The reference handed back points into Tasks,
    // so it must not be kept across a change of that list.
    const Json::Value& tasks = Host().Player().Tasks;
    for (Json::ArrayIndex k = 0; k < JSize(tasks); ++k) {
        const Json::Value& t = JAt(tasks, k);
        // The field must be present as well as equal, so an entry without a task id cannot match,
        // whatever JInt gives for a missing field.
        if (JHas(t, "taskId") && JInt(t, "taskId") == taskId) return t;
    }
    return Json::Value::nullSingleton();
}

// Counts the presses of a travel item: the first asks, every later one travels.
void TravelPress(CStaticUI* panel, int gold, const std::string& map, int big, int small) {
    // Tested before the press is counted, so a slide on an empty list neither asks nor uses up the
    // first press.
    if (panel->m_nFocus < 0 || panel->m_nFocus >= panel->m_nCount) return;
    ++panel->m_nPress;
    if (panel->m_nPress <= 1) {
        CStaticUI::SpeakKey("transMapEnter", gold, map);
        return;
    }
    Json::Value msg(Json::objectValue);
    // The price is only spoken in the question. The request carries the two map ids and no amount.
    msg["cmd"] = mc::CLI_SHIMEN_TRANSMIT;
    msg["bigMapId"] = big;
    msg["smallMapId"] = small;
    Host().SendJson(msg);
}

}  // namespace

// [SECTION] COpenNpcUI

COpenNpcUI::COpenNpcUI(const Json::Value& npc) : CStaticUI("", kType) {
    // Both ids are read before the menu is built, because they decide which entries stay and later
    // what a slide on an entry means. An id of 0 stands for no task on that side.
    m_nSTaskId = JInt(npc, "sTaskId");
    m_nRTaskId = JInt(npc, "rTaskId");
    Json::Value items;
    ReadFileToJson("opennpccmd.json", items, true);
    // A menu file that does not hold an array is replaced by an empty one, so the index tests
    // below stay valid and the panel ends up with no items.
    if (!items.isArray()) items = Json::Value(Json::arrayValue);
    // Entry 0 of the menu is overwritten with the NPC's own greeting, its name and its note.
    if (Json::Value* title = NetE::JObjectAt(items, 0)) {
        (*title)["cmd"] = vesk::Format("%s: %s", JString(npc, "name"), JString(npc, "note"));
    }
    // The entry for handing in sits at 2 and the one for accepting at 1 in the menu file. Both are
    // blanked by these fixed positions, so this has to happen before ResortJson. OnOneRightSlide
    // counts on the gaps being closed afterwards.
    if (m_nRTaskId == 0 && items.isValidIndex(2)) items[2] = Json::nullValue;
    if (m_nSTaskId == 0 && items.isValidIndex(1)) items[1] = Json::nullValue;
    ResortJson(items);
    m_jItems = items;
    m_nCount = static_cast<int>(m_jItems.size());
    // An empty list takes focus -1, which the range test in OnOneRightSlide turns away.
    m_nFocus = m_nCount > 0 ? 0 : -1;
    SpeakItem(0);
}

void COpenNpcUI::OnOneRightSlide() {
    PlayClick();
    if (m_nFocus <= 0 || m_nFocus >= m_nCount) return;  // the greeting does nothing
    // Entry 1 means accepting only if the NPC gives a task. With both tasks, 1 accepts and 2 hands
    // in; with only a task to take back, that entry has moved up to 1 and so falls through to
    // HandInTask.
    if (m_nSTaskId != 0 && m_nFocus == 1) {
        AcceptTask();
    } else {
        HandInTask();
    }
}

// Runs the refusals in order and speaks only the first that applies: level, task already held,
// list full. The player record is not changed here; the request alone is sent.
void COpenNpcUI::AcceptTask() {
    CGameHost& host = Host();
    CPlayer& player = host.Player();
    if (player.Lev <= 0) return SpeakKey("levNoEnough");
    if (player.CheckTaskIsExist(m_nSTaskId)) return SpeakKey("rpgTaskExist");
    // Holding 9 tasks still allows one more, holding 10 refuses.
    if (static_cast<int>(JSize(player.Tasks)) >= kTasksMax) return SpeakKey("fullLimit");
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_REQUEST_TASK;
    msg["taskId"] = m_nSTaskId;
    host.SendJson(msg);
}

void COpenNpcUI::HandInTask() {
    CGameHost& host = Host();
    CPlayer& player = host.Player();
    if (player.Lev <= 0) return SpeakKey("levNoEnough");
    if (!player.CheckTaskIsExist(m_nRTaskId)) return SpeakKey("rpgTaskNoExist");
    // An empty string means complete. Otherwise the text itself is what gets spoken, and the
    // request is not sent.
    const std::string missing = CheckTaskComplete(m_nRTaskId);
    if (!missing.empty()) return SpeakMess(missing, 0);
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_COMPLETE_TASK;
    msg["taskId"] = m_nRTaskId;
    host.SendJson(msg);
}

// Tests gold first, then kills, then items, and returns at the first kind that is lacking, so the
// player hears about one kind at a time. The gold needed comes from the task table, whereas kills
// and items come from the player's own entry for the task.
std::string COpenNpcUI::CheckTaskComplete(int taskId) {
    CGameHost& host = Host();
    const CPlayer& player = host.Player();
    const int needGold = JInt(host.Res().GetTasks(taskId), "needGold");
    if (player.AvailableGold() < needGold) return MessText("goldNotEnough");
    const Json::Value& entry = TaskEntry(taskId);
    if (JHas(entry, "needKills")) {
        // Each row is a pair of monster id and kills still to make. Rows at 0 or below are done;
        // the first open one is reported alone, so a row [7, 3] gives the name of monster 7
        // followed by ", 3".
        for (const Json::Value& kill : JMember(entry, "needKills")) {
            const int left = JInt(JAt(kill, 1));
            if (left <= 0) continue;
            // The count stands apart from the monster's name.
            return vesk::Format("%s%s%s, %d", MessText("rpgNeed"), MessText("rpgKill"),
                                MonsterName(JInt(JAt(kill, 0))), left);
        }
    }
    if (!JHas(entry, "needItems")) return "";
    std::vector<std::string> lacks;
    for (const Json::Value& need : JMember(entry, "needItems")) {
        const int id = JInt(need, "itemid");
        const int count = JInt(need, "count");
        bool seen = false;
        // Each stack is weighed on its own: a stack big enough satisfies the need, each
        // smaller one before it is reported short.
        for (const Json::Value& item : player.Items) {
            if (JInt(item, "itemid") != id || !JHas(item, "itemid")) continue;
            seen = true;
            const int held = JInt(item, "count");
            if (held >= count) break;
            lacks.push_back(vesk::Format("%s %d", ItemName(id), count - held));
        }
        // Reached with seen still false only when the player has no stack of the item, so the
        // whole needed count is missing: a need of 5 is reported as 5.
        if (!seen) lacks.push_back(vesk::Format("%s %d", ItemName(id), count));
    }
    if (lacks.empty()) return "";
    return Piece(MessText("queShao")) + ": " + Join(lacks);
}

// [SECTION] CTasksUI

CTasksUI::CTasksUI() : CStaticUI("", kType) {
    Json::Value items(Json::arrayValue);
    for (const Json::Value& entry : Host().Player().Tasks) {
        // An entry without a task id is left out, since Remove could not tell the server which
        // task to drop.
        if (!JHas(entry, "taskId")) continue;
        Json::Value item(Json::objectValue);
        item["cmd"] = TaskLine(entry);
        item["taskId"] = JInt(entry, "taskId");
        items.append(item);
    }
    ShowItems(std::move(items));
}

// Collects the requirements as separate pieces and joins them at the end, so a task without kills
// or gold leaves no stray separators. Fixed texts pass through Piece where they carry spaces or
// commas of their own.
std::string CTasksUI::TaskLine(const Json::Value& entry) {
    CRes& res = Host().Res();
    const int taskId = JInt(entry, "taskId");
    // Copied at once: the table hands out a shared null for an unknown task.
    const Json::Value row = res.GetTasks(taskId);
    std::vector<std::string> pieces;
    if (JHas(entry, "needKills")) {
        std::string kills = Piece(MessText("rpgKill"));
        std::vector<std::string> each;
        for (const Json::Value& kill : JMember(entry, "needKills")) {
            each.push_back(vesk::Format("%s %d%s", MonsterName(JInt(JAt(kill, 0))),
                                        JInt(JAt(kill, 1)), MessText("rpgZhi")));
        }
        // The word for killing is said once in front of the whole group of monsters, and not at
        // all if the list is empty.
        if (!each.empty()) pieces.push_back(kills + " " + Join(each));
    }
    if (JInt(row, "needGold") > 0) {
        pieces.push_back(
            vesk::Format("%d %s", JInt(entry, "needGold"), Piece(MessText("rpgGold"))));
    }
    // The table keeps items as pairs of id and count. CheckTaskComplete reads the player's entry
    // instead, where they are objects with "itemid" and "count"; the two shapes are not
    // interchangeable.
    for (const Json::Value& need : JMember(row, "needItems")) {
        pieces.push_back(Piece(vesk::Format("%s %d%s", ItemName(JInt(JAt(need, 0))),
                                            JInt(JAt(need, 1)), MessText("rpgGe"))));
    }
    if (JHas(row, "needZSZBKills"))
        pieces.push_back(Piece(Mess("zszbKills", JInt(entry, "needZSZBKills"))));
    if (JHas(row, "needXiaKeKills"))
        pieces.push_back(Piece(Mess("xiaKeKills", JInt(entry, "needXiaKeKills"))));
    // A task without a note adds an empty piece here, which Join drops.
    pieces.push_back(Piece(JString(row, "note")));
    // Values other than 1, 2 and 3 add no piece to the line.
    switch (JInt(row, "zhuanZhiLimit")) {
        case 1:
            pieces.push_back(MessText("zhuanZhi1"));
            break;
        case 2:
            pieces.push_back(MessText("zhuanZhi2"));
            break;
        case 3:
            pieces.push_back(MessText("zhuanZhi3"));
            break;
        default:
            break;
    }
    return vesk::Format("%s: %s %s", JString(row, "name"), Piece(MessText("rpgNeed")),
                        Join(pieces));
}

void CTasksUI::OnRock(bool fingerDown) {
    if (fingerDown) Remove();
}

void CTasksUI::OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) {
    // Only the release of the remove key is taken over; other key events go on to the base class.
    if (msg == kKeyReleased && key == kRemoveKey) return Remove();
    CStaticUI::OnWin32KeyEvent(msg, key, extra);
}

// Shared by the shake and the key. The focus is checked before ConfirmPress, so nothing is asked
// when no task is focused, and the request goes out only once ConfirmPress returns true.
void CTasksUI::Remove() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    if (!ConfirmPress(1, "rpgTaskEnterRemove")) return;
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_REMOVE_TASK;
    // The id must be read and sent before the panel is popped, as m_jItems goes away with it.
    msg["taskId"] = JInt(m_jItems[m_nFocus], "taskId");
    Host().SendJson(msg);
    if (CListTouch* stack = Stack()) stack->PopUI();  // this panel is gone now
}

// [SECTION] CRpgSearchtUI

CRpgSearchtUI::CRpgSearchtUI() : CStaticUI("", kType) {
    OnCmd(mc::CLI_RPG_SEARCH, [this](Json::Value& m) { CLI_RPG_SEARCH(m); });
    OnCmd(mc::CLI_RPG_PK, [this](Json::Value& m) { CLI_RPG_PK(m); });
}

void CRpgSearchtUI::CLI_RPG_SEARCH(const Json::Value& msg) {
    const Json::Value& players = JMember(msg, "playerInfo");
    // A missing list counts as a failed search, while an empty one does not. The loop below runs
    // zero times in both cases, so this test and the last argument of SetItems are what tell them
    // apart.
    if (players.isNull()) SpeakKey("rpgSearchFail");
    // A player without a partner has the "none" text, never an empty name.
    std::string partner = JString(msg, "fqName");
    if (partner.empty()) partner = MessText("wu");
    Json::Value items(Json::arrayValue);
    for (const Json::Value& p : players) {
        const Json::Value& sect = JMember(p, "shiMenName");
        const std::string name = PlayerTitle(p);
        // The type is tested first because asString throws on an array or object. A missing or
        // empty sect name is spoken as the "none" text.
        const std::string holder =
            sect.isString() && !sect.asString().empty() ? sect.asString() : MessText("wu");
        Json::Value item(Json::objectValue);
        item["cmd"] = Mess("rpgOnlinePlayerInfo", name, FormatId(JInt(p, "playerId")), holder,
                           JInt(p, "lev"), JString(p, "petName"), JInt(p, "junTuanNum"), partner);
        // These fields are not spoken. Challenge reads the player id and the legion size, and the
        // whole item is handed to the player menu.
        item["playerId"] = JInt(p, "playerId");
        item["name"] = JString(p, "name");
        item["sex"] = JInt(p, "sex");
        item["junTuanNum"] = JInt(p, "junTuanNum");
        items.append(item);
    }
    SetItems(items, players.isNull() ? 1 : 0);
}

void CRpgSearchtUI::OnOneRightSlide() {
    PlayClick();
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    // The player menu does not open at all once the friend list is full: 29 friends pass, 30 are
    // refused.
    if (static_cast<int>(JSize(Host().Player().FriendList)) >= kFriendsMax)
        return SpeakKey("fullLimit");
    OpenNamed(kPlayerMenu, m_jItems[m_nFocus]);
}

void CRpgSearchtUI::OnRock(bool fingerDown) {
    if (fingerDown) Challenge();
}

void CRpgSearchtUI::OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) {
    if (msg == kKeyReleased && key == kChallengeKey) return Challenge();
    CStaticUI::OnWin32KeyEvent(msg, key, extra);
}

void CRpgSearchtUI::Challenge() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    CGameHost& host = Host();
    CPlayer& player = host.Player();
    if (!player.CheckJunTuan()) return SpeakKey("junTuanFail");
    const Json::Value& item = m_jItems[m_nFocus];
    const int ownLegion = static_cast<int>(JSize(player.GetJunTuan()));
    // A player outside a group cannot challenge someone with a smaller legion: with 5 of one's
    // own, a target with 4 is refused and one with 5 is allowed. Inside a group the sizes are not
    // compared here.
    if (player.GroupId == 0 && JInt(item, "junTuanNum") < ownLegion) return SpeakKey("rpgNoPk");
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_PK;
    msg["playerId"] = JInt(item, "playerId");
    host.SendJson(msg);
}

void CRpgSearchtUI::CLI_RPG_PK(const Json::Value& msg) {
    // Results 6 and 8 also speak a number from the answer, "space" and "time". Any result outside
    // 1 to 8 is silent.
    switch (JInt(msg, "result")) {
        case 1:
            return SpeakKey("rpgPkFail");
        case 2:
            return SpeakKey("rpgLimitPK");
        case 3:
            return SpeakKey("groupNotPk");
        case 4:
            return SpeakKey("rpgPkFail2");
        case 5:
            return SpeakKey("rpgPkFail3");
        case 6:
            return SpeakKey("rpgPkFail4", JInt(msg, "space"));
        case 7:
            return SpeakKey("rpgVIPLimitPK");
        case 8:
            return SpeakKey("rpgBaoHuPK", JInt(msg, "time"));
        default:
            return;
    }
}

// [SECTION] CRpgSearchtNpcUI

CRpgSearchtNpcUI::CRpgSearchtNpcUI() : CStaticUI("", kType) {
    OnCmd(mc::CLI_RPG_SEARCH_NPC, [this](Json::Value& m) { CLI_RPG_SEARCH_NPC(m); });
}

void CRpgSearchtNpcUI::CLI_RPG_SEARCH_NPC(const Json::Value& msg) {
    const bool none = JMember(msg, "npc").isNull() && JMember(msg, "transmit").isNull();
    if (none) SpeakKey("rpgSearchFail");
    Json::Value items(Json::arrayValue);
    // Adds one item for a name and a position. Position 0 is spoken as 1; INT_MAX is kept as it
    // is, because adding 1 would overflow a signed int.
    auto add = [&items](const std::string& name, int pos) {
        Json::Value item(Json::objectValue);
        // Said counted from 1, as the map says the positions.
        const int place = pos < INT_MAX ? pos + 1 : pos;
        item["cmd"] = Mess("rpgNpcInfo", name, place);
        items.append(item);
    };
    for (const Json::Value& e : JMember(msg, "npc")) add(JString(e, "name"), JInt(e, "pos"));
    for (const Json::Value& e : JMember(msg, "transmit")) {
        // A gate has no name of its own in the answer, so its text is made from the big and small
        // map it leads to.
        const std::string map = CMapInfo::Name(JInt(e, "bigMap"), JInt(e, "smallMap"));
        add(Mess("rpgFindTransmit", map), JInt(e, "pos"));
    }
    for (const Json::Value& e : JMember(msg, "zhenFa")) add(JString(e, "name"), JInt(e, "pos"));
    for (const Json::Value& e : JMember(msg, "kaoJi")) add(JString(e, "name"), JInt(e, "pos"));
    SetItems(items, none ? 1 : 0);
}

// [SECTION] CRpgSearchtGroupUI

CRpgSearchtGroupUI::CRpgSearchtGroupUI() : CStaticUI("", kType) {
    OnCmd(mc::CLI_RPG_SEARCH_GROUP, [this](Json::Value& m) { CLI_RPG_SEARCH_GROUP(m); });
}

void CRpgSearchtGroupUI::CLI_RPG_SEARCH_GROUP(const Json::Value& msg) {
    // As with the player search, a missing list speaks the failure and an empty one does not.
    const Json::Value& groups = JMember(msg, "groupInfo");
    if (groups.isNull()) SpeakKey("rpgSearchFail");
    Json::Value items(Json::arrayValue);
    for (const Json::Value& g : groups) {
        const std::string name = PlayerTitle(g);
        Json::Value item(Json::objectValue);
        item["cmd"] = Mess("onlineGroupInfo", name, FormatId(JInt(g, "playerId")), JInt(g, "num"),
                           JInt(g, "maxNum"));
        item["playerId"] = JInt(g, "playerId");
        items.append(item);
    }
    SetItems(items, groups.isNull() ? 1 : 0);
}

void CRpgSearchtGroupUI::OnOneRightSlide() {
    PlayClick();
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    CGameHost& host = Host();
    // Someone already in a group is refused here, before any request is sent.
    if (host.Player().GroupId != 0) return SpeakKey("groupIsExist");
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_JION_GROUP;
    // The group is asked for by the player id the search answer gave with it, not by an id of the
    // group itself.
    msg["groupPlayerId"] = JInt(m_jItems[m_nFocus], "playerId");
    host.SendJson(msg);
}

// [SECTION] Travel

void TransmitAnswer(const Json::Value& msg) {
    static const char* const kFails[] = {"shiMenTransmitFail1", "shiMenTransmitFail2",
                                         "shiMenTransmitFail3", "shiMenTransmitFail4",
                                         "shiMenTransmitFail5"};
    const int result = JInt(msg, "result");
    if (result == 0) {
        CGameHost& host = Host();
        // Result 0 only allows the journey; the map is still to be joined. The state and room type
        // are set before the join command is sent, so its answer finds the host already waiting
        // for it.
        host.SetMapState(CGameHost::kMapJoinAwaited);
        host.SetRoomType(CGameHost::kRoomMap);
        host.SendCmd(mc::CLI_RPG_JION_MAP);
    } else if (result >= 1 && result <= 5) {
        // Results count from 1 and the table from 0, so result 3 speaks the third text. The range
        // test above keeps the index between 0 and 4; other results say nothing.
        CStaticUI::SpeakKey(kFails[result - 1]);
    }
}

CTransmitMapListUI::CTransmitMapListUI(int bigMap) : CStaticUI("", kType), m_nBigMap(bigMap) {
    // Both handlers are registered before the list is requested, so the answer cannot arrive with
    // nobody to take it.
    OnCmd(mc::CLI_TRANSMIT_LIST, [this](Json::Value& m) { CLI_TRANSMIT_LIST(m); });
    OnCmd(mc::CLI_SHIMEN_TRANSMIT, [](Json::Value& m) { TransmitAnswer(m); });
    Host().SendCmd(mc::CLI_TRANSMIT_LIST);
}

void CTransmitMapListUI::CLI_TRANSMIT_LIST(const Json::Value& msg) {
    Json::Value items(Json::arrayValue);
    const int ownSect = JInt(Host().Player().SheJiao, "shiMenId");
    for (const Json::Value& e : JMember(msg, "list")) {
        // Taken as unsigned so that the shift in SmallMapOf brings in zero bits. The id
        // 21474836482 is 5 * 2^32 + 2, which makes big map 2 and small map 5: the panel for big
        // map 2 lists it, the one for 3 skips it.
        const uint64_t mapId = static_cast<uint64_t>(JInt64(e, "mapid"));
        if (BigMapOf(mapId) != m_nBigMap) continue;
        const int big = BigMapOf(mapId), small = SmallMapOf(mapId);
        const std::string name = CMapInfo::Name(big, small);
        std::string holder = JString(e, "shiMenName");
        if (holder.empty()) holder = MessText("wu");
        Json::Value item(Json::objectValue);
        item["cmd"] = Mess("transMapInfo", name, holder, JInt(e, "inSell"), JInt(e, "outSell"));
        // The price depends on who holds the map: "inSell" if it is the player's own sect,
        // "outSell" otherwise. Both are spoken in the line, but only this one is named in the
        // question before travelling.
        item["gold"] = JInt(e, "shiMenId") == ownSect ? JInt(e, "inSell") : JInt(e, "outSell");
        item["mapName"] = name;
        item["bigMapId"] = big;
        item["smallMapId"] = small;
        items.append(item);
    }
    ShowItems(std::move(items));
}

void CTransmitMapListUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    const Json::Value& item = m_jItems[m_nFocus];
    TravelPress(this, JInt(item, "gold"), JString(item, "mapName"), JInt(item, "bigMapId"),
                JInt(item, "smallMapId"));
}

// Builds its list from the argument, without asking the server. One price holds for every map in
// it, so it is kept in the panel and not in the items.
CTransmitMapUI::CTransmitMapUI(const Json::Value& arg) : CStaticUI("", kType) {
    m_nPrice = JInt(arg, "price");
    Json::Value items(Json::arrayValue);
    for (const Json::Value& id : JMember(arg, "maps")) {
        const uint64_t mapId = static_cast<uint64_t>(JInt64(id));
        Json::Value item(Json::objectValue);
        item["cmd"] = CMapInfo::Name(BigMapOf(mapId), SmallMapOf(mapId));
        item["bigMapId"] = BigMapOf(mapId);
        item["smallMapId"] = SmallMapOf(mapId);
        items.append(item);
    }
    ShowItems(std::move(items));
    OnCmd(mc::CLI_SHIMEN_TRANSMIT, [](Json::Value& m) { TransmitAnswer(m); });
}

void CTransmitMapUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    const Json::Value& item = m_jItems[m_nFocus];
    // The spoken text of these items is the bare map name, so it also serves as the name in the
    // question.
    TravelPress(this, m_nPrice, JString(item, "cmd"), JInt(item, "bigMapId"),
                JInt(item, "smallMapId"));
}

// [SECTION] CRpgUI

CRpgUI::CRpgUI() : CStaticUI("rpgcmd.json", kType) {
    OnItem(0, Open(kHelpMenu));
}

// [SECTION] The family's registry rows

void vesk::RegisterNpcFamily() {
    // The paid travel panel is registered twice, once for big map 2 and once for 3; the number
    // goes to its constructor and is part of the row's name. Panels built from a JSON value, the
    // dialogue and the sect travel, use RowWithArg.
    AddPanels({
        RowWithArg<COpenNpcUI>("COpenNpcUI", COpenNpcUI::kType, "opennpccmd.json"),
        Row<CTasksUI>("CTasksUI", CTasksUI::kType, ""),
        Row<CRpgSearchtUI>("CRpgSearchtUI", CRpgSearchtUI::kType, ""),
        Row<CRpgSearchtNpcUI>("CRpgSearchtNpcUI", CRpgSearchtNpcUI::kType, ""),
        Row<CRpgSearchtGroupUI>("CRpgSearchtGroupUI", CRpgSearchtGroupUI::kType, ""),
        Row<CTransmitMapListUI>("CTransmitMapListUI(2)", CTransmitMapListUI::kType, "", 2),
        Row<CTransmitMapListUI>("CTransmitMapListUI(3)", CTransmitMapListUI::kType, "", 3),
        RowWithArg<CTransmitMapUI>("CTransmitMapUI", CTransmitMapUI::kType, ""),
        Row<CRpgUI>("CRpgUI", CRpgUI::kType, "rpgcmd.json"),
    });
}
