// CMapsUI: the starts of the six battle kinds, automatic play, the power, boss news,
// task removal, the sign-ups and the stamina and life-restoring items.
#include <algorithm>

#include "data/format.h"
#include "data/player.h"
#include "data/res.h"
#include "data/save.h"
#include "data/sound.h"
#include "data/sound_queue.h"
#include "data/spoken.h"
#include "map/json_edit.h"
#include "map/map_game.h"
#include "map/map_sounds.h"
#include "map/maps_ui.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/speak.h"

namespace mc = vesk::cmd;
using NetE::JInt;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;
using vesk::Format;

namespace {
// Both ends belong to the range, so ids 30000 and 30010 count as life-restoring items in
// ResumeHPUseItem.
constexpr int kHpItemFirst = 30000;
constexpr int kHpItemLast = 30010;
// The least GetPetTeShu value with which UseTianGangQi sends its request: 279 is refused, 280
// passes.
constexpr int kPowerTeShu = 280;

// Puts the message's monsters into one group and that group into an array, so a monster side has
// the same shape as a player side: an array of groups, each with its pets or monsters under
// "member".
Json::Value MonsterSide(const Json::Value& msg) {
    Json::Value group(Json::objectValue);
    group["member"] = JMember(msg, "monsters");
    Json::Value side(Json::arrayValue);
    side.append(group);
    return side;
}

// The playerId stored here is what CLI_RPG_RESUME_HP_USE_ITEM later looks for to find whose pet
// was healed, so a group built without it could not be matched. membersKey names the field of the
// message that holds the pets.
Json::Value PlayerGroup(const Json::Value& from, const char* membersKey) {
    Json::Value group(Json::objectValue);
    group["name"] = JString(from, "name");
    group["sex"] = JInt(from, "sex");
    group["playerId"] = JInt(from, "playerId");
    group["member"] = JMember(from, membersKey);
    return group;
}

// Sides are walked by numeric index, which JsonCpp allows only on arrays and null, so a missing or
// wrongly typed field becomes an empty side instead.
Json::Value ArrayOrEmpty(const Json::Value& v) {
    return v.isArray() ? v : Json::Value(Json::arrayValue);
}
}  // namespace

// Says whether this panel is the one the list layer currently shows. The two item replies use it
// to ignore an answer that arrives while another panel is in front.
bool CMapsUI::IsTop() const {
    return CListTouch::Layer() != nullptr && CListTouch::Layer()->GetCurrUI() == this;
}

// [SECTION] Battle starts.

void CMapsUI::StartBattle(Json::Value& msg, int type) {
    // During a battle only a PvP start may replace the running one. Other kinds are dropped here,
    // before any state has been touched.
    if (type != _ZHAN_DOU::kPvP && m_nMode == 1) return;
    if (type == _ZHAN_DOU::kPvE || type == _ZHAN_DOU::kFastPvE || type == _ZHAN_DOU::kMPvE) {
        // A siege battle refused: its reason is spoken and no battle starts.
        if (SpeakByResult(JInt(msg, "result"), {nullptr, "gongChengOver", "gongChengDie",
                                                "gongChengZhanDou", "gongChengNot"})) {
            return;
        }
    }
    m_nMode = 1;
    // The PvP and MPvE branches append to the sides, so groups left from an earlier battle would
    // stand beside the new ones.
    m_ZhanDou.clear();
    const uint32_t now = EGetTickCount();
    const bool autoPlay = JInt(CSave::get(), "openAi") == 1 && Player().CheckVIP() == 5;
    // The switch is locked for the first second unless this start switches it itself.
    if (!autoPlay || MapGame().m_bAutoPlay) m_nAiAllowedAfter = now + kAiLockMs;

    _ZHAN_DOU& z = m_ZhanDou;
    z.type = type;
    switch (type) {
        case _ZHAN_DOU::kPvE:
        case _ZHAN_DOU::kFastPvE:
            z.side0 = MonsterSide(msg);
            // Monsters always take side 0 in these kinds, which leaves side 1 to the player.
            z.mySide = 1;
            if (type == _ZHAN_DOU::kFastPvE) {
                // The message's value is multiplied by 1000, so a FastTime of 3 gives a turnTime
                // of 3000.
                z.turnTime = JInt(msg, "FastTime") * 1000;
                const Json::Value& pets = JMember(msg, "pets");
                for (Json::ArrayIndex i = 0; i < JSize(pets); ++i) {
                    // Entry i of "pets" belongs to legion position i, not to entry i of the
                    // player's pet list; LegionPet translates between the two.
                    vesk::SetMember(LegionPet(static_cast<int>(i)), "attackTime",
                                    JInt(pets[i], "attackTime"));
                }
            }
            break;
        case _ZHAN_DOU::kPvP: {
            const int vsPos = JInt(msg, "vsPos");
            Json::Value opponent = PlayerGroup(msg, "pets");
            // vsPos is the opponent's side here. With vsPos 0 the opponent goes to side 0 and
            // mySide becomes 1; with vsPos 1 the opponent goes to side 1 and mySide becomes 0.
            // Only the opponent's group is added.
            z.Side(vsPos == 0 ? 0 : 1).append(opponent);
            z.mySide = (vsPos + 1) % 2 == 0 ? 0 : 1;
            break;
        }
        case _ZHAN_DOU::kMPvE: {
            z.side0 = MonsterSide(msg);
            const Json::Value& players = JMember(msg, "players");
            for (Json::ArrayIndex i = 0; i < JSize(players); ++i) {
                z.side1.append(PlayerGroup(players[i], "pets"));
            }
            z.mySide = 1;
            // The message's pos is the index of the player's own group within side 1, where
            // several players may stand.
            z.myGroup = JInt(msg, "pos");
            break;
        }
        case _ZHAN_DOU::kMPvMP:
        case _ZHAN_DOU::kMPvME:
            z.side0 = ArrayOrEmpty(JMember(msg, "objs0"));
            z.side1 = ArrayOrEmpty(JMember(msg, "objs1"));
            // In MPvMP, vsPos names the player's own side, the reverse of its meaning in the PvP
            // branch above. In MPvME the player is on side 1 whatever the message says.
            z.mySide = type == _ZHAN_DOU::kMPvMP ? (JInt(msg, "vsPos") == 0 ? 0 : 1) : 1;
            z.myGroup = JInt(msg, "objPos");
            z.targetGroup = -1;
            break;
        default:
            break;
    }
    // The world keeps automatic play on from the last battle; switching it again would
    // turn it off.
    if (autoPlay && !MapGame().m_bAutoPlay) {
        // A lock left from the previous battle may still lie ahead, and OpenAI would then say
        // "autoAttackWait" instead of sending. Setting it to now lets the call through; OpenAI
        // then sets the normal lock itself. It also needs m_nMode to be 1 already.
        m_nAiAllowedAfter = now;
        OpenAI();
    }
    // Resets the five card entries to 0, so no choice from an earlier battle carries over.
    m_vCardSelect.assign(5, 0);

    std::string announce;
    switch (type) {
        case _ZHAN_DOU::kPvE:
        case _ZHAN_DOU::kFastPvE:
            announce = MessText("rpgBeginZhanDou");
            break;
        case _ZHAN_DOU::kPvP:
            announce = Format("%s,%s", MessText("rpgPkObj"),
                              Mess(JInt(msg, "sex") == 0 ? "girl" : "man", JString(msg, "name")));
            break;
        case _ZHAN_DOU::kMPvE:
            announce = Mess("rpgGroupBeginZhanDou", static_cast<int>(JSize(z.side1)));
            break;
        case _ZHAN_DOU::kMPvMP: {
            // The number becomes part of the text key: a zhenXing0 of 3 looks up "zhenXing3".
            const std::string mine = MessText(Format("zhenXing%d", JInt(msg, "zhenXing0")).c_str());
            const std::string theirs =
                MessText(Format("zhenXing%d", JInt(msg, "zhenXing1")).c_str());
            // These are counts of groups, not of pets. The other side is 1 - mySide, which turns 0
            // into 1 and 1 into 0.
            const int myCount = static_cast<int>(JSize(z.Side(z.mySide)));
            const int theirCount = static_cast<int>(JSize(z.Side(1 - z.mySide)));
            announce = Mess("rpgMPVMPInfo", myCount, mine, theirCount, theirs);
            break;
        }
        case _ZHAN_DOU::kMPvME:
            announce = Mess("rpgMPVMEInfo", static_cast<int>(JSize(z.side1)),
                            static_cast<int>(JSize(z.side0)));
            break;
        default:
            break;
    }
    // Automatic play carried over from the last battle is said with the start.
    if (MapGame().m_bAutoPlay) announce = vesk::JoinSpoken({announce, MessText("autoAttackOpen")});
    SpeakMess(announce, 0);
    // Only MPvME may name its own music. The empty string given for the other kinds makes
    // ChangePKMusic take the battle music of the current big map.
    ChangePKMusic(type == _ZHAN_DOU::kMPvME ? JString(msg, "sound") : std::string());
    // Drawing comes last because it reads the state set above: DrawBottom, for one, shows the
    // legion's pets instead of the menu once m_nMode is 1.
    DrawBottom();
    DrawCards();
    DrawObjs();
}

// [SECTION] Automatic play and the power.

void CMapsUI::OpenAI() {
    if (m_nMode != 1) return;
    const uint32_t now = EGetTickCount();
    // The signed difference stays right when the 32-bit tick counter wraps. With the lock at 5
    // just after the wrap and now at 0xFFFFFFFB, it is -10, so the player still has to wait; a
    // plain now < lock would let the call through.
    if (static_cast<int32_t>(now - m_nAiAllowedAfter) < 0) {
        SpeakMess(MessText("autoAttackWait"), 0);
        return;
    }
    // The command is a switch, so a second one sent too soon would undo the first. m_bAutoPlay
    // itself changes only when the reply arrives.
    m_nAiAllowedAfter = now + kAiLockMs;
    Send(mc::CLI_RPG_OPEN_AI);
}

// The result is the new state rather than an error code: nonzero means automatic play is now on.
void CMapsUI::CLI_RPG_OPEN_AI(Json::Value& msg) {
    MapGame().m_bAutoPlay = JInt(msg, "result") != 0;
    SpeakMess(MessText(MapGame().m_bAutoPlay ? "autoAttackOpen" : "autoAttackClose"), 0);
}

// Shares the lock m_nAiAllowedAfter with OpenAI, so using one of the two gestures holds back the
// other for kAiLockMs as well. The refusals are tested in order: lock, power, then an effect that
// is still running.
void CMapsUI::UseTianGangQi() {
    if (m_nMode != 1) return;
    const uint32_t now = EGetTickCount();
    if (static_cast<int32_t>(now - m_nAiAllowedAfter) < 0) {
        SpeakMess(MessText("autoAttackWait"), 0);
        return;
    }
    CPlayer& player = Player();
    if (player.GetPetTeShu() < kPowerTeShu) {
        SpeakKey("qianNengFail");
        return;
    }
    // Compared before subtracting: the end time is the server's and may be any number.
    const int64_t until = NetE::JInt64(JMember(player.Maps, "tianGangQi"), "time");
    const int64_t unixNow = NetE::EUnixTime();
    if (until > unixNow) {
        SpeakKey("tianGangQiOk", until - unixNow);
        return;
    }
    m_nAiAllowedAfter = now + kAiLockMs;
    Send(mc::CLI_RPG_OPEN_TIANGANGQI);
}

void CMapsUI::CLI_RPG_OPEN_TIANGANGQI(Json::Value& msg) {
    if (JInt(msg, "result") != 0) {
        SpeakKey("tianGangQiFail1");
        return;
    }
    PlaySound("sound/tiangangqi.ogg");
    CPlayer& player = Player();
    // A named member can be written only into an object, so anything else is replaced first. The
    // existing "tianGangQi" entry is copied and written back so that its other members survive.
    if (!player.Maps.isObject()) player.Maps = Json::Value(Json::objectValue);
    Json::Value power = JMember(player.Maps, "tianGangQi").isObject()
                            ? player.Maps["tianGangQi"]
                            : Json::Value(Json::objectValue);
    const int seconds = JInt(msg, "time");
    power["value"] = JInt(msg, "value");
    // The reply gives a duration, but an end time is stored so the remainder can be worked out
    // later. With 60 seconds received at clock time 1000, 1060 is kept, and at 1010 there are 50
    // left.
    power["time"] = static_cast<Json::Int64>(NetE::EUnixTime() + seconds);
    player.Maps["tianGangQi"] = power;
    SpeakKey("tianGangQiOk", seconds);
}

// [SECTION] Boss news, tasks and sign-ups.

void CMapsUI::CLI_RPG_BOSS_INFO(Json::Value& msg) {
    if (JInt(msg, "bossId") == 0) {
        SpeakKey("rpgNotFindBoss");
        return;
    }
    const std::string boss = JString(msg, "bossName");
    const int pos = JInt(msg, "pos");
    // A pos of -1 means there is no place to name, so the message's time is said in its stead.
    if (pos == -1) {
        SpeakKey("rpgBossInfo1", boss, JInt(msg, "time"));
        return;
    }
    std::string text = Mess("rpgBossInfo", boss, pos);
    if (JInt(msg, "zhanDou") != 0) text += MessText("useXMLError1");
    SpeakMess(text, 0);
}

void CMapsUI::CLI_RPG_REMOVE_TASK(Json::Value& msg) {
    if (JInt(msg, "result") != 0) {
        SpeakKey("rpgTaskRemoveFail");
        return;
    }
    CPlayer& player = Player();
    const int taskId = JInt(msg, "taskId");
    std::string name;
    for (Json::ArrayIndex k = 0; k < JSize(player.Tasks); ++k) {
        // The JHas test keeps an entry without a taskId from matching when the message's taskId is
        // 0 or absent.
        if (JInt(player.Tasks[k], "taskId") != taskId || !NetE::JHas(player.Tasks[k], "taskId")) {
            continue;
        }
        name = JString(Host().Res().GetTasks(taskId), "name");
        player.Tasks[k] = Json::nullValue;
        ResortJson(player.Tasks);
        break;
    }
    // When no entry matched, name is still empty and the confirmation is said without it.
    SpeakMess(Format("%s%s", name, MessText("rpgTaskRemoveOk")), 0);
}

// Answers both sign-ups, with kaoJi telling them apart. Result 1 has a text only when kaoJi is
// false and result 7 only when it is true; otherwise text stays empty and nothing is said.
void CMapsUI::CLI_RPG_BAOMING(Json::Value& msg, bool kaoJi) {
    auto queueOrTime = [&msg] {
        // A nonzero pos is a place in the queue and wins over the time. With result 0 and pos 3
        // the player hears the success text followed by the queue text with 3.
        return JInt(msg, "pos") != 0 ? Mess("rpgBaoMingPaiDui", JInt(msg, "pos"))
                                     : Mess("rpgBaoMingTime", JInt(msg, "time"));
    };
    std::string text;
    switch (JInt(msg, "result")) {
        case 0:
            text = Format("%s,%s", MessText("rpgBaoMingOk"), queueOrTime());
            break;
        case 1:
            if (!kaoJi) text = MessText("rpgBaoMingNeedShiMen");
            break;
        case 2:
            text = Format("%s,%s", Mess("rpgBaoMingExist", JString(msg, "name")), queueOrTime());
            break;
        case 3:
            text = Mess("rpgBaoMingXuanZhanTime", JInt(msg, "time"));
            break;
        case 4:
            text = MessText("rpgBaoMingZhanDou");
            break;
        case 5:
            text = MessText("rpgBaoMingFull");
            break;
        case 6:
            text = MessText("rpgBaoMingNeedSds");
            break;
        case 7:
            if (kaoJi) text = MessText("rpgBaoMingNeedLev");
            break;
        default:
            break;
    }
    if (!text.empty()) SpeakMess(text, 0);
}

// [SECTION] Stamina and life-restoring items.

void CMapsUI::CLI_RPG_RESUME_TILI_USE_ITEM(Json::Value& msg) {
    if (!IsTop() || JInt(msg, "result") != 0) return;
    // The reply carries the new stamina itself, not an amount to add, and it belongs to the first
    // pet.
    vesk::SetMember(NetE::JObjectAt(Player().Pets, 0), "tiLi", JInt(msg, "tiLi"));
}

void CMapsUI::SelectResumeHpItems(int i) {
    if (m_nMode != 0) return;
    MapGame().SelectResumeHpItem(i);
}

// Asks the server to heal the pet under the bottom cursor. Nothing changes locally until the reply
// comes. Only full life is refused, so a pet with hp 0 goes through too.
void CMapsUI::ResumeHPUseItem() {
    if (m_nMode != 1) return;
    const int petIndex = LegionPetIndex(m_nBottomCursor);
    Json::Value* pet = NetE::JObjectAt(Player().Pets, petIndex);
    if (pet == nullptr || JInt(*pet, "petid") == 0) return;
    CPlayer& player = Player();
    if (JInt(*pet, "hp") >= player.GetPetMaxHp(petIndex, false)) {
        SpeakKey("resumeHpFull");
        return;
    }
    bool hasItem = false;
    for (Json::ArrayIndex k = 0; k < JSize(player.Items); ++k) {
        const int id = JInt(player.Items[k], "itemid");
        if (id >= kHpItemFirst && id <= kHpItemLast) hasItem = true;
    }
    if (!hasItem) {
        SpeakKey("resumeHpNoItem");
        return;
    }
    const CMapGame& game = MapGame();
    const int selected = game.SelectedResumeHpItem();
    const auto& list = game.ResumeHpItems();
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_RESUME_HP_USE_ITEM;
    msg["petPos"] = petIndex;
    // A selection outside the list sends 0: with two items in the list, a selected index of 2 is
    // already too large. The bag check above does not depend on this selection.
    msg["itemid"] =
        selected >= 0 && selected < static_cast<int>(list.size()) ? list[selected].itemId : 0;
    Send(msg);
}

void CMapsUI::CLI_RPG_RESUME_HP_USE_ITEM(Json::Value& msg) {
    if (!IsTop() || JInt(msg, "result") != 0) return;
    CPlayer& player = Player();
    const int petPos = JInt(msg, "petPos");
    const int hp = JInt(msg, "hp");
    const bool mine = JInt(msg, "playerId") == player.UserID;
    const int petIndex = LegionPetIndex(petPos);
    // The player's own pets live in the player data, so the new hp is written there, and the list
    // of healing items is rebuilt after the use.
    if (mine) {
        vesk::SetMember(NetE::JObjectAt(player.Pets, petIndex), "hp", hp);
        MapGame().RefuResumeHpItems();
    }
    // A healing of another player's pet during battle is handled below without speech; the other
    // cases are announced here and end here.
    if (m_nMode != 1 || mine) {
        _tagSoundNode q;
        vesk::PushTableSound(q, "jiaxue");
        // LegionPetIndex gives -1 when the position has no pet, and std::max turns that into index
        // 0 so no negative index is passed on.
        vesk::PushText(
            q, Format("%d%s%s", hp, player.GetPetName(std::max(petIndex, 0)), MessText("rpgAddHp")),
            1.5f);
        Host().PushSoundNode(q);
        if (m_nMode == 1) DrawDie(m_ZhanDou.mySide, m_ZhanDou.myGroup, petPos);
        return;
    }
    const int playerId = JInt(msg, "playerId");
    // Looks through both sides for the healed pet's owner and stops at the first match. petPos is
    // then the position within that group. If no group has this playerId, the reply has no effect.
    for (int side = 0; side < 2; ++side) {
        Json::Value& groups = m_ZhanDou.Side(side);
        for (Json::ArrayIndex g = 0; g < JSize(groups); ++g) {
            if (JInt(groups[g], "playerId") != playerId || !groups[g].isObject()) continue;
            vesk::SetMember(Member(side, static_cast<int>(g), petPos), "hp", hp);
            DrawDie(side, static_cast<int>(g), petPos);
            return;
        }
    }
}
