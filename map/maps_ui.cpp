// CMapsUI: the map side (zones, bottom bar, moves, the position and its texts, music,
// the lifecycle). The battle side is in maps_battle.cpp, the battle modes and map
// events in maps_events.cpp.
#include "map/maps_ui.h"

#include <cassert>
#include <limits>
#include <map>

#include "data/datafile.h"
#include "data/format.h"
#include "data/mapinfo.h"
#include "data/player.h"
#include "data/res.h"
#include "data/save.h"
#include "data/sound.h"
#include "data/sound_queue.h"
#include "data/spoken.h"
#include "engine/director.h"
#include "engine/node.h"
#include "map/json_edit.h"
#include "map/map_game.h"
#include "map/map_sounds.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/speak.h"
#include "ui/static_ui.h"

namespace mc = vesk::cmd;
using NetE::JInt;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

// Static, so the count outlives a single map panel and goes on when the next one opens. SendMove
// and OnOneRightSlide read it against their limits.
int CMapsUI::s_nEmptySpots = 0;

namespace {

// The panels of other families the map opens, by their registered names.
constexpr const char kSearchPanel[] = "CSearchUI";
constexpr const char kLegionPanel[] = "CJunTuanUI";
constexpr const char kItemsPanel[] = "CMyItemSelectUI";  // in mode 0, use
constexpr const char kGroupPanel[] = "CGroupUI";
constexpr const char kTasksPanel[] = "CTasksUI";
constexpr const char kNpcPanel[] = "COpenNpcUI";
constexpr const char kChatChooserPanel[] = "CChatSelectUI";

constexpr const char kChose[] = "sound/chose.ogg";
constexpr const char kCardSheet[] = "image/rpgcards.plist";
constexpr const char kSelectFrame[] = "rpgSelect.png";
// Once the empty-spot counter passes these, moves and then fights are refused.
constexpr int kEmptySpotsMoveLimit = 10;
constexpr int kEmptySpotsFightLimit = 20;
// A leading pet below this stamina is warned about, at most twice in a row.
constexpr int kTiLiWarnBelow = 15;
constexpr int kTiLiWarnTimes = 2;
// Inclusive range of stamina item ids, separate from the life-restoring ones, which start at
// 30000.
constexpr int kTiLiItemFirst = 30100;
constexpr int kTiLiItemLast = 30110;
// Gold a search and a sign-up need (more than these).
constexpr int kSearchGold = 14;
// The comparison is strict, so 49 gold is refused and 50 is enough.
constexpr int kSignUpGold = 49;
// The key event of a released key.
constexpr unsigned kKeyReleased = 257;

// A position as it is said: the world counts from 0, the player from 1.
int SpokenPosition(int pos) {
    // Adding 1 to the largest int would be signed overflow, which is undefined, so that one value
    // is returned as it is. World position 0 is spoken as 1.
    return pos < std::numeric_limits<int>::max() ? pos + 1 : pos;
}

// The spirit stones counted: one stone is said in the singular.
std::string SpiritStones(int n) {
    if (n == 1) return MessText("yuanLingPoOne");
    return vesk::Phrase(std::to_string(n), MessText("yuanLingPo"));
}

}  // namespace

// The sizes are worked out before DrawBottom, which places its cells by them, and the reply
// handlers are registered before anything else happens.
CMapsUI::CMapsUI() {
    m_nType = kType;
    TakeReplies();
    CMapGame& game = MapGame();
    std::string speech =
        CMapInfo::Name(JInt(Player().Maps, "bigMap"), JInt(Player().Maps, "smallMap"));
    if (InDungeon()) speech += vesk::Format("%s,%d", MessText("fuBenName"), game.m_nFuBenId);
    SpeakMess(speech, 0);

    const engine::Size win = engine::Director::Get()->GetWinSize();
    m_fWidth = win.width;
    m_fHeight = win.height;
    // The layout is designed for 640 by 960 and scaled to the window on each axis separately. A
    // window 1280 wide gives a factor of 2 and cells 256 wide.
    m_fSx = m_fWidth / 640.0f;
    m_fSy = m_fHeight / 960.0f;
    m_fColumnWidth = m_fWidth / kColumns;
    m_fBandHeight = m_fHeight / 4;
    m_fCellWidth = 128 * m_fSx;
    m_fRowHeight = 120 * m_fSy;

    // Sprites created by frame name need their frames registered, so the sheet is loaded before
    // the first drawing.
    engine::SpriteFrameCache::AddSpriteFramesWithFile(kCardSheet);
    game.RefuResumeHpItems();
    DrawBottom();
    ChangeBJMusic();
    // Backgrounds are numbered one above the big map: map 2 uses background 3. Number 1 is the one
    // the destructor puts back.
    Host().ChangeBackgroundImage(JInt(Player().Maps, "bigMap") + 1);
}

// The draw layer belongs to the host and outlives this panel, so what the panel drew has to be
// taken off by hand. Joining the next map comes last, when the old drawing, sounds and background
// are already gone.
CMapsUI::~CMapsUI() {
    Host().DrawLayer()->RemoveChildByTag(kTargetCursorTag);
    ClearCards();
    ClearBottom();
    ClearObjs();
    StopAllEffects();
    PlayMusic("sound/bkground3.ogg", true);
    Host().ChangeBackgroundImage(1);
    // The sheet's frames stay registered: the engine has no per-sheet unload, and the
    // next map panel loads the same sheet again.
    if (m_bChangeMap) MapGame().JoinMap();
}

// [SECTION] Helpers shared by the map and the battle.

CMapGame& CMapsUI::MapGame() const {
    // The leading :: picks the free function. Without it the member would call itself without end.
    return ::MapGame();
}

CPlayer& CMapsUI::Player() const {
    return Host().Player();
}

void CMapsUI::Send(int cmd) {
    Json::Value msg(Json::objectValue);
    msg["cmd"] = cmd;
    Send(msg);
}

void CMapsUI::Send(Json::Value& msg) {
    Host().SendJson(msg);
}

bool CMapsUI::InDungeon() const {
    return MapGame().m_nFuBenId != 0;
}

int CMapsUI::Column(float x) const {
    // A negative x, or a width not yet set, gives -1. There is no upper limit: an x at or past the
    // right edge can give kColumns or more, so callers check the range themselves. With columns
    // 128 wide, x = 300 is column 2.
    if (m_fColumnWidth <= 0 || x < 0) return -1;
    return static_cast<int>(x / m_fColumnWidth);
}

engine::Node* CMapsUI::Cell(int tag) const {
    return Host().DrawLayer() != nullptr ? Host().DrawLayer()->GetChildByTag(tag) : nullptr;
}

engine::Node* CMapsUI::ColumnCell(int firstTag, int column) const {
    // The range check keeps a bad column from reaching a tag that belongs to some other kind of
    // node.
    return column >= 0 && column < kColumns ? Cell(firstTag + column) : nullptr;
}

void CMapsUI::PlaceCursor(int tag, float x, float y) {
    if (Host().DrawLayer() == nullptr) return;
    // The old mark goes first, so there is one cursor for each tag. If the frame cannot be found,
    // the old mark is gone and no new one appears. Depth 6 puts the mark above the cells, which
    // DrawBottom adds at depth 5.
    Host().DrawLayer()->RemoveChildByTag(tag);
    engine::Sprite* mark = engine::Sprite::CreateWithSpriteFrameName(kSelectFrame);
    if (mark == nullptr) return;
    mark->SetAnchorPoint(engine::Vec2{0, 0});
    mark->SetPosition(engine::Vec2{x, y});
    mark->ScaleToFill(engine::Size{m_fCellWidth, m_fRowHeight});
    Host().DrawLayer()->AddChild(mark, 6, tag);
}

// Turns a position in the legion into an index in the player's pet list. With "junTuan" holding
// [2, 0], position 0 gives pet 2. A position outside the legion gives -1, so callers test for a
// negative result before using it as an index.
int CMapsUI::LegionPetIndex(int pos) const {
    const Json::Value& legion = JMember(Player().Maps, "junTuan");
    if (pos < 0 || pos >= static_cast<int>(JSize(legion))) return -1;
    return JInt(NetE::JAt(legion, pos), -1);
}

// Gives a pointer into the player's own data, so a change made through it stays. Callers that read
// through it must allow for null.
Json::Value* CMapsUI::LegionPet(int pos) {
    return NetE::JObjectAt(Player().Pets, LegionPetIndex(pos));
}

// Counts equal ids first and then names each kind once, in ascending id order and not in the order
// of the message. Ids [7, 5, 7] give the name of 5 alone, then "2", the measure word and the
// plural of 7.
std::string CMapsUI::MonsterList(const Json::Value& ids) const {
    std::map<int, int> counts;  // ascending ids
    for (Json::ArrayIndex k = 0; k < JSize(ids); ++k) ++counts[JInt(ids[k])];
    CRes& res = Host().Res();
    std::vector<std::string> list;
    for (const auto& [id, count] : counts) {
        const Json::Value& monster = res.GetMonster(id);
        const std::string name = JString(monster, "name");
        if (count == 1) {
            list.push_back(name);
        } else {
            // The table's plural when it gives one; the measure word ("rpgGe") between.
            std::string many = JString(monster, "plural");
            if (many.empty()) many = name;
            list.push_back(
                vesk::Phrase(vesk::Phrase(std::to_string(count), MessText("rpgGe")), many));
        }
    }
    return vesk::JoinSpoken(list);
}

std::string CMapsUI::HereText(const std::string& name) const {
    return vesk::Phrase(MessText("rpgFindNpc"), name);
}

std::string CMapsUI::TransmitText(const Json::Value& transmit) const {
    return Mess("rpgFindTransmit",
                CMapInfo::Name(JInt(transmit, "bigMap"), JInt(transmit, "smallMap")));
}

bool CMapsUI::HasTiLiItem() const {
    const Json::Value& items = Player().Items;
    for (Json::ArrayIndex k = 0; k < JSize(items); ++k) {
        int id = JInt(items[k], "itemid");
        if (id >= kTiLiItemFirst && id <= kTiLiItemLast) return true;
    }
    return false;
}

// Without stamina: the server picks a stamina item when the player lets it, else the
// player hears why nothing moves.
void CMapsUI::AutoResumeTiLi() {
    // Only the presence of a stamina item is tested here; the stamina changes with the reply. The
    // move or gesture that led here is not repeated afterwards, so the player has to make it
    // again.
    if (JInt(CSave::get(), "handTiLi") == 0 && HasTiLiItem()) {
        Json::Value msg(Json::objectValue);
        msg["cmd"] = mc::CLI_RPG_RESUME_TILI_USE_ITEM;
        msg["itemid"] = 0;
        Send(msg);
        return;
    }
    SpeakKey("petTiLiNotEnough");
}

// [SECTION] Gestures.

void CMapsUI::OnBegan(const engine::Vec2& pos) {
    m_nBackPresses = 0;  // the warning of a first Back holds only for the next press
    // The start point is kept apart from the moving point because taps and slides are judged
    // partly by where the finger first came down.
    m_touchStart = pos;
    m_touch = pos;
    // Any value but 0 lets SpeakOpera speak a column that the cursor is already on, so a fresh
    // touch is answered even there.
    m_nBandMarker = -1;
    MovedSpeak();
}

void CMapsUI::OnMoved(const engine::Vec2& pos) {
    m_touch = pos;
    MovedSpeak();
}

void CMapsUI::OnEnded(const engine::Vec2& pos) {
    m_touch = pos;
}

// Heights count from the bottom edge. On a screen 960 high the bottom band ends at 240, the card
// row reaches from 240 to 360 and the top row starts at 840. Touches between 360 and 840, and
// exactly on a border, say nothing.
void CMapsUI::MovedSpeak() {
    const float y = m_touch.y;
    const int column = Column(m_touch.x);
    if (y < m_fBandHeight) {
        SpeakOpera(column);
    } else if (y > m_fBandHeight && y < m_fBandHeight + m_fRowHeight) {
        // The column is checked here for the cards, while SpeakOpera checks its own.
        if (column >= 0 && column < kColumns) SpeakCards(column);
    } else if (y > m_fHeight - m_fRowHeight) {
        if (m_nMode == 1) {
            SpeakObjs(column);
        } else {
            SelectResumeHpItems(column);
        }
    }
}

// The bottom bar is chosen by where the touch began, and only in its lower 70 percent: with a band
// of 240 that is below 168. The card row and the top row go by the last touch point instead.
// Whatever fits none of them reads out the position.
void CMapsUI::OnOneChick(int /*index*/) {
    if (m_touchStart.y < 0.7f * m_fBandHeight) {
        if (m_nMode == 0) {
            // The same tap opens a menu entry on the map and uses a healing item in battle.
            UseBottom();
        } else {
            ResumeHPUseItem();
        }
    } else if (m_touch.y > m_fBandHeight && m_touch.y < m_fBandHeight + m_fRowHeight) {
        SelectCards();
    } else if (m_touch.y > m_fHeight - m_fRowHeight) {
        Attack();
    } else {
        SpeakMapInfo();
    }
}

namespace {
// The free area between the card row and the top row, borders excluded: 360 to 840 on a screen 960
// high. Since the start point is tested, a finger that begins on a row cannot trigger a slide
// action.
bool InSlideZone(float startY, float bandHeight, float rowHeight, float height) {
    return startY > bandHeight + rowHeight && startY < height - rowHeight;
}
}  // namespace

void CMapsUI::OnOneUpSlide() {
    if (!InSlideZone(m_touchStart.y, m_fBandHeight, m_fRowHeight, m_fHeight)) return;
    if (m_nMode == 0) {
        // The half of the screen where the slide begins sets the ride flag: left half with
        // "zuoJia" 1, right half with 0. OnOneDownSlide does the same.
        SendMove(true, m_touchStart.x < m_fWidth / 2);
    } else {
        UseTianGangQi();
    }
}

void CMapsUI::OnOneDownSlide() {
    if (!InSlideZone(m_touchStart.y, m_fBandHeight, m_fRowHeight, m_fHeight)) return;
    if (m_nMode == 0) {
        SendMove(false, m_touchStart.x < m_fWidth / 2);
    } else {
        OpenAI();
    }
}

void CMapsUI::OnOneRightSlide() {
    if (!InSlideZone(m_touchStart.y, m_fBandHeight, m_fRowHeight, m_fHeight)) return;
    if (m_nMode != 0) return;
    CPlayer& player = Player();
    // Several things may stand at one position, but one slide acts only on the first found in this
    // order: transmit, zhenFa, kaoJi, NPC, monsters. With a transmit and monsters together, the
    // slide sends the transmit and no attack.
    if (!m_jTransmit.isNull()) {
        Send(mc::CLI_RPG_TRANSMIT);
    } else if (!m_jZhenFa.isNull()) {
        // Tested before the gold, so a player who lacks both hears about the missing shiMenId
        // first.
        if (JInt(player.SheJiao, "shiMenId") == 0) {
            SpeakKey("rpgBaoMingNeedShiMen");
        } else if (player.AvailableGold() > kSignUpGold) {
            Send(mc::CLI_RPG_ZHENFA_BAOMING);
        } else {
            SpeakKey("goldNotEnough");
        }
    } else if (!m_jKaoJi.isNull()) {
        if (player.AvailableGold() > kSignUpGold) {
            Send(mc::CLI_RPG_KAOJI_BAOMING);
        } else {
            SpeakKey("goldNotEnough");
        }
    } else if (!m_jNpc.isNull()) {
        // The NPC panel belongs to the NPC area; until it exists that is said.
        CStaticUI::OpenNamed(kNpcPanel, m_jNpc);
    } else if (!m_jMonsters.isNull()) {
        // Above the limit the slide is dropped without a word. At a count of 20 the attack is
        // still sent, at 21 it no longer is.
        if (s_nEmptySpots <= kEmptySpotsFightLimit) Send(mc::CLI_RPG_ATTACK_MONSTERS);
    } else {
        // Counts slides made where none of the five things stands. The tenth still leaves moves
        // possible; from the eleventh SendMove refuses.
        ++s_nEmptySpots;
        SpeakKey("noData");  // nothing stands here to go through, talk to or fight
    }
}

void CMapsUI::OnRock(bool fingerDown) {
    // A shake while a finger is down is the finger's own movement, not a shake.
    if (fingerDown || m_nMode != 0) return;
    CStaticUI::OpenNamed(kChatChooserPanel);
}

void CMapsUI::OnEnter() {
    // Back from a panel opened on the map: a later Back warns again before leaving.
    m_nBackPresses = 0;
}

void CMapsUI::OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long /*extra*/) {
    // The map has no list to step through: the keys of a menu say where the player
    // stands rather than nothing. The battle answers its own gestures.
    if (msg != kKeyReleased || m_nMode != 0) return;
    if (key == engine::kKeyKpEnter || key == engine::kKeyEnter || key == engine::kKeyUpArrow ||
        key == engine::kKeyDownArrow) {
        SpeakMapInfo();
    }
}

void CMapsUI::OnBackClicked() {
    // Two presses in a row are needed. A touch or a return to the panel sets the count back to 0,
    // so the next press only warns again.
    ++m_nBackPresses;
    if (m_nBackPresses > 1) {
        Send(mc::CLI_QUIT_ROOM);
    } else {
        SpeakKey("mapBackAgain");  // the first Back only warns
    }
}

// [SECTION] Bottom bar.

void CMapsUI::SpeakOpera(int column) {
    if (column < 0) return;
    std::string text;
    bool silent = false;
    if (m_nMode == 0) {
        const Json::Value& opera = JMember(CMessInfo::get(), "mapsOpera");
        if (column >= static_cast<int>(JSize(opera))) return;
        // Each entry of "mapsOpera" is a small array: element 0 is the text spoken here, element 1
        // the picture frame that DrawBottom uses.
        text = JString(NetE::JAt(NetE::JAt(opera, column), 0));
    } else {
        const Json::Value& legion = JMember(Player().Maps, "junTuan");
        if (column >= static_cast<int>(JSize(legion))) return;
        const int petIndex = LegionPetIndex(column);
        const Json::Value& pet = NetE::JAt(Player().Pets, petIndex < 0 ? 0 : petIndex);
        if (petIndex < 0 || JInt(pet, "petid") == 0) {
            // The cursor still moves onto a position without a pet, but without sound or speech.
            silent = true;
        } else if (JInt(pet, "hp") > 0) {
            text = Player().GetPetName(petIndex) + Mess("hpInfo", JInt(pet, "hp"));
        } else {
            text = Player().GetPetName(petIndex) + MessText("petSiWang");
        }
    }
    // Changing the column moves the cursor and speaks. On an unchanged column the text comes again
    // only while m_nBandMarker is not 0, and it is set to 0 when that happens.
    if (column != m_nBottomCursor) {
        m_nBottomCursor = column;
        if (!silent) {
            PlaySound(kChose);
            SpeakMess(text, 0);
        }
        PlaceCursor(kBottomCursorTag, column * m_fCellWidth, 0);
    } else if (m_nBandMarker != 0) {
        m_nBandMarker = 0;
        if (!silent) {
            PlaySound(kChose);
            SpeakMess(text, 0);
        }
    }
}

// Goes through all the column tags, because the bar drawn before may have had more cells than the
// next one, for example when the menu gives way to a small legion.
void CMapsUI::ClearBottom() {
    if (Host().DrawLayer() == nullptr) return;
    for (int i = 0; i < kColumns; ++i) Host().DrawLayer()->RemoveChildByTag(kBottomCellTag + i);
    Host().DrawLayer()->RemoveChildByTag(kBottomCursorTag);
}

namespace {
// The picture of a species: monsters have their own table.
std::string SpeciesPicture(CRes& res, int species) {
    // Ids 110001 to 111000 are monsters; 111001 is looked up among the pets again.
    const bool monster = species >= 110001 && species < 110001 + 1000;
    const Json::Value& entry = monster ? res.GetMonster(species) : res.GetPets(species);
    // The picture name comes from a data file the resource server may replace.
    const std::string img = JString(entry, "img");
    // A name that could lead out of the data folders gives an empty path, so it never becomes part
    // of a file name.
    if (!IsSafeRelativeName(img)) return std::string();
    return vesk::Format("image/npc/%s", img);
}

engine::Sprite* AddCell(engine::Sprite* cell, float x, float y, float w, float h, int depth,
                        int tag) {
    // Accepts null, so callers can hand over the result of a sprite factory directly. A null
    // return tells them there is no cell to add a picture to.
    if (cell == nullptr || Host().DrawLayer() == nullptr) return nullptr;
    cell->SetAnchorPoint(engine::Vec2{0, 0});
    cell->SetPosition(engine::Vec2{x, y});
    cell->ScaleToFill(engine::Size{w, h});
    Host().DrawLayer()->AddChild(cell, depth, tag);
    return cell;
}
}  // namespace

std::string CMapsUI::CellPicture(int species) const {
    return SpeciesPicture(Host().Res(), species);
}

// Rebuilds the whole bar for the current mode: the menu on the map, the legion's pets in battle.
// It therefore has to be called again after m_nMode changes, as StartBattle does.
void CMapsUI::DrawBottom() {
    ClearBottom();
    if (m_nMode == 0) {
        const Json::Value& opera = JMember(CMessInfo::get(), "mapsOpera");
        // Stops at kColumns even if the table has more entries, since ClearBottom removes just
        // that many tags.
        for (int i = 0; i < static_cast<int>(JSize(opera)) && i < kColumns; ++i) {
            engine::Sprite* cell =
                AddCell(engine::Sprite::CreateWithSpriteFrameName("rpgOperaDi.png"),
                        i * m_fCellWidth, 0, m_fCellWidth, m_fRowHeight, 5, kBottomCellTag + i);
            if (cell == nullptr) continue;
            std::string frame = JString(NetE::JAt(NetE::JAt(opera, i), 1));
            if (engine::Sprite* pic = engine::Sprite::CreateWithSpriteFrameName(frame)) {
                pic->SetAnchorPoint(engine::Vec2{0, 0});
                cell->AddChild(pic);
            }
        }
        // With no column chosen, the first touch on any column counts as a change and is spoken,
        // and UseBottom does nothing until then.
        m_nBottomCursor = -1;
        return;
    }
    const Json::Value& legion = JMember(Player().Maps, "junTuan");
    int n = 0;
    for (int i = 0; i < static_cast<int>(JSize(legion)) && n < kColumns; ++i) {
        const Json::Value& pet =
            NetE::JAt(Player().Pets, LegionPetIndex(i) < 0 ? 0 : LegionPetIndex(i));
        if (LegionPetIndex(i) < 0 || JInt(pet, "petid") == 0) continue;
        AddCell(engine::Sprite::Create(CellPicture(JInt(pet, "petid"))), n * m_fCellWidth, 0,
                m_fCellWidth, m_fRowHeight, 5, kBottomCellTag + n);
        ++n;
    }
    // In battle the cursor starts on column 0 instead of -1, so ResumeHPUseItem has a position to
    // work with from the beginning.
    m_nBottomCursor = 0;
    PlaceCursor(kBottomCursorTag, 0, 0);
}

// The case numbers are the columns of the "mapsOpera" table, so the order of that table and of
// these cases must be changed together.
void CMapsUI::UseBottom() {
    CPlayer& player = Player();
    switch (m_nBottomCursor) {
        case 0:
            if (player.AvailableGold() > kSearchGold) {
                CStaticUI::OpenNamed(kSearchPanel);
            } else {
                SpeakKey("goldNotEnough");
            }
            break;
        case 1:
            CStaticUI::OpenNamed(kLegionPanel);
            break;
        case 2:
            CStaticUI::OpenNamed(kItemsPanel, Json::Value(0));
            break;
        case 3:
            CStaticUI::OpenNamed(kGroupPanel);
            break;
        case 4:
            // The tasks may be held as an array or as an object; either counts when it is not
            // empty.
            if (JSize(player.Tasks) > 0 || (player.Tasks.isObject() && !player.Tasks.empty())) {
                CStaticUI::OpenNamed(kTasksPanel);
            } else {
                SpeakKey("mapNoTasks");
            }
            break;
        default:
            break;
    }
}

// [SECTION] Moves.

void CMapsUI::SendMove(bool up, bool ride) {
    if (m_nMode != 0) return;
    // Without a chosen card, or with too many empty spots counted, the move is refused silently.
    // The refusals further down are spoken.
    if (m_nCardCursor < 0 || s_nEmptySpots > kEmptySpotsMoveLimit) return;
    const uint32_t now = EGetTickCount();
    // m_bMoved is needed because m_nLastMoveTime means nothing before the first move. The unsigned
    // subtraction stays right across a wrap of the counter: from 0xFFFFFFFB to 5 it gives 10.
    if (m_bMoved && now - m_nLastMoveTime < kMoveIntervalMs) {
        SpeakKey("moveWait");
        return;
    }
    CPlayer& player = Player();
    if (!player.CheckJunTuan()) {
        SpeakKey("junTuanFail");
        return;
    }
    // With no stamina left the move is not sent; a stamina item is asked for or the reason is
    // spoken.
    if (player.GetPetTiLi() <= 0) {
        AutoResumeTiLi();
        return;
    }
    Json::Value& save = CSave::get();
    // The limits are strict: a saved moveCount of 30 still takes the other branch, 31 comes in
    // here. If OpenCheckIfDue returns true the move is dropped; otherwise it goes on, without
    // being counted.
    if (JInt(save, "moveCount") > 30 || JInt(save, "zhanDouCount") > 5) {
        if (Host().OpenCheckIfDue()) return;
    } else if (JInt(JMember(NetE::JAt(player.Pets, 0), "shengChan"), "itemid") > 0 &&
               JInt(player.SheJiao, "chickNum") == 1) {
        // Counts only moves made while the first pet's "shengChan" holds an item and chickNum is
        // 1, and saves at once so that the count survives a restart.
        save["moveCount"] = JInt(save, "moveCount") + 1;
        CSave::save();
    }
    m_nLastMoveTime = now;
    m_bMoved = true;
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_MOVE;
    // Sends only the direction, 1 or -1. The new position comes from the reply, so the player data
    // is left alone until then.
    msg["direction"] = up ? 1 : -1;
    msg["cardPos"] = m_nCardCursor;
    msg["zuoJia"] = ride ? 1 : 0;
    Send(msg);
}

// Takes over the position the server decided, notes what stands there, may start a fight and then
// speaks it all as one announcement. The things found are kept in members because OnOneRightSlide
// and SpeakMapInfo work from them later.
void CMapsUI::CLI_RPG_MOVE(Json::Value& msg) {
    if (JInt(msg, "noTiLi") != 0) {
        AutoResumeTiLi();
        return;
    }
    CPlayer& player = Player();
    // Taken before the position is compared, so the spirit stones are up to date even if the move
    // did not succeed.
    m_nYuanLingPo = JInt(msg, "yuanLingPo");
    const int pos = JInt(msg, "pos");
    const int oldPos = JInt(player.Maps, "pos");
    // An unchanged position means the player did not move. What stood here is kept, and the
    // waiting time starts again from this reply.
    if (pos == oldPos) {
        SpeakMess(MessText(JInt(msg, "groupMode") == 1 ? "groupNotMove" : "mapsMove"), 0);
        m_nLastMoveTime = EGetTickCount();
        m_bMoved = true;
        return;
    }
    if (player.Maps.isNull()) player.Maps = Json::Value(Json::objectValue);
    vesk::SetMember(&player.Maps, "pos", pos);
    Json::Value* leader = NetE::JObjectAt(player.Pets, 0);
    // In a group the leading pet's stamina is lowered here by one, for example from 20 to 19. The
    // smallest int is left alone, since subtracting from it would overflow.
    if (player.GroupId != 0 && leader != nullptr) {
        const int tiLi = JInt(*leader, "tiLi");  // the server's, maybe at the range's end
        vesk::SetMember(leader, "tiLi", tiLi > std::numeric_limits<int>::min() ? tiLi - 1 : tiLi);
    }

    // In a dungeon the boss, transmit, zhenFa and kaoJi of the message are ignored; NPCs and
    // monsters count everywhere.
    const bool dungeon = InDungeon();
    std::vector<std::string> text;
    // Each kind found is either replaced or set to null on a successful move. A value left over
    // would let the right slide act on something from the previous position.
    if (NetE::JHas(msg, "npc")) {
        m_jNpc = msg["npc"];
        text.push_back(HereText(JString(m_jNpc, "name")));
    } else {
        m_jNpc = Json::nullValue;
    }
    if (JInt(msg, "bossId") > 0 && !dungeon) text.push_back(HereText("BOSS"));
    if (NetE::JHas(msg, "transmit") && !dungeon) {
        m_jTransmit = msg["transmit"];
        text.push_back(TransmitText(m_jTransmit));
    } else {
        m_jTransmit = Json::nullValue;
    }
    if (NetE::JHas(msg, "zhenFa") && !dungeon) {
        m_jZhenFa = msg["zhenFa"];
        text.push_back(HereText(JString(m_jZhenFa, "name")));
        text.push_back(Mess("rpgBaoMingInfo", JString(m_jZhenFa, "needItemName")));
    } else {
        m_jZhenFa = Json::nullValue;
    }
    if (NetE::JHas(msg, "kaoJi") && !dungeon) {
        m_jKaoJi = msg["kaoJi"];
        text.push_back(HereText(JString(m_jKaoJi, "name")));
        text.push_back(Mess("rpgBaoMingInfo2", JString(m_jKaoJi, "needItemName")));
    } else {
        m_jKaoJi = Json::nullValue;
    }
    m_jMonsters = Json::nullValue;
    if (NetE::JHas(msg, "monsters")) {
        m_jMonsters = msg["monsters"];
        text.push_back(Mess("rpgFindMonster", MonsterList(m_jMonsters)));
        text.push_back(SpiritStones(m_nYuanLingPo));
        // The automatic fight: with chickNum 1 and handZhanDou 0 the attack is sent at once,
        // without waiting for the right slide.
        if (JInt(player.SheJiao, "chickNum") == 1 && JInt(CSave::get(), "handZhanDou") == 0) {
            Send(mc::CLI_RPG_ATTACK_MONSTERS);
        }
    }

    // In battle the position and the things found are still updated above; only the announcement
    // is left out.
    if (m_nMode != 0) return;
    const bool monsters = !m_jMonsters.isNull();
    if (JInt(player.SheJiao, "chickNum") != 0 && JInt(CSave::get(), "handZhanDou") != 1 &&
        monsters) {
        return;  // the fight is about to start
    }
    _tagSoundNode node;
    vesk::PushTableSound(node, monsters ? "yuguai" : "move");
    if (JInt(msg, "gongCheng") == 1 && !monsters) text.push_back(MessText("gongChengNoFind"));
    // The direction is put in front of what was found, although it is added last. Going from 4 to
    // 5 uses "mapsMoveUp" and says 6, because spoken positions start at 1.
    text.insert(text.begin(), Mess(pos > oldPos ? "mapsMoveUp" : "mapsMoveDown", SpokenPosition(pos)));
    node.push(vesk::JoinSpoken(text), 2.0f, 1);
    const Json::Value& leaderPet = NetE::JAt(player.Pets, 0);
    std::vector<std::string> worn;
    float hold = 0;
    // Equipment counts as worn down when its slot has an item and its lingLi is 9 or less. The
    // slots share one warning whose time grows with them: two worn items give 2 * 0.5 + 2.0 = 3.0.
    for (const char* slot : {"wuQi", "huJia", "zuoJia"}) {
        const Json::Value& s = JMember(leaderPet, slot);
        if (JInt(s, "itemid") >= 1 && JInt(s, "lingLi") <= 9) {
            worn.push_back(MessText(slot));
            hold += 0.5f;
        }
    }
    if (!worn.empty()) node.push(Mess("lingLiHaoJin", vesk::JoinSpoken(worn)), hold + 2.0f, 1);
    const int tiLi = player.GetPetTiLi();
    if (tiLi < kTiLiWarnBelow) {
        // Stamina of 14 and then 13 is warned about, 12 is not. Once it is 15 or more the count
        // returns to 0 and a later drop warns again.
        if (m_nTiLiWarnings < kTiLiWarnTimes) {
            node.push(Mess("tiLiJingBao", tiLi), 2.0f, 1);
            ++m_nTiLiWarnings;
        }
    } else {
        m_nTiLiWarnings = 0;
    }
    Host().PushSoundNode(node);
}

void CMapsUI::CLI_RPG_CHANGE_MAP(Json::Value& /*msg*/) {
    // The flag has to be set before the panel goes away, since the destructor reads it to decide
    // whether to join the new map.
    m_bChangeMap = true;
    Send(mc::CLI_QUIT_ROOM);
}

// [SECTION] The position.

void CMapsUI::SpeakMapInfo() {
    // Repeats from the stored members what the last move found, so it can be asked for at any time
    // without the server. A boss is not among them, because CLI_RPG_MOVE speaks of it without
    // storing it.
    CPlayer& player = Player();
    const std::string name =
        CMapInfo::Name(JInt(player.Maps, "bigMap"), JInt(player.Maps, "smallMap"));
    const int pos = JInt(player.Maps, "pos");
    std::vector<std::string> text;
    if (InDungeon()) {
        text.push_back(Mess("mapsFuBenInfo", name, SpokenPosition(pos)));
    } else {
        // Without a holder's name the text "wu" fills the place in the sentence. Dungeons use a
        // sentence with no holder at all.
        std::string holder = JString(MapGame().m_jLingDi, "shiMenName");
        if (holder.empty()) holder = MessText("wu");
        text.push_back(Mess("mapsInfo", name, SpokenPosition(pos), holder));
    }
    if (!m_jNpc.isNull()) text.push_back(HereText(JString(m_jNpc, "name")));
    if (!m_jTransmit.isNull()) text.push_back(TransmitText(m_jTransmit));
    if (!m_jZhenFa.isNull()) text.push_back(HereText(JString(m_jZhenFa, "name")));
    if (!m_jKaoJi.isNull()) text.push_back(HereText(JString(m_jKaoJi, "name")));
    if (!m_jMonsters.isNull()) text.push_back(Mess("rpgFindMonster", MonsterList(m_jMonsters)));
    const Json::Value& power = JMember(player.Maps, "tianGangQi");
    const int64_t left = NetE::JInt64(power, "time") - NetE::EUnixTime();
    if (left > 0) {
        text.push_back(Mess("tianGangQiOk", left));
    } else {
        text.push_back(vesk::Phrase(MessText("tianGangQi"), std::to_string(JInt(power, "value"))));
    }
    text.push_back(SpiritStones(m_nYuanLingPo));
    SpeakMess(vesk::JoinSpoken(text), 0);
}

// [SECTION] Music.

namespace {
// The sound table entry of map music: `prefix` followed by 01 to 03 for big maps 1 to 3.
std::string MapMusic(const char* prefix, int bigMap) {
    // For a big map outside 1 to 3 the result is empty, and both callers then leave the current
    // music playing. Prefix "bj" with map 2 looks up "bj02".
    if (bigMap < 1 || bigMap > 3) return std::string();
    return CRpgSound::File(vesk::Format("%s%02d", prefix, bigMap).c_str());
}
}  // namespace

void CMapsUI::ChangeBJMusic() {
    std::string music = MapMusic("bj", JInt(Player().Maps, "bigMap"));
    if (!music.empty()) PlayMusic(music.c_str(), true);
}

void CMapsUI::ChangePKMusic(const std::string& name) {
    // A name from the server that would leave the data folders is not played; the
    // map's own battle music plays instead.
    const bool usable = !name.empty() && IsSafeRelativeName(name);
    std::string music = usable ? name : MapMusic("pk", JInt(Player().Maps, "bigMap"));
    if (!music.empty()) PlayMusic(music.c_str(), true);
}

// [SECTION] Messages.

void CMapsUI::AnalyPack(Json::Value& msg) {
    // Set before the message is handed on, so the handlers already see the new time.
    m_nLastMessageTime = EGetTickCount();
    CUIBase::AnalyPack(msg);  // the replies named in TakeReplies
}

// Ties each reply to its handler. The six battle starts share StartBattle and differ only in the
// type, and the two sign-ups share CLI_RPG_BAOMING with a flag. The lambdas capture this, so they
// must not be called once the panel is destroyed.
void CMapsUI::TakeReplies() {
    // Leaving the room (CLI_QUIT_ROOM) is the game layer's: it passes by here.
    const std::pair<int, CmdHandler> kReplies[] = {
        {mc::CLI_RPG_MOVE, [this](Json::Value& m) { CLI_RPG_MOVE(m); }},
        {mc::CLI_RPG_CHANGE_MAP, [this](Json::Value& m) { CLI_RPG_CHANGE_MAP(m); }},
        {mc::CLI_RPG_ZHANDOU_RESULT, [this](Json::Value& m) { CLI_RPG_ZHANDOU_RESULT(m); }},
        {mc::CLI_RPG_UPDATE_CARDS, [this](Json::Value& m) { CLI_RPG_UPDATE_CARDS(m); }},
        {mc::CLI_RPG_PVE, [this](Json::Value& m) { StartBattle(m, _ZHAN_DOU::kPvE); }},
        {mc::CLI_RPG_ATTACK, [this](Json::Value& m) { CLI_RPG_ATTACK(m); }},
        {mc::CLI_RPG_RESUME_HP_USE_ITEM, [this](Json::Value& m) { CLI_RPG_RESUME_HP_USE_ITEM(m); }},
        {mc::CLI_RPG_PVP, [this](Json::Value& m) { StartBattle(m, _ZHAN_DOU::kPvP); }},
        {mc::CLI_RPG_ATTACK_REDAY, [this](Json::Value& m) { CLI_RPG_ATTACK_REDAY(m); }},
        {mc::CLI_RPG_MPVE, [this](Json::Value& m) { StartBattle(m, _ZHAN_DOU::kMPvE); }},
        {mc::CLI_RPG_BOSS_INFO, [this](Json::Value& m) { CLI_RPG_BOSS_INFO(m); }},
        {mc::CLI_RPG_REMOVE_TASK, [this](Json::Value& m) { CLI_RPG_REMOVE_TASK(m); }},
        {mc::CLI_RPG_MPVMP, [this](Json::Value& m) { StartBattle(m, _ZHAN_DOU::kMPvMP); }},
        {mc::CLI_RPG_ZHANDOU_BEGIN, [this](Json::Value& m) { CLI_RPG_ZHANDOU_BEGIN(m); }},
        {mc::CLI_RPG_ZHANDOU_SIWANG, [this](Json::Value& m) { CLI_RPG_ZHANDOU_SIWANG(m); }},
        {mc::CLI_RPG_ZHENFA_BAOMING, [this](Json::Value& m) { CLI_RPG_BAOMING(m, false); }},
        {mc::CLI_RPG_MPVME, [this](Json::Value& m) { StartBattle(m, _ZHAN_DOU::kMPvME); }},
        {mc::CLI_RPG_OPEN_AI, [this](Json::Value& m) { CLI_RPG_OPEN_AI(m); }},
        {mc::CLI_RPG_RESUME_TILI_USE_ITEM,
         [this](Json::Value& m) { CLI_RPG_RESUME_TILI_USE_ITEM(m); }},
        {mc::CLI_RPG_OPEN_TIANGANGQI, [this](Json::Value& m) { CLI_RPG_OPEN_TIANGANGQI(m); }},
        {mc::CLI_RPG_KAOJI_BAOMING, [this](Json::Value& m) { CLI_RPG_BAOMING(m, true); }},
        {mc::CLI_RPG_FAST_PVE, [this](Json::Value& m) { StartBattle(m, _ZHAN_DOU::kFastPvE); }},
    };
    for (const auto& [code, handler] : kReplies) OnCmd(code, handler);
}
