// The shops: the krocoin mall, the medal mall, the gold item shop, the flash sales, the
// rentals and the player's rented items, the lucky-ball exchange, and the krocoin transfer
// between the account and the game. Each panel is a CStaticUI on its menu file (the flash
// sales on the server's list) that checks the price against the player's balance, speaks
// the refusal or the confirmation, and sends (CStaticUI::CheckAndSend). The
// transfer's answer is a game-layer handler (CShopGame). Main thread only.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "ui/static_ui.h"

// [SECTION] CShopGame: the game-layer handler of the krocoin transfer's answer
class CShopGame {
public:
    void CLI_CONVER_KROCOIN(Json::Value& msg);
};

// [SECTION] CShopPanel: what every shop shares
class CShopPanel : public CStaticUI {
public:
    CShopPanel(const char* menuFile, int type) : CStaticUI(menuFile, type) {}

protected:
    // The focused item, or null outside the list.
    const Json::Value* Focused() const;
};

// A member of the player's "SheJiao" (0 when absent), and writing one.
int SheJiaoInt(const char* key);
void SetSheJiaoInt(const char* key, int value);

// [SECTION] CMallUI: the krocoin mall ("mallcmd.json", type 64)
class CMallUI : public CShopPanel {
public:
    static constexpr int kType = 64;
    static constexpr const char* kMenuFile = "mallcmd.json";
    CMallUI();
    void CLI_BUY_MALL(Json::Value& msg);
};

// [SECTION] CXunZhangMallUI: the medal mall ("xunzhangmallcmd.json", type 64)
class CXunZhangMallUI : public CShopPanel {
public:
    static constexpr int kType = 64;
    static constexpr const char* kMenuFile = "xunzhangmallcmd.json";
    CXunZhangMallUI();
    void CLI_BUY_XUNZHANG_MALL(Json::Value& msg);
};

// [SECTION] CBuyItemsUI: the gold item shop on the items table ("itemscmd.json", type 30)
class CBuyItemsUI : public CShopPanel {
public:
    static constexpr int kType = 30;
    static constexpr const char* kMenuFile = "itemscmd.json";
    CBuyItemsUI();
    void CLI_BUY_ITEM(Json::Value& msg);

    int m_nLastPrice = 0;  // the price of the last purchase sent
};

// [SECTION] CQiangGouUI: the flash sales, built from the server's list (type 134)
class CQiangGouUI : public CShopPanel {
public:
    static constexpr int kType = 134;
    static constexpr int kMinLev = 5;
    CQiangGouUI();
    void OnOneSlide(int index) override;
    void CLI_QIANGGOU_LIST(Json::Value& msg);
    void CLI_QIANGGOU_ENTER(Json::Value& msg);
    // The spoken text of a sale at Unix time `now`.
    static std::string BuildInfo(const Json::Value& sale, int64_t now);

private:
    void Enter(const Json::Value& sale);
};

// [SECTION] CZuLingUI: the rentals ("zulingcmd.json", type 138)
class CZuLingUI : public CShopPanel {
public:
    static constexpr int kType = 138;
    static constexpr const char* kMenuFile = "zulingcmd.json";
    CZuLingUI();
    void CLI_ZU_LING(Json::Value& msg);
};

// [SECTION] CMyZuLingUI: the player's rented items (type 139)
class CMyZuLingUI : public CShopPanel {
public:
    static constexpr int kType = 139;
    CMyZuLingUI();
};

// [SECTION] CDDQDuiHuanUI: the lucky-ball exchange ("ddqduihuan.json", type 34)
class CDDQDuiHuanUI : public CShopPanel {
public:
    static constexpr int kType = 34;
    static constexpr const char* kMenuFile = "ddqduihuan.json";
    CDDQDuiHuanUI();
    void CLI_DUI_HUAN_DDQ(Json::Value& msg);
};

// [SECTION] CPlatformKROCoinUI: the transfer's two directions ("platformkrocoincmd.json", type 32)
class CPlatformKROCoinUI : public CShopPanel {
public:
    static constexpr int kType = 32;
    static constexpr const char* kMenuFile = "platformkrocoincmd.json";
    CPlatformKROCoinUI();
};

// [SECTION] CInputKROCoinUI: one transfer ("inputkrocoincmd.json", type 33)
class CInputKROCoinUI : public CShopPanel {
public:
    static constexpr int kType = 33;
    static constexpr const char* kMenuFile = "inputkrocoincmd.json";
    static constexpr int kIntoGame = 0;  // account to game
    static constexpr int kOutOfGame = 1;
    explicit CInputKROCoinUI(int direction);
    // The direction as a number (the registry's argument); anything else is into the game.
    explicit CInputKROCoinUI(const Json::Value& arg);

    int m_nDirection;

private:
    void Transfer();
};

// A typed number: `fallback` when the text is empty, else its leading decimal integer
// (0 when there is none), held within the range of int.
int TypedNumber(const std::string& text, int fallback);

namespace vesk {
// Registers the shops' panels and the transfer's game-layer handler, and the commission
// shop's (ui/panels/commission.h).
void RegisterShopsFamily();
}  // namespace vesk
