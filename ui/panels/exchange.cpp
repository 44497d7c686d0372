/*
 * Lets a player offer an item, a currency or a pet to another player and answer the offers that
 * arrive. Incoming messages reach the CExchangeGame handlers through the routes registered at the
 * end; an offer goes into SwitchOffers, anything else is spoken as an outcome. The offer panel
 * hands the choosers references to its wanted id and name; they write the choice there and pop
 * themselves, and Send then checks the form and builds the request. The list panel copies
 * SwitchOffers into its items on update. Answering removes nothing: an entry leaves the deque once
 * CLI_SWITCH_ENTER reports the outcome.
 */
#include "ui/panels/exchange.h"

#include <charconv>
#include <utility>

#include "data/datafile.h"
#include "data/format.h"
#include "data/player.h"
#include "data/res.h"
#include "data/sound.h"
#include "engine/types.h"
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

// Compared with the msg argument of OnWin32KeyEvent, so the delete key acts once on release and
// not on the press.
constexpr unsigned kKeyReleased = 257;
constexpr const char kOfferSound[] = "sound/switchitem.ogg";

// The leading decimal integer of a typed text; 0 when it has none or it does not fit.
int TypedInt(const std::string& text) {
    // Leading spaces are skipped by hand because from_chars does not skip them. " 12abc" gives 12
    // and "-5" gives -5, so callers still have to check the range; "+5" gives 0, since from_chars
    // takes no plus sign.
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return 0;
    int value = 0;
    const char* begin = text.data() + start;
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    return error == std::errc() && end != begin ? value : 0;
}

// Stops early when the stack is missing or runs empty. The panel whose method is running may be
// among those popped, so callers here do this as their last step.
void PopPanels(int n) {
    CListTouch* stack = CStaticUI::Stack();
    for (int i = 0; i < n && stack != nullptr && stack->GetUICount() > 0; ++i) stack->PopUI();
}

// The refusal spoken for a non-zero "result" of the item and currency messages; null: silent.
const char* ItemRefusal(int result, bool withLimits) {
    // Codes 1 to 6 index the table at result - 1, so 1 gives "ygbhFail1" and 6 gives "ygbhFail6";
    // "ygbhFail7" belongs to code 9, after the two currency refusals. Codes 10 and 11 have words
    // only when withLimits is set.
    static const char* const kFails[] = {"ygbhFail1", "ygbhFail2", "ygbhFail3",
                                         "ygbhFail4", "ygbhFail5", "ygbhFail6"};
    if (result >= 1 && result <= 6) return kFails[result - 1];
    switch (result) {
        case 7:
            return "goldNotEnough";
        case 8:
            return "krocoinNotEnough";
        case 9:
            return "ygbhFail7";
        case 10:
            return withLimits ? "zuLingLimit" : nullptr;
        case 11:
            return withLimits ? "goldMaxLimit" : nullptr;
        default:
            return nullptr;
    }
}

// A result of 0 alone is not enough: a finished transfer carries it too. The non-zero switchSN
// marks an offer that still waits for an answer.
bool IsOffer(const Json::Value& msg) {
    return JInt(msg, "result") == 0 && NetE::JUInt(msg, "switchSN") != 0;
}

bool FromMe(const Json::Value& msg) {
    return JString(msg, "fromName") == Host().Player().UserName;
}

}  // namespace

CExchangeGame& ExchangeGame() {
    return Host().Family<CExchangeGame>();
}

// [SECTION] CExchangeGame

void CExchangeGame::TakeOffer(const Json::Value& msg, std::string text) {
    // The sound comes before the size check, so an arrival is heard even when the list is full.
    PlaySound(kOfferSound);
    if (SwitchOffers.size() >= kMaxOffers) SwitchOffers.pop_back();
    // The keys are shared with CSwitchItemUI, which uses the entry unchanged as a list item: "cmd"
    // is the text of the row, and Answer reads the other two back. Renaming one here breaks the
    // reply there.
    Json::Value offer(Json::objectValue);
    offer["cmd"] = std::move(text);
    offer["fromPlayerId"] = JInt(msg, "fromPlayerId");
    offer["switchSN"] = NetE::JUInt(msg, "switchSN");
    SwitchOffers.push_back(std::move(offer));
}

// Tells three cases apart, and their order matters: an offer first, then a refusal, then a
// finished transfer. Offer and finished transfer both have result 0, so testing the result first
// would not separate them.
void CExchangeGame::CLI_USE_YGBH3(Json::Value& msg) {
    const int count = JInt(msg, "count");
    const int switchCount = JInt(msg, "switchCount");
    if (IsOffer(msg)) {
        // A pet (no count) counts as one.
        const int shownCount = count > 0 ? count : 1;
        // With count 3 and switchCount 0 the offer is spoken as 3 of the item for 1 of the pet.
        const int shownWant = switchCount > 0 ? switchCount : 1;
        // A positive count means an item, named in "itemname"; otherwise a pet, named in "name".
        // Send fills the same two fields by the same split.
        const std::string item = JString(msg, count > 0 ? "itemname" : "name");
        const std::string wanted =
            JString(msg, switchCount > 0 ? "switchItemName" : "switchPetName");
        // A gift wants nothing: it is heard without an empty "for".
        if (wanted.empty()) {
            TakeOffer(msg, Mess("switchGiftInfo", FormatId(JInt(msg, "fromPlayerId")), shownCount,
                                item, FormatId(JInt(msg, "toPlayerId"))));
            return;
        }
        TakeOffer(msg, Mess("switchInfo", FormatId(JInt(msg, "fromPlayerId")), shownCount, item,
                            FormatId(JInt(msg, "toPlayerId")), shownWant, wanted));
        return;
    }
    const int result = JInt(msg, "result");
    // A code that ItemRefusal does not know ends here in silence.
    if (result != 0) {
        if (const char* key = ItemRefusal(result, true)) SpeakKey(key);
        return;
    }
    // Here the presence of the fields decides, not a positive count as in the offer above: a
    // message without "count" is spoken as 1.
    const int sentCount = JHas(msg, "count") ? count : 1;
    const std::string what = JString(msg, JHas(msg, "itemname") ? "itemname" : "name");
    // The same message serves both sides. The sender hears who received the goods, the other side
    // hears who sent them.
    if (FromMe(msg)) {
        SpeakKey("ygbhOk", sentCount, what, JString(msg, "toName"));
    } else {
        SpeakKey("ygbhOk1", JString(msg, "fromName"), sentCount, what);
    }
}

// Item against item, in the same order of cases as CLI_USE_YGBH3. Both counts are spoken as they
// arrive, with no fallback to 1 and no wording for a gift.
void CExchangeGame::CLI_USE_YGBH(Json::Value& msg) {
    if (IsOffer(msg)) {
        TakeOffer(msg, Mess("switchItemInfo", FormatId(JInt(msg, "fromPlayerId")),
                            JString(msg, "itemname"), JInt(msg, "count"),
                            FormatId(JInt(msg, "toPlayerId")), JString(msg, "switchItemName"),
                            JInt(msg, "switchCount")));
        return;
    }
    const int result = JInt(msg, "result");
    // Passing false leaves the limit codes 10 and 11 silent for this message.
    if (result != 0) {
        if (const char* key = ItemRefusal(result, false)) SpeakKey(key);
        return;
    }
    if (FromMe(msg)) {
        SpeakKey("ygbhOk", JInt(msg, "count"), JString(msg, "itemname"), JString(msg, "toName"));
    } else {
        SpeakKey("ygbhOk1", JString(msg, "fromName"), JInt(msg, "count"), JString(msg, "itemname"));
    }
}

// Pet against pet, so no counts are read, and one text covers every non-zero result.
void CExchangeGame::CLI_USE_YGBH2(Json::Value& msg) {
    if (IsOffer(msg)) {
        TakeOffer(msg,
                  Mess("switchPetInfo", FormatId(JInt(msg, "fromPlayerId")), JString(msg, "name"),
                       FormatId(JInt(msg, "toPlayerId")), JString(msg, "switchPetName")));
        return;
    }
    if (JInt(msg, "result") != 0) {
        SpeakKey("ygbhFail");
        return;
    }
    if (FromMe(msg)) {
        SpeakKey("ygbhOk2", JString(msg, "name"), JString(msg, "toName"));
    } else {
        SpeakKey("ygbhOk3", JString(msg, "fromName"), JString(msg, "name"));
    }
}

void CExchangeGame::CLI_SWITCH_ENTER(Json::Value& msg) {
    static const char* const kOutcomes[] = {"switchItemOk", "switchItemFail1", "switchItemFail2",
                                            "switchItemFail3", "switchItemFail4"};
    // The result is the index into the table: 0 says "switchItemOk", 4 says "switchItemFail4". A
    // value outside 0 to 4 is not spoken and does not touch the list either.
    const int result = JInt(msg, "result");
    if (result >= 0 && result <= 4) SpeakKey(kOutcomes[result]);
    // Accepted, or refused for good: the offer leaves the list. Outcomes 3 and 4 keep
    // it, so it can be tried again.
    if (result < 0 || result > 2) return;
    // Offers are matched by serial and not by position, because new ones may have arrived since
    // the answer was sent. An unknown serial changes nothing.
    const uint32_t sn = NetE::JUInt(msg, "switchSN");
    for (auto it = SwitchOffers.begin(); it != SwitchOffers.end(); ++it) {
        if (NetE::JUInt(*it, "switchSN") == sn) {
            // Erasing invalidates the iterator, so the loop must end here. The open list panel
            // notices the changed size in its next OnUpdate.
            SwitchOffers.erase(it);
            return;
        }
    }
}

// [SECTION] CYgbhUI3

CYgbhUI3::CYgbhUI3(int offerId, std::string offerName, bool offerIsItem)
    : CStaticUI(kMenuFile, kType),
      m_nOfferId(offerId),
      m_strOfferName(std::move(offerName)),
      m_bOfferIsItem(offerIsItem) {
    // The handlers stand in the order of the menu's items, and Send depends on that order: it
    // reads the typed text of items 0 (own amount), 1 (recipient) and 4 (wanted amount). Moving an
    // item means changing the menu, this list and Send together.
    OnItems({
        [this] {
            // Pets go one at a time, so there is no amount to type.
            if (!m_bOfferIsItem) return SpeakKey("switchOnePet");
            OpenField("inputNum");
        },
        AskInput("inputNum"),
        [this] {
            // The old choice is wiped before the chooser opens. Leaving the chooser without
            // choosing therefore leaves id 0, which Send treats as a gift.
            m_nWantId = 0;
            m_strWantName.clear();
            PushPanel(new CSelectSwitchTypeUI(m_nWantId, m_strWantName, false));
            // Set when the chooser opens, not when something is chosen, so it says which kind was
            // asked for last; m_nWantId tells whether anything was picked.
            m_bWantIsItem = true;
        },
        [this] {
            m_nWantId = 0;
            m_strWantName.clear();
            PushPanel(new CSelectSwitchBossUI(m_nWantId, m_strWantName));
            m_bWantIsItem = false;
        },
        [this] {
            // An amount has a meaning only for a chosen item. A wanted pet, or nothing wanted, is
            // turned away here.
            if (!m_bWantIsItem || m_nWantId == 0) return SpeakKey("switchWantFirst");
            OpenField("inputNum");
        },
        [this] { Send(); },
    });
}

// An opener that leaves out "isItem" gets an item offer.
CYgbhUI3::CYgbhUI3(const Json::Value& arg)
    : CYgbhUI3(JInt(arg, "id"), JString(arg, "name"), NetE::JBool(arg, "isItem", true)) {}

// The checks run from blank fields to unusable values to the player's level. Each failure speaks
// and returns with the panel still open, so the typed values stay for correction.
void CYgbhUI3::Send() {
    auto value = [this](int i) { return JString(JMember(JAt(m_jItems, i), "value")); };
    if ((m_bOfferIsItem && value(0).empty()) || value(1).empty()) {
        SpeakKey("inputMess");
        return;
    }
    // Text without a usable number becomes 0 and fails the test below; a pet offer has a fixed
    // count of 1 and ignores field 0.
    const int count = m_bOfferIsItem ? TypedInt(value(0)) : 1;
    const int wantCount = m_bWantIsItem ? TypedInt(value(4)) : 1;
    const int recipient = TypedInt(value(1));
    CGameHost& host = Host();
    const CPlayer& player = host.Player();
    // Refuses an amount or recipient below 1, a gift to oneself, and an item offered for itself.
    // The id comparison applies only when both sides are items. The wanted amount matters only
    // once something is chosen, so a gift passes with that field blank.
    if (count < 1 || recipient < 1 || recipient == player.UserID ||
        (m_bOfferIsItem && m_bWantIsItem && m_nWantId == m_nOfferId) ||
        (m_nWantId > 0 && wantCount < 1)) {
        SpeakKey("inputMessFail");
        return;
    }
    if (player.Lev < kMinLev) {
        SpeakKey("levNoEnough");
        return;
    }
    // The first press confirms what is to happen; the second sends it.
    PaidRequest p;
    p.balance = player.AvailableGold();
    p.price = 1;
    p.refusal = Mess("goldNotEnough");
    // Without a wanted id the gift wording is used. A trade uses "switchInfo", the text
    // CLI_USE_YGBH3 also speaks for an arriving offer, here with this player as the giver.
    p.confirm = m_nWantId < 1 ? Mess("transmitInfo", FormatId(recipient), count, m_strOfferName)
                              : Mess("switchInfo", FormatId(player.UserID), count, m_strOfferName,
                                     FormatId(recipient), wantCount, m_strWantName);
    // A reference into p: what is written below travels with p when it is moved at the end, and
    // must not be touched after that.
    Json::Value& request = p.request;
    request = Json::Value(Json::objectValue);
    request["cmd"] = mc::CLI_USE_YGBH3;
    // The field names tell the kind: an item goes with "itemname" and "count", a pet with "name"
    // and no count, which is how CLI_USE_YGBH3 tells them apart.
    if (m_bOfferIsItem) {
        request["itemId"] = m_nOfferId;
        request["itemname"] = m_strOfferName;
        request["count"] = count;
    } else {
        request["petid"] = m_nOfferId;
        request["name"] = m_strOfferName;
    }
    // A gift still fills one of these branches, with id 0 and an empty name. If no chooser was
    // opened, m_bWantIsItem is false and "switchPetId" goes out as 0.
    if (m_bWantIsItem) {
        request["switchItemId"] = m_nWantId;
        request["switchItemName"] = m_strWantName;
        request["switchCount"] = wantCount;
    } else {
        request["switchPetId"] = m_nWantId;
        request["switchPetName"] = m_strWantName;
    }
    request["playerId"] = recipient;
    // While CheckAndSend returns false the form stays open, ready for the second press.
    if (CheckAndSend(std::move(p))) PopPanels(1);  // this panel is gone now
}

// [SECTION] CSelectSwitchTypeUI

CSelectSwitchTypeUI::CSelectSwitchTypeUI(int& id, std::string& name, bool itemsOnly)
    : CStaticUI(kMenuFile, kType), m_nId(id), m_strName(name), m_bItemsOnly(itemsOnly) {
    Init();
}

// With no opener to write to, the references are bound to the panel's own two fields, so the item
// list opened from here works the same way.
CSelectSwitchTypeUI::CSelectSwitchTypeUI(const Json::Value& arg)
    : CStaticUI(kMenuFile, kType),
      m_nId(m_nOwnId),
      m_strName(m_strOwnName),
      m_bItemsOnly(NetE::JBool(arg, "itemsOnly")) {
    Init();
}

void CSelectSwitchTypeUI::Init() {
    // The index of the menu item is passed on as the category number, so the order of the menu
    // must match the cases 0 to 6 of InCategory.
    OnEveryItem([this](int index, const Json::Value& /*item*/) {
        PushPanel(new CSelectSwitchItemsUI(index, m_nId, m_strName, m_bItemsOnly));
    });
}

// [SECTION] CSelectSwitchItemsUI

CSelectSwitchItemsUI::CSelectSwitchItemsUI(int category, int& id, std::string& name, bool itemsOnly)
    : CStaticUI("", kType), m_nCategory(category), m_nId(id), m_strName(name) {
    // The base gets no menu file; the rows come from Fill, which filters by m_nCategory and so has
    // to run after that member is set.
    Fill(itemsOnly);
}

// Without a "category" the list opens on 6, the one that holds the two currencies.
CSelectSwitchItemsUI::CSelectSwitchItemsUI(const Json::Value& arg)
    : CStaticUI("", kType),
      m_nCategory(JInt(arg, "category", 6)),
      m_nId(m_nOwnId),
      m_strName(m_strOwnName) {
    Fill(NetE::JBool(arg, "itemsOnly"));
}

// Both ends of each range belong to it, and no id falls into two categories: 10799 is in category
// 0 and 10800 in category 1. An id outside them, such as 10050, appears in no list, and an unknown
// category gives an empty one.
bool CSelectSwitchItemsUI::InCategory(int category, int id) {
    switch (category) {
        case 0:
            return id >= 10100 && id <= 10799;
        case 1:
            return id >= 10800 && id <= 10999;
        case 2:
            return id >= 11000 && id <= 11999;
        case 3:
            return id >= 12000 && id <= 12999;
        case 4:
            return id >= 30000 && id <= 39999;
        case 5:
            return id >= 40000 && id <= 89999;
        case 6:
            return (id >= 13000 && id <= 29999) || id == 2101 || (id >= 90000 && id <= 99999) ||
                   id == kGoldItemId || id == kKroCoinItemId;
        default:
            return false;
    }
}

void CSelectSwitchItemsUI::Fill(bool itemsOnly) {
    Json::Value catalogue;
    // A catalogue that cannot be read, or is not an array, becomes an empty array, so the
    // currencies can still be appended and offered.
    if (!ReadFileToJson("dropitems.json", catalogue, true) || !catalogue.isArray()) {
        catalogue = Json::Value(Json::arrayValue);
    }
    // The currencies are added as ordinary rows and go through the filter below, so they turn up
    // at the end of category 6 and nowhere else.
    if (!itemsOnly) {
        Json::Value gold(Json::objectValue);
        gold["itemid"] = kGoldItemId;
        gold["itemname"] = MessText("goldName");
        catalogue.append(gold);
        Json::Value coin(Json::objectValue);
        coin["itemid"] = kKroCoinItemId;
        coin["itemname"] = MessText("kroCoinName");
        catalogue.append(coin);
    }
    Json::Value items(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < catalogue.size(); ++i) {
        const int id = JInt(catalogue[i], "itemid");
        if (id < 1 || !InCategory(m_nCategory, id)) continue;
        Json::Value item(Json::objectValue);
        // The name goes under "cmd", the text of a row; OnOneRightSlide reads it back from there
        // as the chosen name.
        item["cmd"] = JString(catalogue[i], "itemname");
        item["itemid"] = id;
        items.append(std::move(item));
    }
    ShowItems(std::move(items));
}

void CSelectSwitchItemsUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    const Json::Value& item = JAt(m_jItems, m_nFocus);
    // Both writes go through the references into the opener's fields. They and the spoken text
    // must come before the pop, since item lives in this panel.
    m_nId = JInt(item, "itemid");
    m_strName = JString(item, "cmd");
    SpeakMess(vesk::Format("%s%s", MessText("selectSwitch"), m_strName), 0);
    PopPanels(2);  // this list and the category menu
}

// [SECTION] CSelectSwitchBossUI

CSelectSwitchBossUI::CSelectSwitchBossUI(int& id, std::string& name)
    : CStaticUI(kMenuFile, kType), m_nId(id), m_strName(name) {}

CSelectSwitchBossUI::CSelectSwitchBossUI(const Json::Value& /*arg*/)
    : CStaticUI(kMenuFile, kType), m_nId(m_nOwnId), m_strName(m_strOwnName) {}

void CSelectSwitchBossUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    const Json::Value& item = JAt(m_jItems, m_nFocus);
    m_nId = JInt(item, "petid");
    m_strName = JString(item, "cmd");
    SpeakMess(vesk::Format("%s%s", MessText("selectSwitch"), m_strName), 0);
    // One pop is enough here: the pet chooser is opened straight from the offer panel, with no
    // category menu between.
    PopPanels(1);
}

// [SECTION] CSwitchItemUI

CSwitchItemUI::CSwitchItemUI() : CStaticUI("", kType) {
    // Offers waiting are read by the first update; none waiting is said at once.
    if (ExchangeGame().SwitchOffers.empty()) SpeakKey("switchNoOffers");
}

void CSwitchItemUI::OnKeyEnter() {
    if (m_nCount <= 0) return SpeakKey("switchNoOffers");
    CStaticUI::OnKeyEnter();
}

void CSwitchItemUI::OnBegan(const engine::Vec2& /*pos*/) {
    m_bFrozen = true;
}

void CSwitchItemUI::OnEnded(const engine::Vec2& /*pos*/) {
    m_bFrozen = false;
}

// The gestures of two and three fingers end without a one-finger end.
void CSwitchItemUI::OnTwoChick() {
    m_bFrozen = false;
}
void CSwitchItemUI::OnTwoRightSlide() {
    m_bFrozen = false;
}
void CSwitchItemUI::OnTwoLeftSlide() {
    m_bFrozen = false;
}
void CSwitchItemUI::OnThreeChick() {
    m_bFrozen = false;
}
void CSwitchItemUI::OnThreeRightSlide() {
    m_bFrozen = false;
}
void CSwitchItemUI::OnThreeLeftSlide() {
    m_bFrozen = false;
}

void CSwitchItemUI::Answer(int type) {
    if (m_nCount <= 0) return SpeakKey("switchNoOffers");
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    // Read from the panel's own items and not from SwitchOffers, so the answer concerns the row
    // the player heard even if the deque has changed since.
    const Json::Value& offer = JAt(m_jItems, m_nFocus);
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_SWITCH_ENTER;
    request["type"] = type;
    request["switchSN"] = NetE::JUInt(offer, "switchSN");
    request["fromPlayerId"] = JInt(offer, "fromPlayerId");
    Host().SendJson(request);
}

void CSwitchItemUI::OnOneRightSlide() {
    PlayClick();
    Answer(0);
}

void CSwitchItemUI::OnRock(bool fingerDown) {
    // Shaking the device refuses only while a finger is held down, so a chance movement does not
    // turn an offer away.
    if (fingerDown) Answer(1);
}

void CSwitchItemUI::OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) {
    if (msg == kKeyReleased && key == kDeleteKey) {
        Answer(1);
        return;
    }
    CStaticUI::OnWin32KeyEvent(msg, key, extra);
}

void CSwitchItemUI::OnUpdate(float /*dt*/) {
    if (m_bFrozen) return;
    std::deque<Json::Value>& offers = ExchangeGame().SwitchOffers;
    // The list is compared by size alone: 2 rows against 3 offers means a rebuild, and equal sizes
    // leave rows and focus as they are.
    const bool rebuild =
        m_nCount == 0 ? !offers.empty() : static_cast<size_t>(m_nCount) != offers.size();
    // The deque itself is cut to 9 from the newest end, not just the view. With 10 held and 9
    // shown the sizes would differ at every update, and the list would be rebuilt each time.
    if (!rebuild) return;
    while (offers.size() > kShown) offers.pop_back();
    Json::Value items(Json::arrayValue);
    // The rows are copies, so handlers may change the deque while the panel is frozen.
    for (const Json::Value& offer : offers) items.append(offer);
    SetItems(std::move(items));
}

// [SECTION] The family's registry rows and routes

namespace {

// Routes take a plain function, while the handlers are members. Each instance of this template is
// such a function, with the handler fixed at compile time and the object looked up per message.
template <void (CExchangeGame::*Handler)(Json::Value&)>
void OnExchangeGame(Json::Value& msg) {
    (ExchangeGame().*Handler)(msg);
}

}  // namespace

void vesk::RegisterExchangeFamily() {
    AddPanels({
        RowWithArg<CYgbhUI3>("CYgbhUI3", CYgbhUI3::kType, CYgbhUI3::kMenuFile),
        RowWithArg<CSelectSwitchTypeUI>("CSelectSwitchTypeUI", CSelectSwitchTypeUI::kType,
                                        CSelectSwitchTypeUI::kMenuFile),
        RowWithArg<CSelectSwitchItemsUI>("CSelectSwitchItemsUI", CSelectSwitchItemsUI::kType, ""),
        RowWithArg<CSelectSwitchBossUI>("CSelectSwitchBossUI", CSelectSwitchBossUI::kType,
                                        CSelectSwitchBossUI::kMenuFile),
        Row<CSwitchItemUI>("CSwitchItemUI", CSwitchItemUI::kType, ""),
    });
    AddGameRoutes({
        {mc::CLI_USE_YGBH3, &OnExchangeGame<&CExchangeGame::CLI_USE_YGBH3>},
        {mc::CLI_USE_YGBH, &OnExchangeGame<&CExchangeGame::CLI_USE_YGBH>},
        {mc::CLI_USE_YGBH2, &OnExchangeGame<&CExchangeGame::CLI_USE_YGBH2>},
        {mc::CLI_SWITCH_ENTER, &OnExchangeGame<&CExchangeGame::CLI_SWITCH_ENTER>},
    });
}
