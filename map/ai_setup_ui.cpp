#include "map/ai_setup_ui.h"

#include <cstdint>
#include <cstdlib>

#include "ui/game_host.h"
#include "data/format.h"
#include "data/player.h"
#include "map/map_game.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "ui/list_touch.h"

using NetE::JInt;
using NetE::JMember;
using NetE::JSize;

namespace {

// The strategy member each menu item edits, in menu file order.
constexpr const char* kMembers[] = {"useSkill",  "autoResumeHp", "hpResumeRate", "resumeObj",
                                    "attackObj", "useCardMode",  "cardSort"};
constexpr int kMemberCount = sizeof(kMembers) / sizeof(kMembers[0]);

// The sum of (c - '0') over every character: the form check of the digit orderings.
int DigitSum(const std::string& text) {
    int sum = 0;
    for (char c : text) sum += c - '0';
    return sum;
}

}  // namespace

CAiSetupUI::CAiSetupUI() : CStaticUI(kMenuFile, kType) {
    // The menu panel spoke its first item before this panel could name its value.
    if (m_nCount > 0) SpeakMess(ItemText(0), 0);
}

CAiSetupUI::~CAiSetupUI() {
    if (!m_bChanged) return;
    Json::Value msg(Json::objectValue);
    msg["cmd"] = vesk::cmd::CLI_AI_CE_LVE;
    msg["aiCeLve"] = Strategy();
    Host().SendJson(msg);
}

Json::Value& CAiSetupUI::Strategy() const {
    Json::Value& social = Host().Player().SheJiao;
    if (!social.isObject()) social = Json::Value(Json::objectValue);
    if (!social["aiCeLve"].isObject()) social["aiCeLve"] = Json::Value(Json::objectValue);
    return social["aiCeLve"];
}

bool CAiSetupUI::IsChoice(int index) const {
    return JMember(NetE::JAt(m_jItems, index), "cmd").isArray();
}

std::string CAiSetupUI::ItemText(int index) const {
    if (index < 0 || index >= m_nCount || index >= kMemberCount) return std::string();
    const Json::Value& cmd = JMember(NetE::JAt(m_jItems, index), "cmd");
    const int value = JInt(Strategy(), kMembers[index]);
    if (cmd.isArray()) return NetE::JString(NetE::JAt(cmd, value < 0 ? 0 : value));
    return vesk::Format(NetE::JString(cmd), value);
}

void CAiSetupUI::OnOneSlide(int index) {
    if (index == m_nFocus || index < 0 || index >= m_nCount) return;
    SetFocus(index);
    PlayChose();
    SpeakMess(ItemText(index), 0);
}

void CAiSetupUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount || m_nFocus >= kMemberCount) return;
    PlayClick();
    if (IsChoice(m_nFocus)) {
        const int n = static_cast<int>(JSize(m_jItems[m_nFocus]["cmd"]));
        if (n <= 0) return;
        Json::Value& strategy = Strategy();
        // The value comes from the server: one outside the choices (or at the end of the
        // int range) still lands on a choice instead of overflowing or going negative.
        const int64_t next = (static_cast<int64_t>(JInt(strategy, kMembers[m_nFocus])) + 1) % n;
        strategy[kMembers[m_nFocus]] = static_cast<int>(next < 0 ? next + n : next);
        SpeakMess(ItemText(m_nFocus), 0);
        m_bChanged = true;
        return;
    }
    OpenField("inputNum");
}

void CAiSetupUI::OnEndFromInput(std::string text) {
    if (text.empty() || m_nFocus < 0 || m_nFocus >= m_nCount || m_nFocus >= kMemberCount) return;
    const std::string member = kMembers[m_nFocus];
    if (IsChoice(m_nFocus)) {
        m_bChanged = true;
        return;
    }
    const int number = std::atoi(text.c_str());
    bool accepted = false;
    if (member == "autoResumeHp") {
        accepted = DigitSum(text) == 45;
    } else if (member == "hpResumeRate") {
        accepted = static_cast<unsigned>(number) <= 100;
    } else if (member == "attackObj") {
        accepted = DigitSum(text) == 15;
    } else if (member == "useCardMode") {
        accepted = DigitSum(text) == 6;
    }
    if (!accepted) {
        SpeakKey("inputMessFail");
        return;
    }
    Strategy()[member] = number;
    SpeakMess(ItemText(m_nFocus), 0);
    m_bChanged = true;
}
