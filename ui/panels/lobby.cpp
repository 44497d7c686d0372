#include "ui/panels/lobby.h"

#include <cstdio>

#include "config/settings.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/player.h"
#include "data/save.h"
#include "engine/director.h"
#include "host/host.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/text.h"
#include "proto/account_codes.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"

namespace {

// Requests these panels send.
constexpr int kCmdDigTreasure = vesk::cmd::CLI_DIG_TREASURE;
constexpr int kCmdHorn = vesk::cmd::CLI_LA_BA;
constexpr int kCmdQianDao = vesk::cmd::CLI_QIAN_DAO;
constexpr int kCmdRpgJionMap = vesk::cmd::CLI_RPG_JION_MAP;
constexpr int kCmdShiMenInfo = vesk::cmd::CLI_SHIMEN_INFO;
// The suggestion to the makers, an account service request.
constexpr int kCmdSuggestion = vesk::acmd::kSuggestion;

// Ends the program: the engine stops, then the host activity cleans up.
void EndProgram() {
    SpeakKey("exitGame");
    if (engine::Director* director = engine::Director::Get()) director->End();
    onDestory();
}

// Pops panels until the main menu is on top; stops when the stack is empty.
void PopToMainMenu() {
    CListTouch* stack = CStaticUI::Stack();
    if (stack == nullptr) return;
    while (stack->GetUICount() > 0 && stack->GetCurrUIType() != CMainUI::kType) stack->PopUI();
}

}  // namespace

// [SECTION] CMainUI

CMainUI::CMainUI() : CStaticUI("maincmd.json", kType) {
    // The base has spoken the first item.
    OnItems({
        [this] {
            CSave::get()["region"] = 0;
            SpeakItem(m_nFocus);
        },
        [] { Host().QuickLogin(); },
        [] {
            CUIBase* login = MakePanel("CLoginUI");
            if (login == nullptr) {
                SpeakKey("notAvailable");
                return;
            }
            // The log-in panel has spoken its title ("Log in") as its first item.
            // The remembered name and password go into the log-in items 1 and 2.
            Json::Value* name = NetE::JObjectAt(login->m_jItems, 1);
            Json::Value* pwd = NetE::JObjectAt(login->m_jItems, 2);
            if (name != nullptr && pwd != nullptr) {
                (*name)["value"] = NetE::JString(CSave::get(), "loginName");
                (*pwd)["value"] = NetE::JString(CSave::get(), "loginPwd");
            }
            PushPanel(login);
        },
        Open("CAccountUI"),
        [] { Host().FindServer(true); },
        [] {
            SpeakKey("inSetup");
            CSetupUI* setup = new CSetupUI();
            PushPanel(setup);
            // The music item, at its current value, follows the title.
            SpeakMess(setup->ItemText(0), 1);
        },
        Push<CAboutUI>(),
        Push<CMoreGamesUI>(),
        [] { EndProgram(); },
    });
}

void CMainUI::OnOneSlide(int index) {
    if (m_nCount <= 0 || index < 0 || index >= m_nCount || index == m_nFocus) return;
    SetFocus(index);
    SpeakItem(m_nFocus);
    m_nBackCount = 0;
}

void CMainUI::OnEnter() {
    // Only when Back led here: a panel that makes way for the next one (the server list
    // for the lobby, whose answer comes later) uncovers the menu without the player
    // going there.
    if (!BackUnderway()) return;
    // Where the player is, then the item in focus.
    const std::string text = ItemText(m_nFocus);
    if (!text.empty()) SpeakKeyQueued("inMainMenu", text);
}

void CMainUI::OnBackClicked() {
    ++m_nBackCount;
    if (m_nBackCount > 2) EndProgram();
}

// [SECTION] CLobbyUI

CLobbyUI::CLobbyUI() : CStaticUI("lobbycmd.json", kType) {
    OnItems({
        // Items whose panels are not built yet say so.
        Push<CLobby2UI>(),
        Open("CMySpaceUI"),
        Push<CLobby4UI>(),
        Push<CLobby3UI>(),
        Open("CTotalTopUI"),
        Push<CLobby5UI>(),
        NotYet(),  // "Coming soon"
        Open("CChatSelectUI"),
        Open("CGuangGaoUI"),
        AskInput("inputMess"),
    });
}

CLobbyUI::~CLobbyUI() {
    Host().DisconnectGame();
    Host().ChangeBackgroundImage(0);
    // The account service's log-in ends with the lobby.
    Host().ForgetAccountLogIn();
}

void CLobbyUI::OnEndFromInput(std::string text) {
    if (m_nFocus != kSuggestionItem) return;
    if (NetE::utf8_size(text) <= kSuggestionMinChars) {
        SpeakKey("suggestionShort", static_cast<int>(kSuggestionMinChars));
        return;
    }
    MessCheckReplace(text);
    CGameHost& host = Host();
    const CPlayer& player = host.Player();
    Json::Value request(Json::objectValue);
    request["CMD"] = kCmdSuggestion;
    request["roleId"] = player.UserID;
    request["name"] = player.UserName;
    request["content"] = text;
    Json::Value reply;
    if (!host.PostAccount(request, &reply)) {
        SpeakKey("netErr");
    } else if (NetE::JString(reply, "ERR") == "no") {
        SpeakKey("SuggestionOk");
    } else {
        SpeakKey("SuggestionFail");
    }
}

void CLobbyUI::OnEnter() {
    if (CListTouch* stack = Stack()) stack->Reset(m_nCount, 0);
    SetFocus(m_nCount > 0 ? 0 : -1);
    SpeakItem(0);
}

void CLobbyUI::OnBackClicked() {
    BackScope back;  // until the main menu is on top
    CGameHost& host = Host();
    host.DisconnectGame();
    host.Player().Clear();
    host.SetMapState(0);
    CStaticUI::OnBackClicked();  // this panel is gone now
    PopToMainMenu();
}

// [SECTION] CLobby2UI

CLobby2UI::CLobby2UI() : CStaticUI("lobby2cmd.json", kType) {
    OnItems({
        [] {
            CGameHost& host = Host();
            host.SetMapState(2);
            host.SetRoomType(1);
            host.SendCmd(kCmdRpgJionMap);
        },
        Open("CPetLobbyUI"),
        [] {
            CGameHost& host = Host();
            if (host.Player().Lev >= kSignInLev) {
                host.SendCmd(kCmdQianDao);
            } else {
                // The refusal names the level that opens the sign-in.
                SpeakKey("qianDaoLev", static_cast<int>(kSignInLev));
            }
        },
        Open("CRpgUI"),
        Open("CTransmitMapListUI(2)"),
        Open("CTransmitMapListUI(3)"),
        [] {
            // The hall opens on the sect record the server sends.
            if (OpenNamed("CShiMenUI")) Host().SendCmd(kCmdShiMenInfo);
        },
        Open("CFuBenUI"),
        Open("CPeiFangUI"),
        Push<CSmallGameUI>(),
        Push<CLaBaUI>(CLaBaUI::kWorldHorn),
    });
    OnCmd(kCmdQianDao, [this](Json::Value& m) { CLI_QIAN_DAO(m); });
}

void CLobby2UI::CLI_QIAN_DAO(const Json::Value& msg) {
    // The server spells this member so.
    if (NetE::JInt(msg, "resule") != 0) {
        SpeakKey("qianDaoError");
    } else {
        SpeakKey("qianDaoOk", NetE::JInt(msg, "ddq"));
    }
}

// [SECTION] CLobby3UI: the shops open by name (a panel of a family not built says so).

CLobby3UI::CLobby3UI() : CStaticUI("lobby3cmd.json", kType) {
    Json::Value cancelMode(Json::objectValue);
    cancelMode["cancel"] = true;
    OnItems({
        [] {
            if (OpenNamed("CQiangGouUI")) Host().SendCmd(vesk::cmd::CLI_QIANGGOU_LIST);
        },
        Open("CMallUI"),
        Open("CZuLingUI"),
        Open("CXunZhangMallUI"),
        Open("CBuyItemsUI"),
        Open("CommissionSelectUI", true),  // the gold market
        Open("CommissionSelectUI", false),
        [cancelMode] {
            // The list waits for the answer to the search of the player's own listings.
            if (!OpenNamed("CCommissionShopListUI", cancelMode)) return;
            Json::Value find(Json::objectValue);
            find["cmd"] = vesk::cmd::CLI_COMMISSION_SHOP_FIND;
            find["itemId"] = 0;
            Host().SendJson(find);
        },
        Open("CSwitchItemUI"),
    });
}

// [SECTION] CLobby4UI

CLobby4UI::CLobby4UI() : CStaticUI("lobby4cmd.json", kType) {
    OnItems({
        [] { OpenPage(vesk::Settings().shopPage); },
        [] { OpenPage(vesk::Settings().payPage); },
    });
}

// [SECTION] CLobby5UI

CLobby5UI::CLobby5UI() : CStaticUI("lobby5cmd.json", kType) {
    OnItems({
        [] {
            // The notice comes as the answer; the panel is open to take it.
            if (OpenNamed("CGongGaoUI")) Host().SendCmd(vesk::cmd::CLI_GONG_GAO);
        },
        Open("CTieBaUI(0)"),
        Open("CTieBaUI(1)"),
    });
}

// [SECTION] CSmallGameUI

CSmallGameUI::CSmallGameUI() : CStaticUI("", kType) {
    // Read here rather than by the base, which would speak the unformatted template.
    Json::Value items;
    ReadFileToJson("smallgamecmd.json", items, true);
    m_strTemplate = NetE::JString(NetE::JMember(NetE::JAt(items, 0), "cmd"));
    m_jItems = items.isArray() ? items : Json::Value(Json::arrayValue);
    m_nCount = static_cast<int>(m_jItems.size());
    m_nFocus = m_nCount > 0 ? 0 : -1;
    FillTemplate();
    SpeakItem(m_nFocus);
    OnCmd(kCmdDigTreasure, [this](Json::Value& m) { CLI_DIG_TREASURE(m); });
    OnItem(0, [] {
        CGameHost& host = Host();
        if (host.Player().AvailableGold() >= kPrice) {
            host.SendCmd(kCmdDigTreasure);
        } else {
            SpeakKey("goldNotEnough");
        }
    });
}

void CSmallGameUI::FillTemplate() {
    Json::Value* item = NetE::JObjectAt(m_jItems, 0);
    if (item == nullptr) return;
    CGameHost& host = Host();
    (*item)["cmd"] = vesk::Format(m_strTemplate, host.TreasureCount(), host.TreasureGold());
}

void CSmallGameUI::CLI_DIG_TREASURE(const Json::Value& msg) {
    CGameHost& host = Host();
    if (NetE::JInt(msg, "result") != 0) {
        SpeakKey("treasureFail");
        host.TreasureGold() = NetE::JInt(msg, "gold");
        host.TreasureCount() = NetE::JInt(msg, "count");
    } else {
        SpeakKey("treasureWin", NetE::JInt(msg, "gold"));
        host.TreasureGold() = 0;
        host.TreasureCount() = 0;
    }
    FillTemplate();
    SpeakItem(m_nFocus, 1);
}

// [SECTION] CLaBaUI

CLaBaUI::CLaBaUI(int kind) : CStaticUI("labacmd.json", kType), m_nKind(kind) {}

void CLaBaUI::OnOneRightSlide() {
    // The horn plays no click.
    if (m_nFocus == 0) {
        OpenField("inputMess");
    } else if (m_nFocus == 1) {
        Send();
    }
}

void CLaBaUI::Send() {
    CGameHost& host = Host();
    const CPlayer& player = host.Player();
    if (player.Lev < kMinLev) {
        SpeakKey("levNoEnough");
        return;
    }
    const int64_t now = NetE::EUnixTime();
    if (static_cast<int64_t>(player.JinYan) > now) {
        SpeakKey("jinYanTime", static_cast<int>((player.JinYan - now) / 60));
        return;
    }
    const int coin = player.AvailableKROCoin();
    if (m_nKind == kSectHorn) {
        if (coin <= kSectHornCoin) {
            SpeakKey("krocoinNotEnough");
            return;
        }
        if (NetE::JInt(player.SheJiao, "shiMenId") <= 0) {
            SpeakKey("notShiMen");
            return;
        }
    } else if (coin <= kWorldHornCoin) {
        SpeakKey("krocoinNotEnough");
        return;
    }
    std::string text = NetE::JString(NetE::JMember(NetE::JAt(m_jItems, 0), "value"));
    if (text.size() <= kMinBytes || NetE::utf8_size(text) > kMaxChars) {
        return SpeakKey("inputMess");  // nothing (or too much) typed yet: say what to do
    }
    MessCheckReplace(text);
    Json::Value msg(Json::objectValue);
    msg["cmd"] = kCmdHorn;
    msg["type"] = m_nKind;
    msg["mess"] = text;
    host.SendJson(msg);
    PopTop();  // this panel is gone now
}

// [SECTION] CSearchUI: each item closes the menu and opens its search, which asks the
// server for what it lists.

namespace {

CStaticUI::Action Search(const char* panel, int code) {
    return [panel, code] {
        if (CListTouch* stack = CStaticUI::Stack()) stack->PopUI();  // the menu is gone now
        CGameHost& host = Host();
        if (CStaticUI::OpenNamed(panel) && code != 0) host.SendCmd(code);
    };
}

}  // namespace

CSearchUI::CSearchUI() : CStaticUI("searchcmd.json", kType) {
    OnItems({
        Search("CRpgSearchtUI", vesk::cmd::CLI_RPG_SEARCH),
        Search("CRpgSearchtNpcUI", vesk::cmd::CLI_RPG_SEARCH_NPC),
        Search("CRpgSearchtGroupUI", vesk::cmd::CLI_RPG_SEARCH_GROUP),
        // The arenas' panels belong to a family that is not built yet.
        Search("CRpgSearchtLeiTaiUI", vesk::cmd::CLI_RPG_SEARCH_LEITAI),
        Search("CLeiTaiSetupUI", 0),
    });
}

// [SECTION] The family's registry rows

void vesk::RegisterLobbyFamily() {
    AddPanels({
        Row<CMainUI>("CMainUI", CMainUI::kType, "maincmd.json"),
        Row<CLobbyUI>("CLobbyUI", CLobbyUI::kType, "lobbycmd.json"),
        Row<CLobby2UI>("CLobby2UI", CLobby2UI::kType, "lobby2cmd.json"),
        Row<CLobby3UI>("CLobby3UI", CLobby3UI::kType, "lobby3cmd.json"),
        Row<CLobby4UI>("CLobby4UI", CLobby4UI::kType, "lobby4cmd.json"),
        Row<CLobby5UI>("CLobby5UI", CLobby5UI::kType, "lobby5cmd.json"),
        Row<CSetupUI>("CSetupUI", CSetupUI::kType, "setupcmd.json"),
        Row<CAboutUI>("CAboutUI", CAboutUI::kType, "aboutcmd.json"),
        Row<CMoreGamesUI>("CMoreGamesUI", CMoreGamesUI::kType, ""),
        Row<CSmallGameUI>("CSmallGameUI", CSmallGameUI::kType, "smallgamecmd.json"),
        Row<CLaBaUI>("CLaBaUI(1)", CLaBaUI::kType, "labacmd.json", CLaBaUI::kSectHorn),
        Row<CLaBaUI>("CLaBaUI(2)", CLaBaUI::kType, "labacmd.json", CLaBaUI::kWorldHorn),
        Row<CSearchUI>("CSearchUI", CSearchUI::kType, "searchcmd.json"),
        Row<CSysHelpUI>("CSysHelpUI", CSysHelpUI::kType, "syshelpcmd.json"),
        Row<CRpghelpUI>("CRpghelpUI", CRpghelpUI::kType, "rpghelpcmd.json"),
    });
}
