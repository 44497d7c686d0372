// The panels of the start and the account: the host choice, the game server list, the
// log-in by name, account maintenance (e-mail, passwords), renaming the role, the game
// server's second password and the attention check. Each follows the menu panel
// pattern; the account requests block the main thread. Main thread only.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "ui/static_ui.h"

// [SECTION] CServerIDUI
// The host choice: one item per host of the series that resolves; a right slide times
// the host and makes it the chosen address. Type 1.
class CServerIDUI : public CStaticUI {
public:
    static constexpr int kType = 1;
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
    static constexpr int kType = 10;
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
    static constexpr int kType = 3;
    CLoginUI();

private:
    void Login();
};

// [SECTION] CAccountUI
// Account maintenance menu ("accountcmd.json"). Type 5.
class CAccountUI : public CStaticUI {
public:
    static constexpr int kType = 5;
    CAccountUI();
};

// [SECTION] CBindMailUI
// Links an e-mail address to an account still on the default password. Type 6.
class CBindMailUI : public CStaticUI {
public:
    static constexpr int kType = 6;
    CBindMailUI();
    bool BindEMail(const std::string& name, const std::string& mail);
};

// [SECTION] CUnBindMailUI
// Unlinks the e-mail address of an account. Type 7.
class CUnBindMailUI : public CStaticUI {
public:
    static constexpr int kType = 7;
    CUnBindMailUI();
    bool UnBindEMail(const std::string& account, const std::string& password);
};

// [SECTION] CChangePwdUI
// Changes an account's password. Type 8.
class CChangePwdUI : public CStaticUI {
public:
    static constexpr int kType = 8;
    CChangePwdUI();
    bool ChangePwd(const std::string& name, const std::string& oldPwd, const std::string& newPwd);
};

// [SECTION] CResetPwdUI
// Has a new password mailed to an account's address. Type 9.
class CResetPwdUI : public CStaticUI {
public:
    static constexpr int kType = 9;
    CResetPwdUI();
    bool ResetPwd(const std::string& name);
};

// [SECTION] CCreateUI
// Renames the role and picks its sex ("createcmd.json", item 1 one text per sex). Type 11.
class CCreateUI : public CStaticUI {
public:
    static constexpr int kType = 11;
    CCreateUI();
    std::string ItemText(int index) const override;
    void OnKeyStep(int step) override;
    void OnKeyEnter() override;
    bool ChangeUser(const std::string& name, int sex);
    int Choice() const { return m_nChoice; }

private:
    int m_nChoice = 0;
};

// [SECTION] CZCPwdUI
// Sets the second password kept by the game server ("zcpwdcmd.json"). Default type.
class CZCPwdUI : public CStaticUI {
public:
    static constexpr int kType = 0;
    CZCPwdUI();
};

// [SECTION] CChangeZCPwdUI
// Changes the second password ("changezcpwdcmd.json"). Default type.
class CChangeZCPwdUI : public CStaticUI {
public:
    static constexpr int kType = 0;
    CChangeZCPwdUI();
};

// [SECTION] CCheckUI
// The attention check: pick the spoken digit within four tries. Type 121.
class CCheckUI : public CStaticUI {
public:
    static constexpr int kType = 121;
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

namespace vesk {
// Registers the start and account panels.
void RegisterLoginFamily();
}  // namespace vesk
