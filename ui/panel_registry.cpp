#include "ui/panel_registry.h"

#include "map/ai_setup_ui.h"
#include "map/maps_ui.h"
#include "ui/panels/lobby.h"
#include "ui/panels/login.h"

namespace vesk {

namespace {

template <typename Panel, typename... Args>
PanelEntry Row(std::string name, int type, std::string menuFile, Args... args) {
    return PanelEntry{std::move(name), type, std::move(menuFile),
                      [=]() -> CUIBase* { return new Panel(args...); }};
}

// One row per panel class (or per use of a class with other arguments). A new panel
// family adds its rows here, beside the include of its header.
std::vector<PanelEntry> MakeTable() {
    return {
        // The start and the account.
        Row<CServerIDUI>("CServerIDUI", 1, ""),
        Row<CServerListUI>("CServerListUI(0)", 10, "", 0),
        Row<CServerListUI>("CServerListUI(1)", 10, "", 1),
        Row<CLoginUI>("CLoginUI", 3, "logincmd.json"),
        Row<CAccountUI>("CAccountUI", 5, "accountcmd.json"),
        Row<CBindMailUI>("CBindMailUI", 6, "bindmailcmd.json"),
        Row<CUnBindMailUI>("CUnBindMailUI", 7, "unbindmailcmd.json"),
        Row<CChangePwdUI>("CChangePwdUI", 8, "changepwdcmd.json"),
        Row<CResetPwdUI>("CResetPwdUI", 9, "resetpwdcmd.json"),
        Row<CCreateUI>("CCreateUI", 11, "createcmd.json"),
        Row<CZCPwdUI>("CZCPwdUI", 0, "zcpwdcmd.json"),
        Row<CChangeZCPwdUI>("CChangeZCPwdUI", 0, "changezcpwdcmd.json"),
        Row<CCheckUI>("CCheckUI", 121, ""),
        // The main menu, the lobby and the settings.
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
        // The map, the battle and the automatic play.
        Row<CMapsUI>("CMapsUI", CMapsUI::kType, ""),
        Row<CAiSetupUI>("CAiSetupUI", CAiSetupUI::kType, CAiSetupUI::kMenuFile),
    };
}

}  // namespace

const std::vector<PanelEntry>& Panels() {
    static const std::vector<PanelEntry> table = MakeTable();
    return table;
}

const PanelEntry* FindPanel(const std::string& name) {
    for (const PanelEntry& e : Panels()) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

}  // namespace vesk
