// CMapsUI, the panel the player stands in on an adventure map (type 54): it speaks the
// map, the position and what stands there, moves on up and down slides, acts on the
// position with a right slide, runs the card battles and the map events. The screen is
// cut into bands and five columns that speak what lies under the finger. It draws its
// cells into the game layer under fixed tags and removes them when it goes. Owned by the
// panel stack; borrows the map host and the game layer's map state. Main thread only.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/sound_queue.h"
#include "engine/types.h"
#include "map/zhan_dou.h"
#include "ui/ui_base.h"

class CMapGame;
class CPlayer;
namespace engine {
class Node;
}

class CMapsUI : public CUIBase {
public:
    static constexpr int kType = 54;

    // Node tags, fixed because the battle and life code finds nodes by them.
    static constexpr int kBottomCursorTag = 3000;
    static constexpr int kCardCursorTag = 3001;
    static constexpr int kTargetCursorTag = 3002;
    static constexpr int kBottomCellTag = 5000;
    static constexpr int kCardCellTag = 6000;
    static constexpr int kTargetCellTag = 7000;
    static constexpr int kCardMarkTag = 100;
    static constexpr int kDieMarkTag = 1000;
    static constexpr int kColumns = 5;

    // Moves closer together than this are refused.
    static constexpr uint32_t kMoveIntervalMs = 1500;
    // The automatic-play switch and the power take presses at most this often.
    static constexpr uint32_t kAiLockMs = 1000;

    CMapsUI();
    ~CMapsUI() override;

    // [SECTION] Gestures.
    void OnBegan(const engine::Vec2& pos) override;
    void OnMoved(const engine::Vec2& pos) override;
    void OnEnded(const engine::Vec2& pos) override;
    void OnOneChick(int index) override;
    void OnOneUpSlide() override;
    void OnOneDownSlide() override;
    void OnOneRightSlide() override;
    void OnRock(bool fingerDown) override;
    void OnBackClicked() override;
    void OnEnter() override;
    void OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) override;
    void OnUpdate(float dt) override;
    // Every server message marks the panel's last contact; the replies it takes are
    // named in TakeReplies.
    void AnalyPack(Json::Value& msg) override;

    // The battle lines not yet heard, in order.
    const vesk::CSoundQueue& BattleSpeech() const { return m_battleSpeech; }

    // [SECTION] Map.
    void SendMove(bool up, bool ride);
    void SpeakMapInfo();
    void MovedSpeak();
    void SpeakOpera(int column);
    void DrawBottom();
    void UseBottom();
    void ClearBottom();
    void ChangeBJMusic();
    void ChangePKMusic(const std::string& music);

    // [SECTION] Cards and targets.
    void DrawCards();
    void ClearCards();
    void SpeakCards(int column);
    void SelectCards();
    int CountSelectCards() const;
    Json::Value* GetObjs();
    void DrawObjs();
    void SpeakObjs(int column);
    void ClearObjs();
    void Attack();

    // [SECTION] Battle modes and events.
    void OpenAI();
    void UseTianGangQi();
    void ResumeHPUseItem();
    void SelectResumeHpItems(int i);

    // The empty-spot counter: right slides on empty positions during the whole run.
    static int s_nEmptySpots;

    int m_nMode = 0;  // 0 map, 1 battle
    int m_nBackPresses = 0;
    engine::Vec2 m_touchStart;
    engine::Vec2 m_touch;
    float m_fWidth = 0, m_fHeight = 0;
    float m_fColumnWidth = 0, m_fBandHeight = 0;
    float m_fCellWidth = 0, m_fRowHeight = 0;
    float m_fSx = 1, m_fSy = 1;
    std::vector<std::string> m_vCardTexts;
    std::vector<int> m_vCardSelect;
    int m_nBottomCursor = -1;
    int m_nCardCursor = -1;
    int m_nTargetCursor = -1;
    int m_nBandMarker = -1;
    bool m_bChangeMap = false;
    uint32_t m_nLastMoveTime = 0;
    bool m_bMoved = false;  // a move was accepted since the panel opened
    uint32_t m_nLastMessageTime = 0;
    _ZHAN_DOU m_ZhanDou;
    Json::Value m_jNpc;
    Json::Value m_jTransmit;
    Json::Value m_jZhenFa;
    Json::Value m_jKaoJi;
    Json::Value m_jMonsters;
    int m_nYuanLingPo = 0;
    uint32_t m_nAiAllowedAfter = 0;
    int m_nTiLiWarnings = 0;
    // The battle's lines, heard in the order of events: a blow, its damage and a death
    // before the next turn, the result last. Gone with the panel, so nothing of a battle
    // is heard after the player left the map.
    vesk::CSoundQueue m_battleSpeech{true};

private:
    void TakeReplies();
    // [SECTION] Helpers shared by the map and the battle.
    CMapGame& MapGame() const;
    CPlayer& Player() const;
    void Send(int cmd);
    void Send(Json::Value& msg);
    bool InDungeon() const;
    int Column(float x) const;
    // A cell of the game layer by tag (null when absent).
    engine::Node* Cell(int tag) const;
    // The cell in `column` of the band whose first cell has `firstTag`; null when the
    // column (a position from the server) is outside the band's columns.
    engine::Node* ColumnCell(int firstTag, int column) const;
    void PlaceCursor(int tag, float x, float y);
    // The legion pet at legion position `pos` (null when out of range).
    Json::Value* LegionPet(int pos);
    int LegionPetIndex(int pos) const;
    // The picture file of a species (monsters and pets have their own tables).
    std::string CellPicture(int species) const;
    std::string MonsterList(const Json::Value& ids) const;
    std::string TransmitText(const Json::Value& transmit) const;
    // "Here: Town guide": someone or something standing at the position.
    std::string HereText(const std::string& name) const;
    bool HasTiLiItem() const;
    void AutoResumeTiLi();

    // [SECTION] Map answers.
    void CLI_RPG_MOVE(Json::Value& msg);
    void CLI_RPG_CHANGE_MAP(Json::Value& msg);

    // [SECTION] Battle answers and their pieces.
    void CLI_RPG_UPDATE_CARDS(Json::Value& msg);
    void CLI_RPG_ZHANDOU_BEGIN(Json::Value& msg);
    void CLI_RPG_ATTACK_REDAY(Json::Value& msg);
    void CLI_RPG_ATTACK(Json::Value& msg);
    void CLI_RPG_ZHANDOU_SIWANG(Json::Value& msg);
    void CLI_RPG_ZHANDOU_RESULT(Json::Value& msg);
    struct AttackRef {
        int srcSide, srcGroup, srcMember, dstSide, dstGroup, dstMember;
    };
    void SelfAttack(const AttackRef& a, const Json::Value& result);
    void MonsterAttack(const AttackRef& a, const Json::Value& result);
    void PlayerAttack(const AttackRef& a, const Json::Value& result);
    void DuiYouAttack(const AttackRef& a, const Json::Value& result);
    // Queues a battle sequence, or one battle line held `hold` seconds, behind the others.
    void QueueBattle(const _tagSoundNode& node);
    void SpeakBattle(const std::string& text, float hold);
    void DrawExtHp(int side, int group, int member, int hp);
    void DrawDie(int side, int group, int member);
    void SetDieMark(engine::Node* cell, int hp);
    // The member of a group in the battle record (null when absent).
    Json::Value* Member(int side, int group, int member);
    Json::Value* Group(int side, int group);
    std::string GroupName(int side, int group);
    bool IsMyGroup(int side, int group) const;
    bool IsLive(int side, int group) const;
    // The cell animation of an attack: `mover` goes to `target` and back, the target
    // shakes; without a mover (null) only the target shakes.
    void AnimateAttack(engine::Node* mover, engine::Node* target);
    std::string GirlOrMan(const Json::Value& group) const;

    // [SECTION] Battle starts and map events.
    void StartBattle(Json::Value& msg, int type);
    void CLI_RPG_OPEN_AI(Json::Value& msg);
    void CLI_RPG_OPEN_TIANGANGQI(Json::Value& msg);
    void CLI_RPG_BOSS_INFO(Json::Value& msg);
    void CLI_RPG_REMOVE_TASK(Json::Value& msg);
    void CLI_RPG_BAOMING(Json::Value& msg, bool kaoJi);
    void CLI_RPG_RESUME_TILI_USE_ITEM(Json::Value& msg);
    void CLI_RPG_RESUME_HP_USE_ITEM(Json::Value& msg);
    bool IsTop() const;
};
