// The menus that lead everywhere else: the main menu, the lobby and its sub-menus, the
// settings, the about panel with the program update, the more-games downloads, the
// treasure digging, the horn, the map's search menu and the help menus. Each panel is a
// CStaticUI on its menu file and owns only its own fields (its downloader, when it has
// one). They reach the connection, the account service, the player record and the
// downloads through the game's host (ui/game_host.h). Main thread only.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "ui/game_host.h"
#include "ui/static_ui.h"

// [SECTION] CMainUI: the main menu the game starts in ("maincmd.json", type 2)
class CMainUI : public CStaticUI {
public:
    static constexpr int kType = 2;
    CMainUI();
    void OnOneSlide(int index) override;
    // Back on top by Back: "Main menu" and the focused item.
    void OnEnter() override;
    void OnBackClicked() override;

    int m_nBackCount = 0;  // Back presses since the focus last moved
};

// [SECTION] CLobbyUI: the lobby after log-in ("lobbycmd.json", type 19)
class CLobbyUI : public CStaticUI {
public:
    static constexpr int kType = 19;
    static constexpr int kSuggestionItem = 9;
    // A suggestion of this many characters or fewer is not sent.
    static constexpr size_t kSuggestionMinChars = 4;
    CLobbyUI();
    ~CLobbyUI() override;
    void OnEndFromInput(std::string text) override;
    void OnEnter() override;
    void OnBackClicked() override;
};

// [SECTION] CLobby2UI: the game menu ("lobby2cmd.json", type 16)
class CLobby2UI : public CStaticUI {
public:
    static constexpr int kType = 16;
    static constexpr int kSignInLev = 5;
    CLobby2UI();
    void CLI_QIAN_DAO(const Json::Value& msg);
};

// [SECTION] CLobby3UI: the shopping menu ("lobby3cmd.json", type 17)
class CLobby3UI : public CStaticUI {
public:
    static constexpr int kType = 17;
    CLobby3UI();
};

// [SECTION] CLobby4UI: the links menu ("lobby4cmd.json", type 18)
class CLobby4UI : public CStaticUI {
public:
    static constexpr int kType = 18;
    CLobby4UI();
};

// [SECTION] CLobby5UI: the notices menu ("lobby5cmd.json", type 18)
class CLobby5UI : public CStaticUI {
public:
    static constexpr int kType = 18;
    CLobby5UI();
};

// [SECTION] CSetupUI: the settings ("setupcmd.json", type 12)
class CSetupUI : public CStaticUI {
public:
    static constexpr int kType = 12;
    // The settings key of each item, in menu file order.
    static const char* const kKeys[];
    static const int kKeyCount;

    CSetupUI();
    // The spoken text of the focused setting at its current value.
    std::string SelectCmd() const;
    std::string ItemText(int index) const override;
    void OnOneSlide(int index) override;
    void OnOneRightSlide() override;
    void OnKeyStep(int step) override;
    void OnKeyEnter() override;

private:
    // Applies what a new value of setting `index` changes at once.
    static void Apply(int index, int value);
};

// [SECTION] CAboutUI: about the game and the program update ("aboutcmd.json", type 13)
class CAboutUI : public CStaticUI {
public:
    static constexpr int kType = 13;
    static constexpr int kHelpItem = 2;
    static constexpr int kUpdateItem = 3;
    static constexpr int kWebItem = 6;
    CAboutUI();
    ~CAboutUI() override;
    void OnOneRightSlide() override;
    void OnUpdate(float dt) override;
    // 0: the package is on the device; 1: its download started; -1: no package to get.
    int DownloadExe();
    // True when the dotted version `newest` is above `current` ("1.10" above "1.9").
    static bool IsNewerVersion(const std::string& newest, const std::string& current);

    std::unique_ptr<CLobbyDownload> m_pDownloads;
    std::string m_strPackPath;  // full path of the program package
    Json::Value m_jBaseInfo;    // "baseinfo.json"
    int m_nDownloading = 0;
    bool m_bUpToDate = false;  // the update check found nothing newer than this program

private:
    // Saves the settings, closes the program and hands the package to the installer.
    void InstallPackage();
};

// [SECTION] CMoreGamesUI: other games to download and install (type 4)
class CMoreGamesUI : public CStaticUI {
public:
    static constexpr int kType = 4;
    CMoreGamesUI();
    ~CMoreGamesUI() override;
    void OnOneSlide(int index) override;
    void OnOneChick(int index) override;
    void OnOneRightSlide() override;
    void OnUpdate(float dt) override;
    void OnBackClicked() override;

    std::unique_ptr<CLobbyDownload> m_pDownloads;
    Json::Value m_jBaseInfo;
    bool m_bInstalled = false;
    int m_nBackCount = 0;
    std::string m_strDownloadFolder;  // full path, ending in a slash
    int m_nChosen = -1;               // the item being downloaded or installed

private:
    bool Downloading() const { return m_pDownloads != nullptr && m_nChosen >= 0 && !m_bInstalled; }
    std::string ChosenText() const;
    std::string ChosenPath() const;
};

// [SECTION] CSmallGameUI: treasure digging ("smallgamecmd.json", type 40)
class CSmallGameUI : public CStaticUI {
public:
    static constexpr int kType = 40;
    static constexpr int kPrice = 50;  // gold a dig needs
    CSmallGameUI();
    void CLI_DIG_TREASURE(const Json::Value& msg);

    std::string m_strTemplate;  // item 0's text, a format of count and gold

private:
    void FillTemplate();
};

// [SECTION] CLaBaUI: the horn, a message to all players ("labacmd.json", type 123)
class CLaBaUI : public CStaticUI {
public:
    static constexpr int kType = 123;
    static constexpr int kSectHorn = 1;
    static constexpr int kWorldHorn = 2;
    static constexpr int kMinLev = 2;
    // The role's krocoin must be above these.
    static constexpr int kSectHornCoin = 5;
    static constexpr int kWorldHornCoin = 15;
    // The text: more than kMinBytes bytes, at most kMaxChars characters.
    static constexpr size_t kMinBytes = 4;
    static constexpr size_t kMaxChars = 100;
    explicit CLaBaUI(int kind);
    void OnOneRightSlide() override;

    int m_nKind;

private:
    void Send();
};

// [SECTION] CSearchUI: the map's search menu ("searchcmd.json", type 89)
class CSearchUI : public CStaticUI {
public:
    static constexpr int kType = 89;
    CSearchUI();
};

// [SECTION] CSysHelpUI and CRpghelpUI: read-only help menus
class CSysHelpUI : public CStaticUI {
public:
    static constexpr int kType = 14;
    CSysHelpUI();
};

class CRpghelpUI : public CStaticUI {
public:
    static constexpr int kType = 56;
    CRpghelpUI();
};

namespace vesk {
// Registers the menus' panels.
void RegisterLobbyFamily();
}  // namespace vesk
