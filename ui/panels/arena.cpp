/*
 * Lets the player set up an arena, stake items on it, or join one that was found. The setup panel
 * gathers ten rule values, two amounts and a stake map, checks them and sends one create request.
 * The item panel writes straight into that map through a pointer, so it must not outlive the setup
 * panel; being pushed above it keeps that order. The search panel builds its rows from the
 * server's reply with texts from the setup panel's menu file, and its last row joins. Refusals are
 * message keys, with null meaning that the request may go out.
 */
#include "ui/panels/arena.h"

#include <cstdlib>

#include "data/datafile.h"
#include "data/format.h"
#include "data/player.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"

namespace mc = vesk::cmd;
using NetE::JAt;
using NetE::JHas;
using NetE::JInt;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

namespace {

constexpr const char kItemPicker[] = "CSelectSwitchTypeUI";
// Both checks of the available gold want more than this.
constexpr int kLeastGold = 999;

// The element of an item's array of texts at `value` ("" when there is none).
std::string RuleText(const Json::Value& item, int value) {
    // The rule's value is the position of its text: value 1 reads the second text of the item.
    return JString(JAt(JMember(item, "cmd"), value));
}

int RuleCount(const Json::Value& item) {
    return static_cast<int>(JSize(JMember(item, "cmd")));
}

// The legion rules and the living legion, the same for creating and joining.
const char* LegionRefusal(const Json::Value& rules) {
    CPlayer& player = Host().Player();
    // The first check that fails decides the message. The last one, CheckJunTuan, applies whatever
    // the rules say.
    if (JInt(rules, "zhuangBei") >= 1 && JSize(JMember(player.Maps, "junTuan")) >= 2)
        return "junTuanNoMatch";
    if (JInt(rules, "moShou") > 0 && player.CheckEquip()) return "euqipNoMatch";
    if (JInt(rules, "moShouZhuangBei") > 0 && player.CheckPetEquip()) return "petEuqipNoMatch";
    if (!player.CheckJunTuan()) return "junTuanFail";
    return nullptr;
}

// Sets the text of an item read from the file; an item that is no object is left alone.
void SetCmd(Json::Value& items, int index, const std::string& text) {
    if (Json::Value* item = NetE::JObjectAt(items, index)) (*item)["cmd"] = text;
}

// A typed amount: a whole number (negative allowed, to be refused), else false.
bool ParseAmount(const std::string& text, long long* out) {
    // At most 12 characters, which keeps the number well inside a long long.
    if (text.empty() || text.size() > 12) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    // A lone minus sign has no digits and is refused; "-5" passes here and is turned down by the
    // caller.
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return false;
    }
    *out = std::atoll(text.c_str());
    return true;
}

}  // namespace

// [SECTION] CLeiTaiSetupUI

CLeiTaiSetupUI::CLeiTaiSetupUI() : CStaticUI(kMenuFile, kType), m_jLeiTai(Json::objectValue) {
    // A menu that did not load as a list becomes an empty one, so the code below can index it and
    // the count agrees.
    if (!m_jItems.isArray()) {
        m_jItems = Json::Value(Json::arrayValue);
        m_nCount = 0;
    }
    // The patterns are saved before the items are overwritten, since each new amount is formatted
    // from the pattern and not from the text shown last. The order is gold, krocoin, stake, which
    // must match the item order.
    for (int k = 0; k < 3; ++k) m_sTemplate[k] = JString(JAt(m_jItems, kGoldItem + k), "cmd");
    if (m_nCount > kStakeItem) {
        SetCmd(m_jItems, kGoldItem, vesk::Format(m_sTemplate[0], 0));
        SetCmd(m_jItems, kKrocoinItem, vesk::Format(m_sTemplate[1], 0));
        SetCmd(m_jItems, kStakeItem, vesk::Format(m_sTemplate[2], MessText("wu")));
    }
    OnCmd(mc::CLI_RPG_CREATE_LEITAI, [this](Json::Value& m) { CLI_RPG_CREATE_LEITAI(m); });
    SpeakItem(m_nFocus);
}

std::string CLeiTaiSetupUI::ItemText(int index) const {
    // The first ten items are rules whose text follows the chosen value. The others show a single
    // text, or the first of several, as the create item does.
    if (index >= 0 && index < 10) {
        return RuleText(JAt(m_jItems, index), JInt(m_jLeiTai, kLeiTaiRules[index]));
    }
    const Json::Value& cmd = JMember(JAt(m_jItems, index), "cmd");
    return cmd.isArray() ? JString(JAt(cmd, 0)) : JString(cmd);
}

void CLeiTaiSetupUI::OnOneSlide(int index) {
    // Sliding within the focused item is ignored, so it is not spoken again at each step.
    if (m_nCount <= 0 || index < 0 || index >= m_nCount || index == m_nFocus) return;
    SetFocus(index);
    PlayChose();
    SpeakItem(m_nFocus);
}

void CLeiTaiSetupUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    if (m_nFocus < 10) {
        const int count = RuleCount(JAt(m_jItems, m_nFocus));
        // Without texts there is nothing to choose, and the modulo below would divide by zero.
        if (count <= 0) return;
        const char* rule = kLeiTaiRules[m_nFocus];
        // Steps to the next text and wraps: with 3 texts the value goes 0, 1, 2, 0.
        m_jLeiTai[rule] = (JInt(m_jLeiTai, rule) + 1) % count;
        SpeakItem(m_nFocus);
    } else if (m_nFocus == kGoldItem || m_nFocus == kKrocoinItem) {
        OpenField("inputNum");
    } else if (m_nFocus == kStakeItem) {
        // The new panel gets the address of this panel's own map, so a confirmed item is there as
        // soon as that panel is popped.
        PushPanel(new CSelectLTItemUI(&m_mStake));
    } else if (m_nFocus == kCreateItem) {
        Create();
    }
}

void CLeiTaiSetupUI::OnEndFromInput(std::string text) {
    // The focus tells which amount was typed, as the text arrives without any mark of its item.
    if (m_nFocus != kGoldItem && m_nFocus != kKrocoinItem) return;
    // An empty answer keeps the earlier amount and says nothing.
    if (text.empty()) return;
    long long amount = 0;
    if (!ParseAmount(text, &amount) || amount < 0) {
        SpeakKey("inputMessFail");
        return;
    }
    const CPlayer& player = Host().Player();
    const bool gold = m_nFocus == kGoldItem;
    const long long available = gold ? player.AvailableGold() : player.AvailableKROCoin();
    // Staking everything is allowed; only more than the available amount is refused.
    if (amount > available) {
        SpeakKey(gold ? "goldNotEnough" : "krocoinNotEnough");
        return;
    }
    m_jLeiTai[gold ? "gold" : "krocoin"] = static_cast<int>(amount);
    SetCmd(m_jItems, m_nFocus, vesk::Format(m_sTemplate[gold ? 0 : 1], static_cast<int>(amount)));
    SpeakItem(m_nFocus);
}

void CLeiTaiSetupUI::OnEnter() {
    // PopUI calls this when the panel above goes away. The stake text is rebuilt only when the
    // focus is on it and something has been staked.
    if (m_nFocus != kStakeItem || m_mStake.empty() || m_nCount <= kStakeItem) return;
    std::string list;
    // Each entry is a count and a name, shown name first: 3 of an item become "name:3,", with the
    // comma kept after the last one too.
    for (const auto& [id, entry] : m_mStake)
        list += vesk::Format("%s:%d,", entry.second, entry.first);
    SetCmd(m_jItems, kStakeItem, vesk::Format(m_sTemplate[2], list));
    SpeakItem(m_nFocus);
}

const char* CLeiTaiSetupUI::Refusal() const {
    CPlayer& player = Host().Player();
    // Strictly more is needed: 999 is refused and 1000 passes. This is a condition only; nothing
    // is deducted here.
    if (player.AvailableGold() <= kLeastGold) return "goldNotEnough";
    const int group = JInt(m_jLeiTai, "groupMode");
    const int sect = JInt(m_jLeiTai, "shiMenMode");
    const int pk = JInt(m_jLeiTai, "pkMode");
    // The three modes exclude one another, and group and sect mode also need the player to lead a
    // group or be in a sect. With groupMode 1 and pkMode 1 even a leader is refused.
    if (group > 0 && (sect > 0 || pk > 0 || !player.LeadsGroup())) return "leiTaiModeError";
    if (sect > 0 && (group > 0 || pk > 0 || !player.InSect())) return "leiTaiModeError";
    if (pk > 0 && (group > 0 || sect > 0)) return "leiTaiModeError";
    // One kind of stake is enough, be it gold, krocoin or an item.
    if (JInt(m_jLeiTai, "gold") == 0 && JInt(m_jLeiTai, "krocoin") == 0 && m_mStake.empty())
        return "leiTaiYaZhuError";
    const int species = player.GetPetId(0);
    switch (JInt(m_jLeiTai, "zhuanZhi")) {
        case 1:
            if (species <= 100020) return "zhiYeNoMatch";
            break;
        case 2:
            if (species < 100026) return "zhiYeNoMatch";
            break;
        case 3:
            if (species > 100015) return "zhiYeNoMatch";
            break;
        default:
            break;
    }
    return LegionRefusal(m_jLeiTai);
}

Json::Value CLeiTaiSetupUI::CreateRequest() const {
    // A copy: the stake is built afresh on every attempt, so a refused creation retried
    // sends each item once.
    Json::Value leiTai = m_jLeiTai;
    // Sent as an empty array when no item is staked, so the request has the same shape each time.
    Json::Value items(Json::arrayValue);
    for (const auto& [id, entry] : m_mStake) {
        Json::Value item(Json::objectValue);
        item["itemid"] = id;
        item["num"] = entry.first;
        items.append(std::move(item));
    }
    leiTai["items"] = std::move(items);
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_CREATE_LEITAI;
    msg["leiTai"] = std::move(leiTai);
    return msg;
}

void CLeiTaiSetupUI::Create() {
    if (const char* refusal = Refusal()) {
        SpeakKey(refusal);
        return;
    }
    Json::Value msg = CreateRequest();
    // The panel stays open with its choices; the outcome is spoken when the server's answer
    // arrives.
    Host().SendJson(msg);
}

void CLeiTaiSetupUI::CLI_RPG_CREATE_LEITAI(const Json::Value& msg) {
    // A reply without a result reads as -1 and, like an unknown code, says nothing.
    switch (JInt(msg, "result", -1)) {
        case 0:
            SpeakKey("leiTaiCreateOk");
            break;
        case 1:
            SpeakKey("leiTaiCreateError1");
            break;
        case 2:
            SpeakKey("leiTaiCreateError2");
            break;
        default:
            break;
    }
}

// [SECTION] CSelectLTItemUI

CSelectLTItemUI::CSelectLTItemUI(LeiTaiStake* stake)
    : CStaticUI(kMenuFile, kType), m_pStake(stake) {
    // The handlers go by item position: choose the item, type the number, confirm.
    OnItems({
        [this] {
            // The earlier choice is cleared first, so leaving the picker without choosing leaves
            // id 0, which Confirm refuses.
            m_nItemId = 0;
            m_sItemName.clear();
            Json::Value arg(Json::objectValue);
            arg["pick"] = 1;
            Host().OpenPanel(kItemPicker, arg);
        },
        AskInput("inputNum"),
        [this] { Confirm(); },
    });
}

void CSelectLTItemUI::SetChosenItem(int itemId, const std::string& name) {
    m_nItemId = itemId;
    m_sItemName = name;
}

void CSelectLTItemUI::Confirm() {
    const std::string text = JString(JAt(m_jItems, 1), "value");
    int count = 0;
    // Nine digits at most, so the largest value, 999999999, still fits an int. An empty text, a
    // sign or a letter leaves the count at 0.
    bool digits = !text.empty() && text.size() <= 9;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (digits) count = std::atoi(text.c_str());
    if (m_nItemId == 0 || count <= 0) {
        SpeakKey("inputMessFail");
        return;
    }
    if (!Host().Player().CheckItems(m_nItemId, count)) {
        SpeakKey("itemNotEnough");
        return;
    }
    // The map is keyed by item, so confirming the same one again replaces its count: 3 and then 5
    // gives 5, not 8. It must be stored before PopUI, whose OnEnter call reads the map.
    if (m_pStake != nullptr) (*m_pStake)[m_nItemId] = {count, m_sItemName};
    if (CListTouch* stack = Stack()) stack->PopUI();  // this panel is gone now
}

// [SECTION] CRpgSearchtLeiTaiUI

CRpgSearchtLeiTaiUI::CRpgSearchtLeiTaiUI() : CStaticUI("", kType), m_jRules(Json::objectValue) {
    OnCmd(mc::CLI_RPG_SEARCH_LEITAI, [this](Json::Value& m) { CLI_RPG_SEARCH_LEITAI(m); });
    OnCmd(mc::CLI_RPG_JION_LEITAI, [this](Json::Value& m) { CLI_RPG_JION_LEITAI(m); });
}

void CRpgSearchtLeiTaiUI::CLI_RPG_SEARCH_LEITAI(const Json::Value& msg) {
    const Json::Value& leiTai = JMember(msg, "leiTai");
    // A failed search leaves the rows and rules of the previous one in place.
    if (!leiTai.isObject()) {
        SpeakKey("rpgSearchFail");
        return;
    }
    Json::Value file;
    ReadFileToJson(CLeiTaiSetupUI::kMenuFile, file, true);
    // The mode decides what joining asks for: 0 needs a group leader, 1 a sect member, and 2 adds
    // no such condition.
    if (JInt(leiTai, "groupMode") >= 1) {
        m_nMode = 0;
    } else if (JInt(leiTai, "shiMenMode") > 0) {
        m_nMode = 1;
    } else {
        m_nMode = 2;
    }
    // Joining is checked later, when the player slides, so the rules are copied out of the reply,
    // starting from an empty object so that none remains from an earlier search.
    m_jRules = Json::Value(Json::objectValue);
    for (const char* rule :
         {"zhuanZhi", "zhuangBei", "moShou", "moShouZhuangBei", "resumeHp", "tianGangQi"}) {
        m_jRules[rule] = JInt(leiTai, rule);
    }
    Json::Value items(Json::arrayValue);
    auto add = [&items](const std::string& text) {
        Json::Value item(Json::objectValue);
        item["cmd"] = text;
        items.append(std::move(item));
    };
    for (int j = 0; j < 10; ++j) {
        const int value = JInt(leiTai, kLeiTaiRules[j]);
        // Rules at 0 are left out, except rule 8, and rule 2 in mode 2. A row's position therefore
        // says nothing about which rule it shows.
        if (value != 0 || j == 8 || (j == 2 && m_nMode == 2)) add(RuleText(JAt(file, j), value));
    }
    const std::string goldTemplate = JString(JAt(file, CLeiTaiSetupUI::kGoldItem), "cmd");
    const std::string krocoinTemplate = JString(JAt(file, CLeiTaiSetupUI::kKrocoinItem), "cmd");
    const std::string stakeTemplate = JString(JAt(file, CLeiTaiSetupUI::kStakeItem), "cmd");
    if (JInt(leiTai, "gold") > 0) add(vesk::Format(goldTemplate, JInt(leiTai, "gold")));
    if (JInt(leiTai, "krocoin") > 0) add(vesk::Format(krocoinTemplate, JInt(leiTai, "krocoin")));
    if (JHas(leiTai, "items")) {
        std::string list;
        const Json::Value& stake = JMember(leiTai, "items");
        for (Json::ArrayIndex k = 0; k < JSize(stake); ++k) {
            list += vesk::Format("%s:%d,", JString(stake[k], "itemname"), JInt(stake[k], "num"));
        }
        add(vesk::Format(stakeTemplate, list));
    }
    const Json::Value& last = JMember(JAt(file, CLeiTaiSetupUI::kCreateItem), "cmd");
    // The final item's second text is the join.
    add(last.isArray() ? JString(JAt(last, JSize(last) > 1 ? 1 : 0)) : JString(last));
    // The join row was added last, and OnOneRightSlide relies on that position.
    SetItems(std::move(items));
}

const char* CRpgSearchtLeiTaiUI::Refusal() const {
    CPlayer& player = Host().Player();
    if (player.AvailableGold() <= kLeastGold) return "goldNotEnough";
    if (m_nMode == 0 && !player.LeadsGroup()) return "noGroup";
    if (m_nMode == 1 && !player.InSect()) return "notShiMen";
    const int species = player.GetPetId(0);
    const int zhuanZhi = JInt(m_jRules, "zhuanZhi");
    if (zhuanZhi == 1 && species < 100021) return "zhiYeNoMatch";
    if (zhuanZhi == 2 && species > 100015) return "zhiYeNoMatch";
    return LegionRefusal(m_jRules);
}

void CRpgSearchtLeiTaiUI::OnOneRightSlide() {
    // Only the last row acts; the rows above it just describe the arena, and a slide on them makes
    // no sound.
    if (m_nCount <= 0 || m_nFocus != m_nCount - 1) return;
    PlayClick();
    if (const char* refusal = Refusal()) {
        SpeakKey(refusal);
        return;
    }
    Host().SendCmd(mc::CLI_RPG_JION_LEITAI);
}

void CRpgSearchtLeiTaiUI::CLI_RPG_JION_LEITAI(const Json::Value& msg) {
    static const char* const kAnswers[] = {"leiTaiJionOk", "leiTaiJionFail1", "leiTaiJionFail2",
                                           "leiTaiJionFail3", "leiTaiJionFail4"};
    const int result = JInt(msg, "result", -1);
    // The result is the index into the table: 0 is the success text and 2 speaks
    // "leiTaiJionFail2". The bounds must follow the table's length when an answer is added.
    if (result >= 0 && result <= 4) SpeakKey(kAnswers[result]);
}

// [SECTION] The family's registry rows

void vesk::RegisterArenaFamily() {
    // The item panel keeps a pointer to a stake, so its factory is written out with a static map,
    // which stays valid for as long as a panel made from it lives.
    AddPanels({
        Row<CLeiTaiSetupUI>("CLeiTaiSetupUI", CLeiTaiSetupUI::kType, CLeiTaiSetupUI::kMenuFile),
        PanelEntry{"CSelectLTItemUI", CSelectLTItemUI::kType, CSelectLTItemUI::kMenuFile,
                   [](const Json::Value&) -> CUIBase* {
                       // Opened alone it adds to a stake of its own, which nothing reads.
                       static LeiTaiStake alone;
                       return new CSelectLTItemUI(&alone);
                   }},
        Row<CRpgSearchtLeiTaiUI>("CRpgSearchtLeiTaiUI", CRpgSearchtLeiTaiUI::kType, ""),
    });
}
