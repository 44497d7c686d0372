// CMapsUI: the card battles (the hand, the targets, turns, attacks and their reports,
// deaths, the end of a battle and the real-time cool-downs).
#include <algorithm>

#include "data/format.h"
#include "data/player.h"
#include "data/res.h"
#include "data/save.h"
#include "data/sound.h"
#include "data/sound_queue.h"
#include "data/spoken.h"
#include "engine/action.h"
#include "engine/node.h"
#include "map/json_edit.h"
#include "map/map_sounds.h"
#include "map/maps_ui.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/speak.h"

namespace mc = vesk::cmd;
using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;
using vesk::Format;

namespace {
constexpr const char kChose[] = "sound/chose.ogg";
// A card type above this names a skill; this one means the pet is sealed.
constexpr int kSealed = 100;
// Seconds a line is held in the speech queue: hits and misses, skills, and turn or status lines.
constexpr float kHitHold = 2.0f;
constexpr float kSkillHold = 2.5f;
constexpr float kTurnHold = 1.0f;

using vesk::JoinSpoken;
using vesk::Phrase;

// A battle place as heard: counted from 1, as the columns are.
std::string Place(int member) {
    return Format("%s %d", vesk::TrimSpoken(MessText("rpgTraget")), member + 1);
}
}  // namespace

// [SECTION] The hand.

void CMapsUI::CLI_RPG_UPDATE_CARDS(Json::Value& msg) {
    CPlayer& player = Player();
    // The hand is replaced whole, and DrawCards then starts a fresh set of marks, so no selection
    // carries over from the old hand. There is no mode test here: a hand is taken outside battles
    // too.
    player.Cards.clear();
    const Json::Value& cards = JMember(msg, "cards");
    for (Json::ArrayIndex k = 0; k < JSize(cards); ++k) {
        player.Cards.push_back(_tagRPG_CARD{JInt(cards[k], "num"), JInt(cards[k], "type")});
    }
    DrawCards();
}

void CMapsUI::ClearCards() {
    // The pictures need a draw layer, but the texts and marks are emptied without one too.
    // DrawCards appends to both vectors, so anything left over would shift the new hand away from
    // its indices.
    if (Host().DrawLayer() != nullptr) {
        Host().DrawLayer()->RemoveChildByTag(kCardCursorTag);
        for (int i = 0; i < kColumns; ++i) Host().DrawLayer()->RemoveChildByTag(kCardCellTag + i);
    }
    m_vCardTexts.clear();
    m_vCardSelect.clear();
}

void CMapsUI::DrawCards() {
    // Builds one text and one mark per card, so m_vCardTexts, m_vCardSelect and Player().Cards
    // share their indices. SpeakCards and SelectCards rely on that.
    ClearCards();
    const Json::Value& names = JMember(CMessInfo::get(), "rpgCards");
    const std::vector<_tagRPG_CARD>& cards = Player().Cards;
    for (size_t i = 0; i < cards.size(); ++i) {
        const _tagRPG_CARD& card = cards[i];
        // The name table starts at card type 1: type 1 reads entry 0 and type 3 reads entry 2.
        // Type 0 is clamped to entry 0 instead of giving index -1.
        m_vCardTexts.push_back(
            Mess("cardValue", card.num,
                 JString(JAt(names, static_cast<Json::ArrayIndex>(std::max(card.type - 1, 0))))));
        m_vCardSelect.push_back(0);
        // Comes after both pushes on purpose: a card beyond the last column, or a hand without a
        // draw layer, gets no picture but can still be spoken and selected.
        if (Host().DrawLayer() == nullptr || i >= static_cast<size_t>(kColumns)) continue;
        engine::Sprite* cell =
            engine::Sprite::CreateWithSpriteFrameName(Format("rpgcards%d.png", card.type));
        cell->SetAnchorPoint(engine::Vec2{0, 0});
        cell->SetPosition(engine::Vec2{i * m_fCellWidth, m_fBandHeight});
        cell->ScaleToFill(engine::Size{m_fCellWidth, m_fRowHeight});
        engine::Sprite* number =
            engine::Sprite::CreateWithSpriteFrameName(Format("rpgx%d.png", card.num));
        number->SetAnchorPoint(engine::Vec2{0, 0});
        cell->AddChild(number);
        // The selection mark is made hidden together with its cell; selecting a card later just
        // switches its visibility.
        engine::Sprite* mark = engine::Sprite::CreateWithSpriteFrameName("rpgSelect.png");
        mark->SetAnchorPoint(engine::Vec2{0, 0});
        mark->SetVisible(false);
        cell->AddChild(mark, 0, kCardMarkTag);
        Host().DrawLayer()->AddChild(cell, 4, kCardCellTag + static_cast<int>(i));
    }
    m_nCardCursor = 0;
    // With the rpgSelectOneCard setting at 1, a new hand in battle starts with its first card
    // selected. The empty test protects the write to entry 0, and the mark is shown only if the
    // cell was really drawn.
    if (m_nMode == 1 && JInt(CSave::get(), "rpgSelectOneCard") == 1 && !m_vCardSelect.empty()) {
        m_vCardSelect[0] = 1;
        if (engine::Node* cell = Cell(kCardCellTag)) {
            if (engine::Node* mark = cell->GetChildByTag(kCardMarkTag)) mark->SetVisible(true);
        }
    }
    PlaceCursor(kCardCursorTag, 0, m_fBandHeight);
}

void CMapsUI::SpeakCards(int c) {
    // Speaks a card when the cursor moves to it, or when the cursor is already there but the band
    // marker was not on the hand (value 2; SpeakObjs uses 1 for the targets). Touching the same
    // card again with the marker at 2 is silent.
    if (m_vCardTexts.empty() || c < 0 || c >= static_cast<int>(m_vCardTexts.size())) return;
    auto text = [this, c] {
        std::string t = m_vCardTexts[c];
        if (m_vCardSelect[c] == 1) t = JoinSpoken({t, MessText("rpgCardSelected")});
        return t;
    };
    if (c != m_nCardCursor) {
        m_nCardCursor = c;
        PlaySound(kChose);
        SpeakMess(text(), 0);
        PlaceCursor(kCardCursorTag, c * m_fCellWidth, m_fBandHeight);
    } else if (m_nBandMarker != 2) {
        m_nBandMarker = 2;
        PlaySound(kChose);
        SpeakMess(text(), 0);
    }
}

int CMapsUI::CountSelectCards() const {
    return static_cast<int>(std::count(m_vCardSelect.begin(), m_vCardSelect.end(), 1));
}

void CMapsUI::SelectCards() {
    // Toggles the card under the cursor for the pet that will act. Selection exists only in
    // battle, and the number of cards is limited per pet by GetPetCardNum.
    if (m_nMode != 1) return;
    const int c = m_nCardCursor;
    if (c < 0 || c >= static_cast<int>(m_vCardSelect.size())) return;
    // The limit belongs to the pet whose turn it is. With no ready pet, or in a battle type above
    // 5, the pet under the bottom cursor is used instead.
    const int actor = (m_ZhanDou.readyMember == -1 || m_ZhanDou.type > 5) ? m_nBottomCursor
                                                                          : m_ZhanDou.readyMember;
    const int petIndex = LegionPetIndex(actor);
    CPlayer& player = Player();
    // A column without a pet gives a negative index, and a pet with no life left cannot act; both
    // leave the selection unchanged.
    if (petIndex < 0 || player.GetPetHp(petIndex) <= 0) return;
    // Brings the picture in line with m_vCardSelect. Cards past the last column have no cell, so a
    // missing cell or mark is passed over.
    auto showMark = [this](int i) {
        engine::Node* cell = Cell(kCardCellTag + i);
        engine::Node* mark = cell ? cell->GetChildByTag(kCardMarkTag) : nullptr;
        if (mark != nullptr) mark->SetVisible(m_vCardSelect[i] == 1);
    };
    if (m_vCardSelect[c] == 1) {
        m_vCardSelect[c] = 0;
    } else {
        // A limit of 1 moves the selection: with card 0 marked, choosing card 2 clears 0 and marks
        // 2. With a limit of 3 and three cards marked, a fourth is refused aloud and the marks
        // stay as they are.
        const int allowed = player.GetPetCardNum(petIndex);
        if (allowed == 1) {
            for (size_t i = 0; i < m_vCardSelect.size(); ++i) {
                m_vCardSelect[i] = 0;
                showMark(static_cast<int>(i));
            }
            m_vCardSelect[c] = 1;
        } else if (CountSelectCards() >= allowed) {
            SpeakKey("rpgCardSelectFull");
            return;
        } else {
            m_vCardSelect[c] = 1;
        }
    }
    showMark(c);
}

// [SECTION] Targets.

Json::Value* CMapsUI::Group(int side, int group) {
    // The side often comes straight from a server message, so anything but 0 or 1 is refused
    // before it is used. The pointer leads into the battle record itself, so a write through it
    // changes the stored battle.
    if (side != 0 && side != 1) return nullptr;
    return NetE::JObjectAt(m_ZhanDou.Side(side), group);
}

Json::Value* CMapsUI::Member(int side, int group, int member) {
    Json::Value* g = Group(side, group);
    // isMember is asked first because jsoncpp's non-const [] would add a null "member" to a group
    // that has none.
    if (g == nullptr || !g->isMember("member")) return nullptr;
    return NetE::JObjectAt((*g)["member"], member);
}

std::string CMapsUI::GroupName(int side, int group) {
    Json::Value* g = Group(side, group);
    return g ? JString(*g, "name") : std::string();
}

bool CMapsUI::IsMyGroup(int side, int group) const {
    return side == m_ZhanDou.mySide && group == m_ZhanDou.myGroup;
}

bool CMapsUI::IsLive(int side, int group) const {
    // The live sets are refilled by CLI_RPG_ZHANDOU_BEGIN, so a group counts as live when the
    // latest such message named it. Any side other than 0 is looked up as side 1.
    const std::set<int>& live = side == 0 ? m_ZhanDou.live0 : m_ZhanDou.live1;
    return live.count(group) != 0;
}

std::string CMapsUI::GirlOrMan(const Json::Value& group) const {
    return Mess(JInt(group, "sex") == 0 ? "girl" : "man", JString(group, "name"));
}

Json::Value* CMapsUI::GetObjs() {
    // The targets are the members of one opposing group: 1 - mySide turns side 0 into 1 and 1 into
    // 0. Outside battle, or while targetGroup is -1, there are none, and drawing, speaking and
    // attacking all stop on the null.
    if (m_nMode != 1 || m_ZhanDou.targetGroup < 0) return nullptr;
    Json::Value* g = Group(1 - m_ZhanDou.mySide, m_ZhanDou.targetGroup);
    if (g == nullptr || !(*g)["member"].isArray()) return nullptr;
    return &(*g)["member"];
}

void CMapsUI::ClearObjs() {
    if (Host().DrawLayer() == nullptr) return;
    for (int i = 0; i < kColumns; ++i) Host().DrawLayer()->RemoveChildByTag(kTargetCellTag + i);
    Host().DrawLayer()->RemoveChildByTag(kTargetCursorTag);
}

void CMapsUI::DrawObjs() {
    // The old row goes first, even when there turns out to be nothing to draw, so the cells of a
    // beaten group do not stay on screen.
    ClearObjs();
    Json::Value* members = GetObjs();
    if (members == nullptr || Host().DrawLayer() == nullptr) return;
    int n = 0;
    const float y = m_fHeight - m_fRowHeight;
    for (Json::ArrayIndex k = 0; k < members->size() && n < kColumns; ++k) {
        const Json::Value& m = (*members)[k];
        // The picture is chosen by petid, or by id when petid is 0. An entry with neither has no
        // picture to load and is skipped.
        int species = JInt(m, "petid");
        if (species == 0) species = JInt(m, "id");
        if (species == 0) continue;
        engine::Sprite* cell = engine::Sprite::Create(CellPicture(species));
        cell->SetAnchorPoint(engine::Vec2{0, 0});
        cell->SetPosition(engine::Vec2{n * m_fCellWidth, y});
        cell->ScaleToFill(engine::Size{m_fCellWidth, m_fRowHeight});
        Host().DrawLayer()->AddChild(cell, 5, kTargetCellTag + n);
        SetDieMark(cell, JInt(m, "hp"));
        ++n;
    }
    m_nTargetCursor = 0;
    PlaceCursor(kTargetCursorTag, 0, y);
}

void CMapsUI::SpeakObjs(int c) {
    Json::Value* members = GetObjs();
    if (members == nullptr || c < 0 || c >= static_cast<int>(members->size())) return;
    const Json::Value& m = (*members)[static_cast<Json::ArrayIndex>(c)];
    // Life below 1 is spoken as the death text, otherwise as the number: 0 gives the death text,
    // 35 gives the life text with 35.
    const int hp = JInt(m, "hp");
    const std::string text =
        JString(m, "name") + (hp < 1 ? MessText("petSiWang") : Mess("hpInfo", hp));
    if (c != m_nTargetCursor) {
        m_nTargetCursor = c;
        PlaySound(kChose);
        SpeakMess(text, 0);
        // Same scheme as SpeakCards: a move speaks the new target, and a touch on the current one
        // speaks only if the band marker was not yet on the target row.
        PlaceCursor(kTargetCursorTag, c * m_fCellWidth, m_fHeight - m_fRowHeight);
    } else if (m_nBandMarker != 1) {
        m_nBandMarker = 1;
        PlaySound(kChose);
        SpeakMess(text, 0);
    }
}

// [SECTION] Groups entering and turns.

void CMapsUI::CLI_RPG_ZHANDOU_BEGIN(Json::Value& msg) {
    if (m_nMode != 1) return;
    _ZHAN_DOU& z = m_ZhanDou;
    // Takes the groups that fight now, as group indices and life values for each side. The live
    // sets are emptied first, so groups of the previous round stop counting and their later
    // reports are stored in silence.
    z.live0.clear();
    z.live1.clear();
    std::vector<std::string> texts[2];
    for (int side = 0; side < 2; ++side) {
        const Json::Value& positions = JMember(msg, side == 0 ? "objsPos0" : "objsPos1");
        const Json::Value& hps = JMember(msg, side == 0 ? "objsHp0" : "objsHp1");
        const Json::Value& otherPositions = JMember(msg, side == 0 ? "objsPos1" : "objsPos0");
        for (Json::ArrayIndex k = 0; k < JSize(positions); ++k) {
            const int p = JInt(positions[k]);
            z.Live(side).insert(p);
            // The life list goes by member place: values 30 and 12 set member 0 to 30 and member 1
            // to 12. A place without a member is left alone by SetMember.
            for (Json::ArrayIndex i = 0; i < JSize(hps); ++i) {
                vesk::SetMember(Member(side, p, static_cast<int>(i)), "hp", JInt(hps[i]));
            }
            Json::Value* g = Group(side, p);
            // An unknown group is read as a null value, so its name comes out empty and no null
            // pointer is followed.
            const Json::Value& group = g ? *g : Json::Value::nullSingleton();
            // The player's own group is recognised on side 0 in the group battle only.
            const bool mine = IsMyGroup(side, p) && (side == 1 || z.type == _ZHAN_DOU::kMPvMP);
            if (mine) {
                texts[side].push_back(MessText("rpgYou"));
                // The own group fights the first group listed on the other side. If that side is
                // empty, the target is -1 and the target row stays blank.
                z.targetGroup = JSize(otherPositions) > 0 ? JInt(otherPositions[0]) : -1;
            } else if (side == 0 && z.type != _ZHAN_DOU::kMPvMP) {
                texts[side].push_back(JString(group, "name"));
            } else {
                texts[side].push_back(GirlOrMan(group));
            }
        }
    }
    // Side 1 is spoken first, then the linking text and side 0, in one line whichever side the
    // player is on.
    SpeakBattle(
        JoinSpoken({JoinSpoken(texts[1]), Format("%s %s", vesk::TrimSpoken(MessText("rpgMPkObj")),
                                                 JoinSpoken(texts[0]))}),
        kTurnHold);
    // Must follow the loop: the row shows the members of targetGroup, with the life values stored
    // above.
    DrawObjs();
}

void CMapsUI::CLI_RPG_ATTACK_REDAY(Json::Value& msg) {
    if (m_nMode != 1) return;
    _ZHAN_DOU& z = m_ZhanDou;
    const CPackedPos pos = CPackedPos::Unpack(JInt(msg, "pos"));
    // Kept for real-time battles, where SelfAttack copies it into the pet's attackTime as the
    // cool-down. It is stored even when the turn itself is ignored below.
    z.turnTime = JInt(msg, "time");
    if (z.type == _ZHAN_DOU::kMPvMP || z.type == _ZHAN_DOU::kMPvME) {
        // In these two group battles a turn counts only once both sides have live groups and the
        // acting group is one of them; otherwise nothing is spoken and readyMember keeps its
        // value.
        if (z.live0.empty() || z.live1.empty() || !IsLive(pos.side, pos.group)) return;
    }
    // "Field rat, place 1 is waiting": who, where, and that it is their turn.
    auto turn = [&](const std::string& who) {
        SpeakBattle(JoinSpoken({who, Phrase(Place(pos.member), MessText("petDaiMing"))}),
                    kTurnHold);
    };
    // A turn of the other side sets readyMember to -1, which makes Attack answer "waiting" in a
    // turn-based battle.
    auto enemy = [&] {
        Json::Value* m = Member(pos.side, pos.group, pos.member);
        turn(m ? JString(*m, "name") : std::string());
        z.readyMember = -1;
    };
    auto mine = [&] {
        // LegionPetIndex may be negative, so the index is raised to at least 0 before the name is
        // looked up.
        turn(Player().GetPetName(std::max(LegionPetIndex(pos.member), 0)));
        z.readyMember = pos.member;
    };
    // In kMPvE and kMPvME the own side also holds team mates' groups, so a third case speaks the
    // name sent in the message and leaves the player waiting. In the other listed types a turn on
    // the own side is taken as the player's. Types not listed set no ready member here.
    switch (z.type) {
        case _ZHAN_DOU::kMPvE:
        case _ZHAN_DOU::kMPvME:
            if (pos.side != z.mySide) {
                enemy();
            } else if (pos.group != z.myGroup) {
                turn(JString(msg, "name"));
                z.readyMember = -1;
            } else {
                mine();
            }
            break;
        case _ZHAN_DOU::kPvE:
        case _ZHAN_DOU::kPvP:
        case _ZHAN_DOU::kMPvMP:
            if (pos.side != z.mySide) {
                enemy();
            } else {
                mine();
            }
            break;
        default:
            break;
    }
}

// [SECTION] Attacking.

void CMapsUI::Attack() {
    // Checks the attack and sends the request; no life value changes here, as that happens when
    // the report reaches CLI_RPG_ATTACK. Cursors out of range end it silently, while a wrong turn,
    // an empty selection and a running cool-down are explained aloud.
    if (m_nMode != 1) return;
    _ZHAN_DOU& z = m_ZhanDou;
    const int legionSize = static_cast<int>(JSize(JMember(Player().Maps, "junTuan")));
    if (m_nBottomCursor < 0 || m_nBottomCursor >= legionSize) return;
    if (m_nCardCursor < 0 || m_nCardCursor > 4) return;
    Json::Value* targets = GetObjs();
    if (targets == nullptr || m_nTargetCursor < 0 ||
        m_nTargetCursor >= static_cast<int>(targets->size())) {
        return;
    }
    // Turn-based battles need a ready pet. Real-time battles have no turns and are held back by
    // the cool-down below instead.
    if (z.readyMember < 0 && !z.IsRealTime()) {
        SpeakKey("waiting");
        return;
    }
    if (CountSelectCards() == 0) {
        SpeakKey("rpgCardNoSelect");
        return;
    }
    if (z.IsRealTime()) {
        // In real time the pet at legion place 0 attacks. Its cool-down is in milliseconds and is
        // spoken in whole seconds, rounded down: 3500 is heard as 3.
        const int coolDown =
            JInt(NetE::JAt(Player().Pets, std::max(LegionPetIndex(0), 0)), "attackTime");
        if (coolDown > 0) {
            SpeakKey("waitLengQue", coolDown / 1000);
            return;
        }
    }
    // The limit is taken again for the pet that really acts, since SelectCards may have measured
    // against the pet under the bottom cursor.
    const int actor = LegionPetIndex(z.IsRealTime() ? 0 : z.readyMember);
    const int allowed = Player().GetPetCardNum(std::max(actor, 0));
    Json::Value cards(Json::arrayValue);
    // Sends hand positions, not card values: marks 0,1,0,1 become [1,3]. With a limit of 1 the
    // list stops at [1], so surplus marks are dropped from the right.
    for (size_t i = 0; i < m_vCardSelect.size() && static_cast<int>(cards.size()) < allowed; ++i) {
        if (m_vCardSelect[i] == 1) cards.append(static_cast<int>(i));
    }
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_ATTACK;
    msg["srcPos"] = 0;
    msg["cardPos"] = cards;
    msg["targetPos"] = m_nTargetCursor;
    Send(msg);
}

// [SECTION] Attack reports.

void CMapsUI::CLI_RPG_ATTACK(Json::Value& msg) {
    if (m_nMode != 1) return;
    _ZHAN_DOU& z = m_ZhanDou;
    // Source and target are each given as side, group and member. Depending on who attacked, the
    // report goes to SelfAttack, DuiYouAttack, MonsterAttack or PlayerAttack, or just updates life
    // values.
    const AttackRef a{JInt(msg, "sourceVSPos"),     JInt(msg, "sourceObjsPos"),
                      JInt(msg, "sourceMemberPos"), JInt(msg, "targetVSPos"),
                      JInt(msg, "targetObjsPos"),   JInt(msg, "targetMemberPos")};
    const Json::Value& result = JMember(msg, "result");
    // Further life changes come beside the main hit: extTHp lists members of the target's group,
    // extSHp members of the attacker's. They are stored and marked first, whichever branch
    // follows.
    const Json::Value& extT = JMember(msg, "extTHp");
    for (Json::ArrayIndex k = 0; k < JSize(extT); ++k) {
        DrawExtHp(a.dstSide, a.dstGroup, JInt(extT[k], "pos"), JInt(extT[k], "hp"));
    }
    const Json::Value& extS = JMember(msg, "extSHp");
    for (Json::ArrayIndex k = 0; k < JSize(extS); ++k) {
        DrawExtHp(a.srcSide, a.srcGroup, JInt(extS[k], "pos"), JInt(extS[k], "hp"));
    }
    // Real-time battles get no ready member from CLI_RPG_ATTACK_REDAY, so the attacker's place is
    // taken as ready. Without this the test below would not recognise the player's own attack.
    if (z.IsRealTime()) z.readyMember = a.srcMember;
    const bool nonuse = JInt(msg, "sourceNonuse") == 1;
    if (IsMyGroup(a.srcSide, a.srcGroup) && a.srcMember == z.readyMember) {
        // A pet that did not use its turn still reports its life, which is stored before the line
        // is queued. No hit is played.
        if (nonuse) {
            vesk::SetMember(LegionPet(a.srcMember), "hp", JInt(msg, "hp"));
            SpeakBattle(Phrase(Player().GetPetName(std::max(LegionPetIndex(a.srcMember), 0)),
                               MessText("rpgNonuse")),
                        kTurnHold);
        } else {
            SelfAttack(a, result);
        }
        DrawDie(a.dstSide, a.dstGroup, a.dstMember);
        return;
    }
    const bool groupBattle = z.type == _ZHAN_DOU::kMPvMP || z.type == _ZHAN_DOU::kMPvME;
    if (nonuse) {
        // Own pets keep their life in the legion, other members in the battle record. It is stored
        // before the live test below, so groups that are out of the current fight stay up to date
        // without being heard.
        if (IsMyGroup(a.srcSide, a.srcGroup)) {
            vesk::SetMember(LegionPet(a.srcMember), "hp", JInt(msg, "hp"));
        } else {
            vesk::SetMember(Member(a.srcSide, a.srcGroup, a.srcMember), "hp", JInt(msg, "hp"));
        }
        if (groupBattle && !IsLive(a.srcSide, a.srcGroup)) return;
        // The range test depends on the numeric order of the battle types: a new type placed
        // between kMPvE and kMPvME would be treated as a team battle here.
        if (a.srcSide == z.mySide && z.type >= _ZHAN_DOU::kMPvE && z.type <= _ZHAN_DOU::kMPvME) {
            SpeakBattle(Phrase(Phrase(MessText("rpgGroupMember"), GroupName(a.srcSide, a.srcGroup)),
                               MessText("rpgNonuse")),
                        kTurnHold);
        } else if (a.srcSide != z.mySide) {
            SpeakBattle(Phrase(Place(a.srcMember), MessText("rpgNonuse")), 0);
        }
        return;
    }
    // An attack by a group that is not live changes the stored life of both members, with no
    // sound, speech or movement.
    if (groupBattle && !IsLive(a.srcSide, a.srcGroup)) {
        vesk::SetMember(Member(a.srcSide, a.srcGroup, a.srcMember), "hp", JInt(result, "sourceHp"));
        if (IsMyGroup(a.dstSide, a.dstGroup)) {
            vesk::SetMember(LegionPet(a.dstMember), "hp", JInt(result, "targetHp"));
        } else {
            vesk::SetMember(Member(a.dstSide, a.dstGroup, a.dstMember), "hp",
                            JInt(result, "targetHp"));
        }
        return;
    }
    // The own side is tested first, so an attack by a pet of the own group that was not the ready
    // one is also told by DuiYouAttack.
    if (a.srcSide == z.mySide) {
        DuiYouAttack(a, result);
    } else if (z.AgainstMonsters()) {
        MonsterAttack(a, result);
    } else {
        PlayerAttack(a, result);
    }
    // Runs last because it reads the target's stored life, which the attack functions have just
    // written.
    DrawDie(a.dstSide, a.dstGroup, a.dstMember);
}

namespace {
// The first sound of a card attack: a combo or the card's own sound.
void PushCardSound(_tagSoundNode& q, int cardType) {
    // Type 0 plays "lianzhang" and type 3 plays "card3". A name missing from the sound table adds
    // no step.
    vesk::PushTableSound(q, cardType == 0 ? std::string("lianzhang") : Format("card%d", cardType));
}

// The extras of an attacker line and the time they add: defence, dodge rate, healing.
float AttackerExtras(std::string& line, const Json::Value& result) {
    // Rewrites the line in place and returns its hold time: defence and healing together give 0.5
    // + 1.0 = 1.5 seconds, and a plain attack gives 0.
    float hold = 0;
    std::vector<std::string> parts{line};
    if (JInt(result, "fangYu") >= 1) {
        parts.push_back(MessText("rpgFangYu"));
        hold += 0.5f;
    }
    if (JInt(result, "shanBiLv") > 0) {
        parts.push_back(MessText("rpgShanBiLv"));
        hold += 0.5f;
    }
    if (JInt(result, "addHp") > 0) {
        parts.push_back(Phrase(MessText("rpgAddHp"), std::to_string(JInt(result, "addHp"))));
        hold += 1.0f;
    }
    line = JoinSpoken(parts);
    return hold;
}

void PushAttackerLine(_tagSoundNode& q, std::string line, const Json::Value& result) {
    const float hold = AttackerExtras(line, result);
    // Without extras the attacker's name is not spoken on its own, as the hit or miss line names
    // who is involved. The smallest extra adds 0.5, so 0.1 separates the cases without comparing a
    // float with zero.
    if (hold > 0.1f) vesk::PushText(q, line, hold);
}

// A sealed attacker (card type 100): the dodge sound and `who` followed by the sealed
// text, held `hold` seconds, queued at once.
_tagSoundNode Sealed(const std::string& who, float hold) {
    _tagSoundNode q;
    vesk::PushTableSound(q, "shanbi");
    vesk::PushText(q, Phrase(who, MessText("petFengYin")), hold);
    return q;
}

// "Red fox hits Field rat at place 1 for 12", and ", Field rat fell" when it did.
std::string HitLine(const std::string& attacker, const std::string& target, int place, int dmg,
                    int hpLeft) {
    // The place arrives counted from 0 and is spoken one higher, so member 0 is heard as place 1.
    // hpLeft is the target's life after the hit; below 1 adds the death text.
    const std::string hit = Mess("rpgHit", attacker, target, place + 1, dmg);
    return hpLeft < 1 ? JoinSpoken({hit, Phrase(target, MessText("petSiWang"))}) : hit;
}

// "Field rat defends against Red fox".
std::string DefendLine(const std::string& defender, const std::string& attacker) {
    return Phrase(defender, Phrase(MessText("rpgDef"), attacker));
}

// A skill (card type above 100): its success or failure, named by actor and target,
// queued at once.
_tagSoundNode Skill(CRes& res, const Json::Value& result, const std::string& actor, int targetPos,
                    const std::string& targetName) {
    _tagSoundNode q;
    // In a skill report a dmg of -1 marks failure; any other value, 0 included, is told as a
    // success.
    const bool failed = JInt(result, "dmg") == -1;
    vesk::PushTableSound(q, failed ? "shanbi" : "skill");
    // For a skill the card type is itself the key into the skill table.
    const std::string skill = JString(res.GetSkillTabCmd(JInt(result, "cardType")), "name");
    vesk::PushText(q,
                   JoinSpoken({Mess(failed ? "rpgUseSkillFail" : "rpgUseSkillOk", actor,
                                    targetPos + 1, targetName, skill)}),
                   kSkillHold);
    return q;
}
}  // namespace

void CMapsUI::SelfAttack(const AttackRef& a, const Json::Value& result) {
    // Tells the attack of the player's own pet. Card type 100 is a sealed pet, above 100 a skill,
    // below 100 a card attack; the first two queue their own node and return early.
    const int petIndex = LegionPetIndex(a.srcMember);
    Json::Value* pet = NetE::JObjectAt(Player().Pets, petIndex);
    const std::string petName = Player().GetPetName(std::max(petIndex, 0));
    Json::Value* target = Member(a.dstSide, a.dstGroup, a.dstMember);
    const std::string targetName = target ? JString(*target, "name") : std::string();
    // Starts the real-time cool-down before the card type is looked at, so a sealed pet or a
    // failed skill has to wait as well. OnUpdate counts it down and Attack refuses until it
    // reaches 0.
    if (m_ZhanDou.IsRealTime()) vesk::SetMember(pet, "attackTime", m_ZhanDou.turnTime);
    const int cardType = JInt(result, "cardType");
    if (cardType == kSealed) {
        QueueBattle(Sealed(petName, 1.5f));
        return;
    }
    if (cardType > kSealed) {
        vesk::SetMember(pet, "hp", JInt(result, "sourceHp"));
        vesk::SetMember(target, "hp", JInt(result, "targetHp"));
        QueueBattle(Skill(Host().Res(), result, petName, a.dstMember, targetName));
        return;
    }
    _tagSoundNode q;
    // The steps are heard in the order they are pushed: card sound, attacker's extras, then the
    // sound and line of the outcome.
    PushCardSound(q, cardType);
    PushAttackerLine(q, petName, result);
    vesk::SetMember(pet, "hp", JInt(result, "sourceHp"));
    const int dmg = JInt(result, "dmg");
    // Damage below 1 is a miss: the dodge sound and the failure line are queued, and the target's
    // life is not written.
    if (dmg < 1) {
        vesk::PushTableSound(q, "shanbi");
        vesk::PushText(q, Phrase(petName, MessText("rpgAttackFail")), kHitHold);
    } else {
        // A monster that is hit plays the bSound named in its own record; a player's pet, or a
        // target that was not found, plays "beida2".
        vesk::PushTableSound(q, m_ZhanDou.AgainstMonsters() && target ? JString(*target, "bSound")
                                                                      : std::string("beida2"));
        const int hp = JInt(result, "targetHp");
        vesk::SetMember(target, "hp", hp);
        vesk::PushText(q, HitLine(petName, targetName, a.dstMember, dmg, hp), kHitHold);
    }
    QueueBattle(q);
    // The pet in the bottom row runs to the target. Without a cell for the pet there is no
    // animation at all; a missing target cell is caught inside AnimateAttack.
    if (engine::Node* mover = ColumnCell(kBottomCellTag, a.srcMember)) {
        AnimateAttack(mover, ColumnCell(kTargetCellTag, a.dstMember));
    }
}

void CMapsUI::MonsterAttack(const AttackRef& a, const Json::Value& result) {
    Json::Value* attacker = Member(a.srcSide, a.srcGroup, a.srcMember);
    const std::string name = attacker ? JString(*attacker, "name") : std::string();
    // The target can live in two places: the player's pets in Player().Pets, other members in the
    // battle record. Life has to be written to the right one, because DrawDie reads own pets
    // through the legion.
    const bool ownTarget = IsMyGroup(a.dstSide, a.dstGroup);
    const int petIndex = ownTarget ? LegionPetIndex(a.dstMember) : -1;
    Json::Value* target = ownTarget ? NetE::JObjectAt(Player().Pets, petIndex)
                                    : Member(a.dstSide, a.dstGroup, a.dstMember);
    const std::string petName = ownTarget ? Player().GetPetName(std::max(petIndex, 0)) : "";
    const std::string groupName = GroupName(a.dstSide, a.dstGroup);
    const std::string memberName = target && !ownTarget ? JString(*target, "name") : "";
    const int cardType = JInt(result, "cardType");
    if (cardType == kSealed) {
        QueueBattle(Sealed(name, 1.0f));
        return;
    }
    if (cardType > kSealed) {
        vesk::SetMember(attacker, "hp", JInt(result, "sourceHp"));
        if (ownTarget) vesk::SetMember(target, "hp", JInt(result, "targetHp"));
        QueueBattle(
            Skill(Host().Res(), result, name, a.dstMember, ownTarget ? petName : groupName));
        return;
    }
    _tagSoundNode q;
    // A monster's attack opens with the aSound of its own record instead of a card sound.
    vesk::PushTableSound(q, attacker ? JString(*attacker, "aSound") : std::string());
    PushAttackerLine(q, name, result);
    vesk::SetMember(attacker, "hp", JInt(result, "sourceHp"));
    const int dmg = JInt(result, "dmg");
    // A miss is told from the defender's side, as a defence against the attacker, while SelfAttack
    // tells it as a failed attack.
    if (dmg < 1) {
        vesk::PushTableSound(q, "shanbi");
        const std::string defender = ownTarget ? petName : JoinSpoken({groupName, memberName});
        vesk::PushText(q, DefendLine(defender, name), kHitHold);
    } else {
        vesk::PushTableSound(q, "beida2");
        const int hp = JInt(result, "targetHp");
        vesk::SetMember(target, "hp", hp);
        const std::string struck = ownTarget ? petName : JoinSpoken({groupName, memberName});
        vesk::PushText(q, HitLine(name, struck, a.dstMember, dmg, hp), kHitHold);
    }
    QueueBattle(q);
    // The bottom row shows the player's own legion, so the attacker moves only when the target
    // stands there.
    engine::Node* mover = ownTarget ? ColumnCell(kTargetCellTag, a.srcMember) : nullptr;
    if (mover != nullptr) AnimateAttack(mover, ColumnCell(kBottomCellTag, a.dstMember));
}

void CMapsUI::PlayerAttack(const AttackRef& a, const Json::Value& result) {
    Json::Value* attacker = Member(a.srcSide, a.srcGroup, a.srcMember);
    const std::string name = attacker ? JString(*attacker, "name") : std::string();
    const std::string srcGroupName = GroupName(a.srcSide, a.srcGroup);
    const bool ownTarget = IsMyGroup(a.dstSide, a.dstGroup);
    const int petIndex = ownTarget ? LegionPetIndex(a.dstMember) : -1;
    // The same split as in MonsterAttack between own pets and the battle record, but here a target
    // outside the own group is named by its member name alone.
    Json::Value* sideTarget = Member(a.dstSide, a.dstGroup, a.dstMember);
    Json::Value* target = ownTarget ? NetE::JObjectAt(Player().Pets, petIndex) : sideTarget;
    const std::string sideName = sideTarget ? JString(*sideTarget, "name") : std::string();
    const std::string targetName =
        ownTarget ? Player().GetPetName(std::max(petIndex, 0)) : sideName;
    const int cardType = JInt(result, "cardType");
    if (cardType == kSealed) {
        QueueBattle(Sealed(JoinSpoken({srcGroupName, name}), 1.5f));
        return;
    }
    const std::string who = JoinSpoken({srcGroupName, name});
    if (cardType > kSealed) {
        vesk::SetMember(attacker, "hp", JInt(result, "sourceHp"));
        if (ownTarget) vesk::SetMember(target, "hp", JInt(result, "targetHp"));
        QueueBattle(Skill(Host().Res(), result, who, a.dstMember, targetName));
        return;
    }
    _tagSoundNode q;
    PushCardSound(q, cardType);
    // The line of extras adds the attacker's place, so member 1 is heard as place 2. The hit and
    // miss lines use the group and member name without it.
    PushAttackerLine(q, JoinSpoken({who, Place(a.srcMember)}), result);
    vesk::SetMember(attacker, "hp", JInt(result, "sourceHp"));
    const int dmg = JInt(result, "dmg");
    if (dmg < 1) {
        vesk::PushTableSound(q, "shanbi");
        vesk::PushText(q, DefendLine(targetName, who), kHitHold);
    } else {
        vesk::PushTableSound(q, "beida2");
        const int hp = JInt(result, "targetHp");
        vesk::SetMember(target, "hp", hp);
        vesk::PushText(q, HitLine(who, targetName, a.dstMember, dmg, hp), kHitHold);
    }
    QueueBattle(q);
    engine::Node* mover = ownTarget ? ColumnCell(kTargetCellTag, a.srcMember) : nullptr;
    if (mover != nullptr) AnimateAttack(mover, ColumnCell(kBottomCellTag, a.dstMember));
}

void CMapsUI::DuiYouAttack(const AttackRef& a, const Json::Value& result) {
    Json::Value* attacker = Member(a.srcSide, a.srcGroup, a.srcMember);
    const std::string name = attacker ? JString(*attacker, "name") : std::string();
    const std::string srcGroupName = GroupName(a.srcSide, a.srcGroup);
    // A team mate's target is looked up in the battle record alone, with no case for the player's
    // own pets.
    Json::Value* target = Member(a.dstSide, a.dstGroup, a.dstMember);
    const std::string targetName = target ? JString(*target, "name") : std::string();
    const int cardType = JInt(result, "cardType");
    if (cardType == kSealed) {
        QueueBattle(Sealed(srcGroupName, 1.5f));
        return;
    }
    if (cardType > kSealed) {
        vesk::SetMember(target, "hp", JInt(result, "targetHp"));
        QueueBattle(Skill(Host().Res(), result, srcGroupName, a.dstMember, targetName));
        return;
    }
    _tagSoundNode q;
    PushCardSound(q, cardType);
    const std::string who = JoinSpoken({Phrase(MessText("rpgGroupMember"), srcGroupName), name});
    PushAttackerLine(q, who, result);
    vesk::SetMember(attacker, "hp", JInt(result, "sourceHp"));
    const int dmg = JInt(result, "dmg");
    if (dmg < 1) {
        vesk::PushTableSound(q, "shanbi");
        vesk::PushText(q, Phrase(who, MessText("rpgAttackFail")), kHitHold);
    } else {
        // Against monsters the struck one sounds by its own bSound, as in SelfAttack; in the other
        // types "beida2" is played.
        const bool monsters =
            m_ZhanDou.type == _ZHAN_DOU::kMPvE || m_ZhanDou.type == _ZHAN_DOU::kMPvME;
        vesk::PushTableSound(
            q, monsters && target ? JString(*target, "bSound") : std::string("beida2"));
        const int hp = JInt(result, "targetHp");
        vesk::SetMember(target, "hp", hp);
        vesk::PushText(q, HitLine(who, targetName, a.dstMember, dmg, hp), kHitHold);
    }
    QueueBattle(q);
    // No mover is passed for a team mate's attack, so the target shakes without anyone running to
    // it.
    AnimateAttack(nullptr, ColumnCell(kTargetCellTag, a.dstMember));
}

void CMapsUI::AnimateAttack(engine::Node* mover, engine::Node* target) {
    if (target == nullptr) return;
    if (mover != nullptr) {
        // The starting position is read before the run begins, so the second move can bring the
        // cell back to its column.
        const engine::Vec2 home = mover->GetPosition();
        mover->RunAction(
            engine::Sequence::Of(std::make_unique<engine::MoveTo>(0.5f, target->GetPosition()),
                                 std::make_unique<engine::MoveTo>(0.5f, home)));
    }
    // Each call builds a new action because the sequence takes ownership of its steps; one object
    // could not be used three times.
    auto left = [] { return std::make_unique<engine::MoveBy>(0.05f, engine::Vec2{-10, 0}); };
    auto right = [] { return std::make_unique<engine::MoveBy>(0.05f, engine::Vec2{10, 0}); };
    // The shake waits 0.5 seconds, the time the mover needs to arrive. Three moves of 10 to the
    // left and three to the right cancel out, so the cell ends where it started after 0.8 seconds
    // in all.
    target->RunAction(engine::Sequence::Of(std::make_unique<engine::DelayTime>(0.5f), left(),
                                           right(), left(), right(), left(), right()));
}

// [SECTION] Life marks.

void CMapsUI::SetDieMark(engine::Node* cell, int hp) {
    if (cell == nullptr) return;
    // Can be called repeatedly: a cell that already has the mark gets no second one, and life of 1
    // or more takes the mark away again, for instance after healing.
    if (hp < 1) {
        if (cell->GetChildByTag(kDieMarkTag) != nullptr) return;
        engine::Sprite* mark = engine::Sprite::Create("image/die.png");
        mark->SetAnchorPoint(engine::Vec2{0, 0});
        cell->AddChild(mark, 100, kDieMarkTag);
    } else {
        cell->RemoveChildByTag(kDieMarkTag);
    }
}

void CMapsUI::DrawExtHp(int side, int group, int member, int hp) {
    // Stores the life and updates the mark in one step: own pets in the legion and the bottom row,
    // others in the battle record and the target row.
    if (IsMyGroup(side, group)) {
        vesk::SetMember(LegionPet(member), "hp", hp);
        SetDieMark(ColumnCell(kBottomCellTag, member), hp);
    } else {
        vesk::SetMember(Member(side, group, member), "hp", hp);
        SetDieMark(ColumnCell(kTargetCellTag, member), hp);
    }
}

void CMapsUI::DrawDie(int side, int group, int member) {
    // Sets the mark from the stored life, so the new value must be written before the call. A pet
    // or member that cannot be found counts as life 0 and is marked dead.
    if (IsMyGroup(side, group)) {
        Json::Value* pet = LegionPet(member);
        SetDieMark(ColumnCell(kBottomCellTag, member), pet ? JInt(*pet, "hp") : 0);
    } else {
        Json::Value* m = Member(side, group, member);
        SetDieMark(ColumnCell(kTargetCellTag, member), m ? JInt(*m, "hp") : 0);
    }
}

// [SECTION] Groups out and the end.

void CMapsUI::CLI_RPG_ZHANDOU_SIWANG(Json::Value& msg) {
    if (m_nMode != 1) return;
    _ZHAN_DOU& z = m_ZhanDou;
    const int side = JInt(msg, "vsPos");
    const int group = JInt(msg, "objsPos");
    // With the own group out, no pet is ready and there is no target, so GetObjs gives null and
    // Attack does nothing. The battle mode stays on until CLI_RPG_ZHANDOU_RESULT ends it.
    if (IsMyGroup(side, group)) {
        z.readyMember = -1;
        z.targetGroup = -1;
        SpeakBattle(Phrase(MessText("rpgYou"), MessText("rpgPkLost")), kTurnHold);
        return;
    }
    // When the group being fought is beaten, target and turn are withdrawn until the next
    // CLI_RPG_ZHANDOU_BEGIN names a new opponent.
    if (side != z.mySide && group == z.targetGroup) {
        z.readyMember = -1;
        z.targetGroup = -1;
    }
    Json::Value* g = Group(side, group);
    const Json::Value& gv = g ? *g : Json::Value::nullSingleton();
    // Side 1 and group battles between players use the text that depends on sex; side 0 in kMPvME
    // is spoken by name alone. A group lost on side 0 in the other types is not announced.
    if (z.type == _ZHAN_DOU::kMPvMP || side == 1) {
        SpeakBattle(Phrase(GirlOrMan(gv), MessText("rpgPkLost")), kTurnHold);
    } else if (z.type == _ZHAN_DOU::kMPvME) {
        SpeakBattle(Phrase(JString(gv, "name"), MessText("rpgPkLost")), kTurnHold);
    }
}

void CMapsUI::CLI_RPG_ZHANDOU_RESULT(Json::Value& msg) {
    const int type = m_ZhanDou.type;
    // Counts finished battles of these three types while chickNum is 1, so a stored 4 becomes 5.
    // The save below is written whether or not the count changed.
    if ((type == _ZHAN_DOU::kPvE || type == _ZHAN_DOU::kMPvE || type == _ZHAN_DOU::kFastPvE) &&
        JInt(Player().SheJiao, "chickNum") == 1) {
        Json::Value& save = CSave::get();
        save["zhanDouCount"] = JInt(save, "zhanDouCount") + 1;
    }
    CSave::save();
    m_jMonsters = Json::nullValue;
    ChangeBJMusic();
    const int win = JInt(msg, "win");
    // A win value of 2 ends the battle without a result line, 0 is a loss, and other values are a
    // win with gold and item names.
    if (win != 2) {
        std::vector<std::string> won;
        const Json::Value& names = JMember(msg, "itemNames");
        for (Json::ArrayIndex k = 0; k < JSize(names); ++k) won.push_back(JString(JAt(names, k)));
        std::string items = JoinSpoken(won);
        // A win without items speaks the "wu" text in their place, so the sentence keeps all its
        // parts.
        if (items.empty()) items = MessText("wu");
        _tagSoundNode q;
        if (win != 0) {
            vesk::PushTableSound(q, "rpgwin");
            vesk::PushText(q, Mess("rpgWin", JInt(msg, "gold"), items), 2.0f);
        } else {
            vesk::PushTableSound(q, "rpglost");
            vesk::PushText(q, MessText("rpgLost"), 1.0f);
        }
        QueueBattle(q);
    }
    // The mode is reset before the redraw, because DrawCards would otherwise preselect the first
    // card as in a battle. From here on Attack, SelectCards and the turn, attack and group
    // handlers return at once.
    m_nMode = 0;
    m_vCardSelect.clear();
    DrawBottom();
    DrawCards();
    ClearObjs();
    m_ZhanDou.clear();
}

// [SECTION] Real-time cool-downs.

void CMapsUI::QueueBattle(const _tagSoundNode& node) {
    // Nothing is heard at this point: the node waits in m_battleSpeech until OnUpdate moves the
    // queue on.
    m_battleSpeech.Push(node);
}

void CMapsUI::SpeakBattle(const std::string& text, float hold) {
    _tagSoundNode q;
    vesk::PushText(q, text, hold);
    QueueBattle(q);
}

void CMapsUI::OnUpdate(float dt) {
    // One sink serves every frame: its functions capture nothing, so it depends on no particular
    // panel.
    static const vesk::SoundSink sink{
        [](const std::string& file) { PlaySound(file.c_str()); },
        [](const std::string& text) { SpeakMess(text, 0); },
    };
    // Placed before the real-time test, since turn-based battles use the speech queue as well.
    m_battleSpeech.Update(dt, sink);
    if (!m_ZhanDou.IsRealTime()) return;
    // dt is in seconds and the cool-downs in milliseconds: 0.25 becomes 250, and a fraction of a
    // millisecond is dropped.
    const int spent = static_cast<int>(dt * 1000);
    const Json::Value& legion = JMember(Player().Maps, "junTuan");
    for (Json::ArrayIndex k = 0; k < JSize(legion); ++k) {
        Json::Value* pet = LegionPet(static_cast<int>(k));
        if (pet == nullptr) continue;
        // Compared before subtracting: the server's value may sit at the bottom of the range.
        const int left = JInt(*pet, "attackTime");
        // The cool-down stops at 0: 3000 left minus 250 gives 2750, while 200 left gives 0 and not
        // -50. At 0 Attack lets the pet act again.
        vesk::SetMember(pet, "attackTime", left > spent ? left - spent : 0);
    }
}
