// The community texts: the server's notice, the two message boards with their posts and
// the actions on a post, the advertisements whose reading earns points (from the account
// service), and the ranking lists. Long texts are cut by AnalyContent into pieces a
// listener can step through. Every panel is a CStaticUI that owns only its items and the
// few values named beside it; the ranking replies are kept on the game layer
// (CBoardGame) for the whole run. Main thread only.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/static_ui.h"

// Cuts a UTF-8 text at sentence marks (the full-width comma and full stop, "," and ".")
// into pieces of at least kMinPieceChars characters, except the last; a short run joins
// the one after it, marks included, and a piece drops its closing mark.
std::vector<std::string> AnalyContent(const std::string& text);
constexpr size_t kMinPieceChars = 20;

// [SECTION] CBoardGame: the ranking replies, kept per ranking kind
struct CBoardGame {
    std::map<int, Json::Value> topLists;  // gold rankings by type (1, 2): the "data"
    std::map<int, Json::Value> zbLists;   // contest rankings by kind (0-5): the "paiHang"
};

// [SECTION] CGongGaoUI: the server's notice, one item per piece (type 84)
class CGongGaoUI : public CStaticUI {
public:
    static constexpr int kType = 84;
    CGongGaoUI();
    void CLI_GONG_GAO(const Json::Value& msg);
};

// [SECTION] CTieBaUI: one message board, its posts and "write a post" (type 135)
class CTieBaUI : public CStaticUI {
public:
    static constexpr int kType = 135;
    static constexpr int kGoldBoard = 0;  // prices in gold
    static constexpr int kCoinBoard = 1;  // prices in krocoin
    static constexpr int kWriteLev = 10;  // writing on the gold board needs this level
    explicit CTieBaUI(int boardType);
    void LoadTieBa();
    void CLI_TIE_BA_LIST(const Json::Value& msg);
    void CLI_TIE_BA_ADD(const Json::Value& msg);
    void CLI_TIE_BA_REMOVE(const Json::Value& msg);
    void CLI_TIE_BA_CHANGE_JIAGE(const Json::Value& msg);

    int m_nBoardType;
};

// [SECTION] CViewTieBa: one post, one item per piece of its content (type 136)
class CViewTieBa : public CStaticUI {
public:
    static constexpr int kType = 136;
    CViewTieBa(const Json::Value& post, int boardType);
    // {"post": the post, "type": the board type}, for the registry.
    explicit CViewTieBa(const Json::Value& arg);
    void OnOneRightSlide() override;
    void CLI_TIE_BA_DIANZAN(const Json::Value& msg);

    int m_nBoardType;
    int m_nPlayerId;  // the poster
    std::string m_strName;
    int m_nJiaGe;  // the post's price
};

// [SECTION] CInputTieBa: a new post ("inputtiebacmd.json", type 137)
class CInputTieBa : public CStaticUI {
public:
    static constexpr int kType = 137;
    static constexpr const char* kMenuFile = "inputtiebacmd.json";
    static constexpr size_t kTitleMin = 3, kTitleMax = 15;
    static constexpr size_t kContentMin = 10, kContentMax = 150;
    explicit CInputTieBa(int boardType);
    void Post();

    int m_nBoardType;
};

// [SECTION] CMoreOpera4UI: the actions on a post ("moreopera4.json", type 117)
class CMoreOpera4UI : public CStaticUI {
public:
    static constexpr int kType = 117;
    static constexpr const char* kMenuFile = "moreopera4.json";
    static constexpr int kMessageItem = 0;
    static constexpr int kPriceItem = 5;
    static constexpr size_t kMaxFriends = 30;
    static constexpr size_t kMaxChars = 120;
    CMoreOpera4UI(int playerId, std::string name, int jiaGe, int boardType);
    // {"playerId", "name", "jiaGe", "type"}, for the registry.
    explicit CMoreOpera4UI(const Json::Value& arg);
    void OnEndFromInput(std::string text) override;

    int m_nPlayerId;
    std::string m_strName;
    int m_nJiaGe;
    int m_nBoardType;

private:
    void ChangePrice(const std::string& text);
};

// [SECTION] CGuangGaoUI: the advertisements, page by page (type 132)
class CGuangGaoUI : public CStaticUI {
public:
    static constexpr int kType = 132;
    static constexpr int kPage = 10;
    static constexpr int kVersion = 2;
    CGuangGaoUI();
    void LoadGG();

    int m_nReceived = 0;  // advertisements received so far
};

// [SECTION] CViewGuangGao: one advertisement, read piece by piece (type 131)
class CViewGuangGao : public CStaticUI {
public:
    static constexpr int kType = 131;
    static constexpr uint32_t kReadMs = 2000;       // a piece is read after this long
    static constexpr int64_t kRewardPause = 21600;  // seconds between paid readings
    static constexpr int kRewardLev = 5;            // the reward needs a level above this
    // `ad` is the list panel's item, which outlives this panel ("lastReadTime" is
    // written there).
    explicit CViewGuangGao(Json::Value& ad);
    // A copy of `ad` of its own, for the registry.
    explicit CViewGuangGao(const Json::Value& ad);
    void OnOneSlide(int index) override;
    void OnOneRightSlide() override;
    void OnUpdate(float dt) override;
    void Click();
    // Notes the reading time when the focus has moved since it last looked.
    void TrackFocus();

    Json::Value m_jOwn;  // the copy the registry's panel refers to
    Json::Value& m_jAd;
    int m_nId;
    std::string m_strUrl;
    int m_nPieces = 0;    // the text pieces come first
    int m_nTracked = -1;  // the focus the reading times were last noted for

private:
    void Build();
};

// [SECTION] CTotalTopUI: the ranking menu ("totaltopcmd.json", type 41)
class CTotalTopUI : public CStaticUI {
public:
    static constexpr int kType = 41;
    static constexpr const char* kMenuFile = "totaltopcmd.json";
    CTotalTopUI();
};

// [SECTION] CTopListUI: a gold ranking of type 1 or 2 (type 28)
class CTopListUI : public CStaticUI {
public:
    static constexpr int kType = 28;
    explicit CTopListUI(int topType);
    void OnOneChick(int index) override;
    void OnOneRightSlide() override;
    void OnUpdate(float dt) override;

    int m_nTopType;
};

// [SECTION] CZBListUI: a contest ranking of kind 0-5 and sub-list (type 28)
class CZBListUI : public CStaticUI {
public:
    static constexpr int kType = 28;
    CZBListUI(int kind, int subList);
    void OnOneChick(int index) override;
    void OnOneRightSlide() override {}
    void OnUpdate(float dt) override;
    // The entry's text: the rank title (kinds 2 and 5) or the place, the name, the wins.
    std::string EntryText(int place, const Json::Value& entry) const;

    int m_nKind;
    int m_nSubList;

private:
    const Json::Value& List() const;
};

namespace vesk {
// Registers the board, advertisement and ranking panels.
void RegisterBoardFamily();
}  // namespace vesk
