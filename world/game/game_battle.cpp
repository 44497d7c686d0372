/*
 * Runs a fight between a player's legion pets and a line of monsters, either turn by turn or in a
 * fast mode paced by cool-downs, and builds the messages that show it to the client. Start has to
 * succeed first; then PlayerAttack takes the player's blows, while Tick drives the monsters in
 * fast mode and plays for a player who is slow or on auto. A blow passes through PlayCards and
 * Strike to CheckEnd, which closes the fight and fills the outcome. Pet health lives in the
 * caller's record, monster health in the battle, and messages are appended in the order things
 * happen.
 */
#include "world/game/game_battle.h"

#include <algorithm>

#include "net/json_safe.h"
#include "world/game/battle_shared.h"
#include "world/game/game_data.h"
#include "world/game/legion.h"

namespace vesk::world::game {

namespace {

using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JString;

constexpr int kMonsterSide = 0;
constexpr int kPlayerSide = 1;
constexpr int kCardCombo = 0;  // the result's card type for several cards at once

}  // namespace

// [SECTION] The hand

Card CHand::Draw(std::mt19937* rng) {
    Card c;
    c.num = Roll(rng, 1, 3);
    c.type = Roll(rng, 1, 5);
    return c;
}

void CHand::Deal(std::mt19937* rng) {
    cards_.clear();
    for (int i = 0; i < kSize; ++i) cards_.push_back(Draw(rng));
}

// Positions outside the hand are skipped. The others are redrawn in place, so the hand keeps its
// size and the untouched cards keep their positions.
void CHand::Replace(const std::vector<int>& positions, std::mt19937* rng) {
    for (int p : positions) {
        if (p >= 0 && p < static_cast<int>(cards_.size())) cards_[p] = Draw(rng);
    }
}

Json::Value CHand::Message() const {
    Json::Value m(Json::objectValue);
    m["cmd"] = CLI_RPG_UPDATE_CARDS;
    Json::Value& list = m["cards"] = Json::Value(Json::arrayValue);
    for (const Card& c : cards_) {
        Json::Value card(Json::objectValue);
        card["num"] = c.num;
        card["type"] = c.type;
        list.append(card);
    }
    return m;
}

// Adds up the effects of the chosen cards. The list must hold at least one valid position, as the
// first is read unchecked. For example, a type 1 card of 3 with a type 3 card of 2 gives 9 + 2 =
// 11, and the combo adds 11 / 5 + 2 = 4, making 15.
CardPlay PlayCards(const CHand& hand, const std::vector<int>& cards, int petid) {
    CardPlay play;
    int skill = 0;
    for (int p : cards) {
        const Card& c = hand.cards()[p];
        switch (c.type) {
            case 1:
                play.bonus += 3 * c.num;
                break;
            case 2:
                play.fangYu = 1;
                break;
            case 3:
                play.bonus += c.num;
                break;
            case 4:
                play.addHp += 10 * c.num;
                break;
            default:
                // The last digit of the pet's id picks the skill: 100023 gives 104. Skill numbers
                // lie above 100, which is how Strike tells them from plain card types.
                skill = 101 + (petid % 10);
                break;
        }
    }
    // Several cards together report 0 whatever they are, so Strike adds a skill's power only for a
    // skill card played alone.
    play.cardType = cards.size() > 1 ? kCardCombo : (skill ? skill : hand.cards()[cards[0]].type);
    if (cards.size() > 1) play.bonus += play.bonus / 5 + 2;  // a combo strikes harder
    return play;
}

// [SECTION] Setting up

CBattle::CBattle(const CGameData& data, Type type, const std::vector<int>& monsterIds, int bossId,
                 std::mt19937* rng)
    : data_(data),
      type_(type),
      rng_(rng),
      monsters_(LineUpMonsters(data, monsterIds, bossId)),
      bossId_(bossId) {}

int CBattle::PetStat(const Json::Value& pet, const char* key) const {
    return game::PetStat(data_, pet, key);
}

int CBattle::LivingMonsters() const {
    return game::LivingMonsters(monsters_);
}

int CBattle::FirstLivingMonster() const {
    return game::FirstLivingMonster(monsters_);
}

Json::Value CBattle::Ready(int side, int member, const std::string& name) const {
    Json::Value m(Json::objectValue);
    m["cmd"] = CLI_RPG_ATTACK_REDAY;
    m["pos"] = PackPos(side, 0, member);
    m["time"] = static_cast<int>(kTurnMs);
    m["name"] = name;
    return m;
}

// Returns false, with no message sent, when the legion has no living pet or there are no monsters.
// The opening message goes out before the first turn is announced.
bool CBattle::Start(Json::Value& record, const std::string& playerName, uint32_t now, Outbox* out) {
    playerName_ = playerName;
    int first = NextLivingMember(record, -1);
    if (first < 0 || monsters_.empty()) return false;
    Json::Value start(Json::objectValue);
    start["cmd"] = type_ == kFastPve ? CLI_RPG_FAST_PVE : CLI_RPG_PVE;
    start["result"] = 0;
    Json::Value& list = start["monsters"] = Json::Value(Json::arrayValue);
    for (const Monster& m : monsters_) {
        list.append(MonsterEntry(m, bossId_));
    }
    if (type_ == kFastPve) {
        start["FastTime"] = kFastSeconds;
        Json::Value& pets = start["pets"] = Json::Value(Json::arrayValue);
        const int count = static_cast<int>(JMember(JMember(record, "Maps"), "junTuan").size());
        for (int i = 0; i < count; ++i) {
            Json::Value p(Json::objectValue);
            p["attackTime"] = 0;
            pets.append(p);
        }
    }
    out->push_back(start);
    lastMonsterStrike_ = now;
    // Set back by a whole cool-down so that the first blow in fast mode is accepted at once. The
    // unsigned difference stays right even when this wraps below zero.
    lastPlayerStrike_ = now - kFastSeconds * 1000;
    if (type_ == kPve) BeginPlayerTurn(record, first, now, out);
    return true;
}

// Hands the turn to one pet and restarts the clock that Tick measures the wait by.
void CBattle::BeginPlayerTurn(Json::Value& record, int member, uint32_t now, Outbox* out) {
    (void)record;
    ready_ = member;
    turnStart_ = now;
    defending_ = false;
    out->push_back(Ready(kPlayerSide, member, playerName_));
}

// [SECTION] Blows

bool CBattle::PlayerAttack(Json::Value& record, CHand* hand, const Json::Value& request,
                           uint32_t now, Outbox* out) {
    // False means the request was turned down before anything changed; true means it was dealt
    // with, even if the blow was void for coming too early.
    if (over_) return false;
    // The attacker is not taken from the request: fast mode uses the first living pet, a
    // turn-based fight the one whose turn it is.
    int member = type_ == kFastPve ? NextLivingMember(record, -1) : ready_;
    Json::Value* pet = LegionPet(record, member);
    if (!pet || JInt(*pet, "hp") <= 0) return false;

    // The cards: distinct positions of the hand, no more than the pet may play.
    std::vector<int> cards;
    if (!ReadCardPos(request, static_cast<int>(hand->cards().size()),
                     std::max(1, PetStat(*pet, "cardNum")), &cards))
        return false;
    int target = JInt(request, "targetPos", -1);
    if (target < 0 || target >= static_cast<int>(monsters_.size())) return false;
    // A blow at a fallen monster goes to the first one still standing.
    if (monsters_[target].hp <= 0) target = FirstLivingMonster();

    // The 200 ms forgive a blow that arrives slightly early. A void blow does not move
    // lastPlayerStrike_ and uses up no cards, so it does not lengthen the wait.
    if (type_ == kFastPve &&
        now - lastPlayerStrike_ + 200 < static_cast<uint32_t>(kFastSeconds * 1000)) {
        // Struck before the cool-down ended: the blow is void.
        Json::Value r(Json::objectValue);
        r["cmd"] = CLI_RPG_ATTACK;
        r["sourceNonuse"] = 1;
        r["sourceVSPos"] = kPlayerSide;
        r["sourceObjsPos"] = 0;
        r["sourceMemberPos"] = member;
        r["hp"] = JInt(*pet, "hp");
        out->push_back(r);
        return true;
    }
    lastPlayerStrike_ = now;
    Strike(record, hand, member, cards, target, out);
    if (CheckEnd(record, out)) return true;
    if (type_ == kPve) {
        // The turn passes to the next living pet after this one, and once none is left the
        // monsters strike. With pets 0 and 2 alive the order is 0, 2, monsters, 0. The end is
        // checked before a new turn begins, so a living pet is there to take it.
        int next = NextLivingMember(record, member);
        if (next >= 0) {
            BeginPlayerTurn(record, next, now, out);
        } else {
            MonstersStrike(record, now, out);
            if (CheckEnd(record, out)) return true;
            BeginPlayerTurn(record, NextLivingMember(record, -1), now, out);
        }
    }
    return true;
}

void CBattle::Strike(Json::Value& record, CHand* hand, int member, std::vector<int> cards,
                     int target, Outbox* out) {
    Json::Value& pet = *LegionPet(record, member);
    Monster& foe = monsters_[target];
    const CardPlay play = PlayCards(*hand, cards, JInt(pet, "petid"));
    const int bonus = play.bonus, addHp = play.addHp, fangYu = play.fangYu;
    const int cardType = play.cardType;
    // The cards are replaced only after PlayCards has read them, since new ones take the same
    // positions.
    hand->Replace(cards, rng_);

    const int maxHp = std::max(1, PetStat(pet, "maxHp"));
    // Healing comes before the blow and stops at the maximum: 95 of 100 with 20 healed gives 100,
    // though the message still reports 20.
    int hp = std::min(maxHp, JInt(pet, "hp") + addHp);
    pet["hp"] = hp;
    defending_ = defending_ || fangYu > 0;

    const int foeDodge = JInt(foe.row, "shanBiLv");
    // The dodge value is a percentage: with 15, rolls 0 to 14 dodge.
    const bool dodged = Roll(rng_, 0, 99) < foeDodge;
    int dmg = 0;
    if (!dodged) {
        int attack = Roll(rng_, PetStat(pet, "minGongJi"), PetStat(pet, "maxGongJi")) + bonus;
        if (cardType > 100) attack += JInt(data_.Skill(cardType), "power");
        // A blow that lands takes at least 1: an attack of 30 against a defence of 42 still does
        // 1.
        dmg = std::max(1, attack - JInt(foe.row, "fangYu"));
        foe.hp = std::max(0, foe.hp - dmg);
        // A monster is listed once, because PlayerAttack turns blows away from those already
        // fallen.
        if (foe.hp == 0) outcome_.killed.push_back(foe.id);
    } else if (cardType > 100) {
        dmg = -1;  // a skill that missed
    }

    Json::Value r(Json::objectValue);
    r["cmd"] = CLI_RPG_ATTACK;
    r["sourceNonuse"] = 0;
    r["sourceVSPos"] = kPlayerSide;
    r["sourceObjsPos"] = 0;
    r["sourceMemberPos"] = member;
    r["targetVSPos"] = kMonsterSide;
    r["targetObjsPos"] = 0;
    r["targetMemberPos"] = target;
    r["hp"] = hp;
    Json::Value& res = r["result"] = Json::Value(Json::objectValue);
    res["cardType"] = cardType;
    res["dmg"] = dmg;
    res["sourceHp"] = hp;
    res["targetHp"] = foe.hp;
    res["fangYu"] = fangYu;
    res["shanBiLv"] = 0;
    res["addHp"] = addHp;
    r["extTHp"] = Json::Value(Json::arrayValue);
    r["extSHp"] = Json::Value(Json::arrayValue);
    out->push_back(r);
    out->push_back(hand->Message());
}

// Plays the monsters' whole round in one call: each one standing strikes once in line order,
// stopping early if the last pet falls.
void CBattle::MonstersStrike(Json::Value& record, uint32_t now, Outbox* out) {
    ready_ = -1;
    for (size_t i = 0; i < monsters_.size(); ++i) {
        if (monsters_[i].hp <= 0) continue;
        if (NextLivingMember(record, -1) < 0) break;
        out->push_back(Ready(kMonsterSide, static_cast<int>(i), std::string()));
        MonsterStrike(record, static_cast<int>(i), out);
    }
    lastMonsterStrike_ = now;
}

void CBattle::MonsterStrike(Json::Value& record, int index, Outbox* out) {
    Monster& m = monsters_[index];
    // The monster picks one of the living legion pets.
    std::vector<int> living;
    for (int p = NextLivingMember(record, -1); p >= 0; p = NextLivingMember(record, p))
        living.push_back(p);
    if (living.empty()) return;
    int target = living[Roll(rng_, 0, static_cast<int>(living.size()) - 1)];
    Json::Value& pet = *LegionPet(record, target);
    const bool dodged = Roll(rng_, 0, 99) < PetStat(pet, "shanBiLv");
    int dmg = 0;
    if (!dodged) {
        int attack = Roll(rng_, JInt(m.row, "minGongJi"), JInt(m.row, "maxGongJi"));
        // The boss strikes half as hard again, and defending halves what is left after the pet's
        // defence. An attack of 21 becomes 31, less a defence of 7 is 24, and 12 when defended.
        if (m.id == bossId_) attack += attack / 2;
        dmg = std::max(1, attack - PetStat(pet, "fangYu"));
        if (defending_) dmg = std::max(1, dmg / 2);
        pet["hp"] = std::max(0, JInt(pet, "hp") - dmg);
    }
    Json::Value r(Json::objectValue);
    r["cmd"] = CLI_RPG_ATTACK;
    r["sourceNonuse"] = 0;
    r["sourceVSPos"] = kMonsterSide;
    r["sourceObjsPos"] = 0;
    r["sourceMemberPos"] = index;
    r["targetVSPos"] = kPlayerSide;
    r["targetObjsPos"] = 0;
    r["targetMemberPos"] = target;
    r["hp"] = m.hp;
    Json::Value& res = r["result"] = Json::Value(Json::objectValue);
    res["cardType"] = 1;
    res["dmg"] = dmg;
    res["sourceHp"] = m.hp;
    res["targetHp"] = JInt(pet, "hp");
    res["fangYu"] = 0;
    res["shanBiLv"] = 0;
    res["addHp"] = 0;
    r["extTHp"] = Json::Value(Json::arrayValue);
    r["extSHp"] = Json::Value(Json::arrayValue);
    out->push_back(r);
}

// Called after blows from either side. Once over_ is set, PlayerAttack and Tick do nothing more,
// so the rewards are added only once.
bool CBattle::CheckEnd(Json::Value& record, Outbox* out) {
    const bool monstersOut = LivingMonsters() == 0;
    const bool legionOut = NextLivingMember(record, -1) < 0;
    if (!monstersOut && !legionOut) return false;
    over_ = true;
    ready_ = -1;
    Json::Value siWang(Json::objectValue);
    siWang["cmd"] = CLI_RPG_ZHANDOU_SIWANG;
    // Names the side that has fallen, not the winner.
    siWang["vsPos"] = monstersOut ? kMonsterSide : kPlayerSide;
    siWang["objsPos"] = 0;
    out->push_back(siWang);
    outcome_.win = monstersOut;
    if (monstersOut) {
        for (const Monster& m : monsters_) {
            // The boss pays three times its gold and experience: a row with 50 gold yields 150.
            const int times = m.id == bossId_ ? 3 : 1;
            outcome_.gold += JInt(m.row, "gold") * times;
            outcome_.expe += JInt(m.row, "expe") * times;
            const Json::Value& drops = JMember(m.row, "drop");
            // Half the monsters leave one of their drops (a boss always does).
            if (drops.isArray() && !drops.empty() && (m.id == bossId_ || Roll(rng_, 0, 1) == 1))
                outcome_.items.push_back(
                    JInt(JAt(drops, Roll(rng_, 0, static_cast<int>(drops.size()) - 1))));
        }
    }
    return true;
}

// [SECTION] Time

void CBattle::Tick(Json::Value& record, CHand* hand, uint32_t now, Outbox* out) {
    if (over_) return;
    if (type_ == kFastPve) {
        // At each interval only the first monster standing strikes, not the whole line as in a
        // turn-based round.
        if (now - lastMonsterStrike_ >= kMonsterEveryMs) {
            int i = FirstLivingMonster();
            if (i >= 0) {
                MonsterStrike(record, i, out);
                lastMonsterStrike_ = now;
                CheckEnd(record, out);
            }
        }
        // The monster's blow above may just have ended the fight, so that is tested again before
        // the automatic strike.
        if (!over_ && auto_ &&
            now - lastPlayerStrike_ >= static_cast<uint32_t>(kFastSeconds * 1000)) {
            Json::Value request(Json::objectValue);
            // The automatic blow is built like a client's request and so passes the same checks in
            // PlayerAttack. Appending to the missing key creates the array.
            request["cardPos"].append(0);
            request["targetPos"] = std::max(FirstLivingMonster(), 0);
            PlayerAttack(record, hand, request, now, out);
        }
        return;
    }
    if (ready_ < 0) return;
    // Unsigned subtraction gives the right waiting time even when the millisecond clock has
    // wrapped round since the turn began.
    const uint32_t waited = now - turnStart_;
    if (waited >= kTurnMs || (auto_ && waited >= kAutoDelayMs)) {
        // The turn is played for the player: the first card at the first monster standing.
        Json::Value request(Json::objectValue);
        request["cardPos"].append(0);
        request["targetPos"] = std::max(FirstLivingMonster(), 0);
        PlayerAttack(record, hand, request, now, out);
    }
}

}  // namespace vesk::world::game
