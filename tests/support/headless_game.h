// The headless game: the library started on the headless engine with a recording host,
// a driven clock and a fresh data root, plus the finger, key and keyboard helpers and
// the readers of what was spoken, played and shown. Use it through GameTest, or hold a
// HeadlessGame in a fixture of your own. Main thread only.
//
//   class FriendsTest : public ::testing::Test {
//   protected:
//       FriendsTest() : game(Files()) {}
//       static HeadlessGame::Options Files() {
//           HeadlessGame::Options o;
//           o.files = {{"friendcmd.json", HeadlessGame::MenuJson({"Anna", "Bo"})}};
//           return o;
//       }
//       HeadlessGame game;
//   };
//   TEST_F(FriendsTest, WalksToTheSecondFriend) {
//       game.PushMenu("friendcmd.json", 20);   // speaks "Anna"
//       game.Drag(-180);                       // one item further down the list
//       EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{"Anna", "Bo"}));
//       EXPECT_EQ(game.Sounds(), (std::vector<std::string>{"sound/chose.ogg"}));
//   }
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "app/game.h"
#include "engine/headless/headless.h"
#include "host/recording.h"
#include "net/clock.h"
#include "ui/static_ui.h"

namespace vesk_test {

class HeadlessGame {
public:
    struct Options {
        // Launch the application object and run until the game layer stands.
        bool launch = true;
        int framesPerSecond = 30;
        // Data files put beside the message table before the launch: name, JSON text,
        // enciphered (menu files and tables) or plain ("baseinfo.json").
        struct File {
            std::string name;
            std::string json;
            bool encipher = true;
        };
        std::vector<File> files;
    };

    HeadlessGame();
    explicit HeadlessGame(Options options);
    ~HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    // [SECTION] Start-up and time.
    // Launches the application: the splash scene runs, and frames run until the game
    // layer is in the scene (at most a few). False when it never came.
    bool Launch();
    // True when the scene that ran first held the splash layer.
    bool SawSplash() const { return sawSplash_; }
    CGame* game() const { return GM; }
    engine::HeadlessEngine& engine() { return *engine_; }
    host::RecordingActivity& host() { return *host_; }
    NetE::ManualClock& clock() { return clock_.clock(); }
    // Moves the clock, running every frame on the way.
    void AdvanceMs(uint64_t ms) { engine_->AdvanceMs(ms); }
    void AdvanceFrames(int n) { engine_->AdvanceFrames(n); }

    // [SECTION] Data.
    // The data root (device folders, writable folder) and the resource folder.
    const std::string& root() const { return root_; }
    std::string resources() const { return root_ + "/res"; }
    // Writes a data file into the resource folder.
    void WriteData(const std::string& name, const std::string& json, bool encipher = true);
    // Reads a file of the source tree ("tests/ui/testmenucmd.json", "res/messinfo.json").
    static std::string ReadSourceFile(const std::string& relative);
    // The JSON of a menu file whose items speak `texts`, in order.
    static std::string MenuJson(const std::vector<std::string>& texts);

    // [SECTION] Panels.
    // Pushes a menu panel built on `menuFile` and answers it.
    CStaticUI* PushMenu(const std::string& menuFile, int type = 0);
    // Pushes any panel.
    template <typename Panel>
    Panel* Push(Panel* panel) {
        GM->PushUI(panel);
        return panel;
    }
    CUIBase* Top() const { return GM ? GM->GetCurrUI() : nullptr; }
    // Walks the top panel from its first item to its last by key (Home, then Down) and
    // answers what was spoken on the way.
    std::vector<std::string> WalkItems();
    int TopType() const { return GM ? GM->GetCurrUIType() : 0; }
    size_t StackSize() const { return GM ? GM->GetUICount() : 0; }

    // [SECTION] Fingers (design units, origin lower left). Each helper moves the clock.
    // A finger on its own: down, moves, up.
    void Down(int finger, engine::Vec2 p);
    void Move(int finger, engine::Vec2 p);
    void Up(int finger, engine::Vec2 p);
    void Cancel(int finger, engine::Vec2 p);
    // One-finger tap at `p` lasting `ms`.
    void Tap(engine::Vec2 p = kCentre, uint64_t ms = 50);
    // One finger from `from` to `to` in `ms`, moving in `steps` even steps.
    void Slide(engine::Vec2 from, engine::Vec2 to, uint64_t ms, int steps = 4);
    // Quick slides of 200 units in 100 ms.
    void SlideRight() { Slide(kCentre, {kCentre.x + 200, kCentre.y}, 100); }
    void SlideLeft() { Slide(kCentre, {kCentre.x - 200, kCentre.y}, 100); }
    void SlideUp() { Slide(kCentre, {kCentre.x, kCentre.y + 200}, 100); }
    void SlideDown() { Slide(kCentre, {kCentre.x, kCentre.y - 200}, 100); }
    // Walks the list: a slow finger moving by `dy` units, held long enough (700 ms) to
    // be no slide. A finger moving down the screen (negative dy) walks down the list,
    // 180 units an item.
    void Drag(float dy, int steps = 1);
    // Two or three fingers down together, each moving by `dx`, lifted after `ms`.
    void Fingers(int count, float dx, uint64_t ms = 50);
    void TwoFingerTap() { Fingers(2, 0); }
    void ThreeFingerTap() { Fingers(3, 0); }
    // Four strong samples (2 g on x), `gapMs` apart.
    void Shake(uint64_t gapMs = 100);
    void Accelerate(double x, double y, double z) { engine_->Accelerate(x, y, z); }

    // [SECTION] Keys and the keyboard.
    void Key(engine::KeyCode code) { engine_->Key(code); }
    void Back() { Key(engine::kKeyBack); }
    void Type(const std::string& text) { engine_->TypeText(text); }
    void KeyboardDone() { engine_->KeyboardDone(); }
    // The top panel's focus to item `index` by keys: Home, then Down `index` times.
    void FocusByKeys(int index) {
        Key(engine::kKeyKpHome);
        for (int i = 0; i < index; ++i) Key(engine::kKeyDownArrow);
    }
    // FocusByKeys, then a right slide (the Right key) on the item.
    void ChooseByKeys(int index) {
        FocusByKeys(index);
        Key(engine::kKeyRightArrow);
    }

    // [SECTION] What was heard and shown.
    struct Speech {
        std::string text;
        int mode = 0;
        bool operator==(const Speech&) const = default;
    };
    std::vector<Speech> Spoken() const;
    std::vector<std::string> SpokenTexts() const;
    std::string LastSpoken() const { return host_->LastSpoken(); }
    // The texts spoken since the last call (or ClearRecords); the records stay.
    std::vector<std::string> TakeSpoken();
    // How many spoken texts were empty: a message key the table lacks speaks "", so a
    // sweep over a panel expects 0 here.
    int EmptySpeeches() const;
    // Effect files played, in order.
    std::vector<std::string> Sounds() const;
    // The label's text ("" when there is no label).
    std::string Label() const;
    // A message text by key, as the panels speak it.
    static std::string Text(const char* key);
    // Forgets what was spoken, played and recorded so far.
    void ClearRecords();

    static constexpr engine::Vec2 kCentre{320, 600};

private:
    Options options_;
    std::string root_;
    NetE::ScopedManualClock clock_;
    std::unique_ptr<host::RecordingActivity> host_;
    std::unique_ptr<engine::HeadlessEngine> engine_;
    std::unique_ptr<AppDelegate> app_;
    bool sawSplash_ = false;
    size_t spokenTaken_ = 0;
};

// A test fixture with a launched HeadlessGame in `game`.
class GameTest : public ::testing::Test {
protected:
    HeadlessGame game;
};

}  // namespace vesk_test
