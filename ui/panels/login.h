// The panels of the start and the account: the host choice, the game server list, the
// log-in by name, account maintenance (e-mail, passwords), renaming the role, the game
// server's second password and the attention check. Each follows the menu panel
// pattern; the account requests block the main thread. Main thread only.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "ui/static_ui.h"

// What the panels (and the lobby's account host) need of the game server connection;
// the session installs these. While one is missing the panels act as if the connection
// failed: nothing is sent, a connection attempt fails.
struct CLoginSession {
    // Drops an open game connection.
    static void (*Disconnect)();
    // Connects to a game server and sends the authentication; true once connected.
    static bool (*Connect)(const std::string& ip, int port);
    // Sends a game message on the connection.
    static void (*Send)(Json::Value& msg);
};

// [SECTION] CServerIDUI
// The host choice: one item per host of the series that resolves; a right slide times
// the host and makes it the chosen address. Type 1.
class CServerIDUI : public CStaticUI {
public:
    CServerIDUI();
    void OnOneRightSlide() override;

private:
    Json::Value m_jBaseInfo;  // "baseinfo.json"
};

// [SECTION] CServerListUI
// The game servers of the account service, those on the chosen address first; a right
// slide connects. Mode 1 after a guest log-in, 0 otherwise. Type 10.
class CServerListUI : public CStaticUI {
public:
    explicit CServerListUI(int mode);
    void OnOneRightSlide() override;

private:
    int m_nMode;
    bool m_bDone = false;
};

// [SECTION] CLoginUI
// Log-in by name and password ("logincmd.json"). Type 3.
class CLoginUI : public CStaticUI {
public:
    CLoginUI();

private:
    void Login();
};

// [SECTION] CAccountUI
// Account maintenance menu ("accountcmd.json"). Type 5.
class CAccountUI : public CStaticUI {
public:
    CAccountUI();
};

// [SECTION] CBindMailUI
// Links an e-mail address to an account still on the default password. Type 6.
class CBindMailUI : public CStaticUI {
public:
    CBindMailUI();
    bool BindEMail(const std::string& name, const std::string& mail);
};

// [SECTION] CUnBindMailUI
// Unlinks the e-mail address of an account. Type 7.
class CUnBindMailUI : public CStaticUI {
public:
    CUnBindMailUI();
    bool UnBindEMail(const std::string& account, const std::string& password);
};

// [SECTION] CChangePwdUI
// Changes an account's password. Type 8.
class CChangePwdUI : public CStaticUI {
public:
    CChangePwdUI();
    bool ChangePwd(const std::string& name, const std::string& oldPwd, const std::string& newPwd);
};

// [SECTION] CResetPwdUI
// Has a new password mailed to an account's address. Type 9.
class CResetPwdUI : public CStaticUI {
public:
    CResetPwdUI();
    bool ResetPwd(const std::string& name);
};

// [SECTION] CCreateUI
// Renames the role and picks its sex ("createcmd.json", item 1 one text per sex). Type 11.
class CCreateUI : public CStaticUI {
public:
    CCreateUI();
    std::string ItemText(int index) const override;
    void OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) override;
    bool ChangeUser(const std::string& name, int sex);
    int Choice() const { return m_nChoice; }

private:
    int m_nChoice = 0;
};

// [SECTION] CZCPwdUI
// Sets the second password kept by the game server ("zcpwdcmd.json"). Default type.
class CZCPwdUI : public CStaticUI {
public:
    CZCPwdUI();
};

// [SECTION] CChangeZCPwdUI
// Changes the second password ("changezcpwdcmd.json"). Default type.
class CChangeZCPwdUI : public CStaticUI {
public:
    CChangeZCPwdUI();
};

// [SECTION] CCheckUI
// The attention check: pick the spoken digit within four tries. Type 121.
class CCheckUI : public CStaticUI {
public:
    CCheckUI();
    void OnOneChick(int index) override;
    void OnOneRightSlide() override;
    void OnBackClicked() override {}
    void OnWin32KeyEvent(unsigned, unsigned, unsigned long) override {}
    int Target() const { return m_nTarget; }
    int TriesLeft() const { return m_nTries; }

private:
    void SpeakTask() const;
    int m_nTarget = 0;
    int m_nTries = 4;
};
