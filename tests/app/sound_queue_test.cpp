// The sound queue: steps start one after another, each lasting its delay, and every
// sequence in the queue advances at the same time. Driven by the game's per-frame update
// at 8 frames a second, so each frame is exactly 0.125 s.
#include <gtest/gtest.h>

#include "data/save.h"
#include "tests/support/headless_game.h"

namespace vesk_test {
namespace {

class SoundQueueTest : public ::testing::Test {
protected:
    SoundQueueTest() : game(Eight()) {
        game.game()->StartPlaying();
        game.ClearRecords();
    }
    static HeadlessGame::Options Eight() {
        HeadlessGame::Options o;
        o.framesPerSecond = 8;
        return o;
    }
    // What was played and said so far, as "sound:x" and "say:y".
    std::vector<std::string> Heard() {
        std::vector<std::string> out;
        for (const std::string& s : game.Sounds()) out.push_back("sound:" + s);
        for (const std::string& s : game.SpokenTexts()) out.push_back("say:" + s);
        return out;
    }
    HeadlessGame game;
};

TEST_F(SoundQueueTest, TheTextFollowsAtTheFirstUpdateAfterTheSoundsLength) {
    _tagSoundNode node;
    node.push("sound/zhongsheng.ogg", 1.5f, 0);
    node.push("The castle opens", 1, 1);
    game.game()->PushSoundNode(node);
    game.AdvanceFrames(1);  // started
    EXPECT_EQ(Heard(), (std::vector<std::string>{"sound:sound/zhongsheng.ogg"}));
    game.AdvanceFrames(12);  // 1.5 s have passed: the sound step leaves
    EXPECT_TRUE(game.SpokenTexts().empty());
    game.AdvanceFrames(1);
    EXPECT_EQ(game.Spoken(), (std::vector<HeadlessGame::Speech>{{"The castle opens", 0}}));
    game.AdvanceFrames(8);  // the text's second runs out
    EXPECT_EQ(game.game()->GetSoundQueue().size(), 1u) << "the empty sequence leaves next";
    game.AdvanceFrames(1);
    EXPECT_TRUE(game.game()->GetSoundQueue().empty());
}

TEST_F(SoundQueueTest, SequencesPushedTogetherStartTogether) {
    _tagSoundNode a, b;
    a.push("sound/a.ogg", 0.25f, 0);
    a.push("first", 1, 1);
    b.push("sound/b.ogg", 0.5f, 0);
    b.push("second", 1, 1);
    game.game()->PushSoundNode(a);
    game.game()->PushSoundNode(b);
    game.AdvanceFrames(1);
    EXPECT_EQ(game.Sounds(), (std::vector<std::string>{"sound/a.ogg", "sound/b.ogg"}));
    game.AdvanceFrames(3);  // a's sound ended after two frames, its text came at the third
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"first"}));
    game.AdvanceFrames(2);
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(SoundQueueTest, EmptySequencesAndZeroDelays) {
    _tagSoundNode empty;
    game.game()->PushSoundNode(empty);
    EXPECT_TRUE(game.game()->GetSoundQueue().empty());

    _tagSoundNode node;
    node.push("now", 0, 1);
    node.push("next", 0, 1);
    game.game()->PushSoundNode(node);
    node.push("later", 0, 1);  // the queue holds a copy
    game.AdvanceFrames(1);
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"now"}));
    game.AdvanceFrames(1);  // removed at the update after it started
    game.AdvanceFrames(1);
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"now", "next"}));
}

TEST_F(SoundQueueTest, SilencedEffectsStillTakeTheirTime) {
    CSave::get()["soundEffect"] = 0;
    _tagSoundNode node;
    node.push("sound/zhongsheng.ogg", 0.5f, 0);
    node.push("after", 1, 1);
    game.game()->PushSoundNode(node);
    game.AdvanceFrames(5);  // started, then four frames of 0.125 s
    EXPECT_TRUE(game.Sounds().empty());
    EXPECT_TRUE(game.SpokenTexts().empty());
    game.AdvanceFrames(1);
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"after"}));
}

TEST(CSoundQueue, ASequencePushedWhileTheQueueRunsWaitsForTheNextUpdate) {
    vesk::CSoundQueue queue;
    std::vector<std::string> said;
    vesk::SoundSink sink;
    sink.speak = [&](const std::string& text) {
        said.push_back(text);
        if (text == "one") {
            _tagSoundNode more;
            more.push("two", 0, 1);
            queue.Push(more);  // moves the queue's storage while it is walked
        }
    };
    _tagSoundNode node;
    node.push("one", 0, 1);
    queue.Push(node);
    queue.Update(0.1f, sink);
    EXPECT_EQ(said, (std::vector<std::string>{"one"}));
    queue.Update(0.1f, sink);
    EXPECT_EQ(said, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace vesk_test

namespace vesk_test {
namespace {

// A queue in order plays a sequence only once the one before it has ended, and forgets
// what is left when it is cleared.
TEST(CSoundQueueInOrder, PlaysEachSequenceAfterTheOneBeforeAndClearsSilently) {
    vesk::CSoundQueue queue(true);
    std::vector<std::string> heard;
    const vesk::SoundSink sink{[&](const std::string& f) { heard.push_back("sound:" + f); },
                               [&](const std::string& t) { heard.push_back("say:" + t); }};
    _tagSoundNode blow, turn, result;
    blow.push("sound/hit.ogg", 0.25f, 0);
    blow.push("hit for 12", 0.5f, 1);
    turn.push("your turn", 0.25f, 1);
    result.push("Victory", 1, 1);
    queue.Push(blow);
    queue.Push(turn);
    for (int frame = 0; frame < 20; ++frame) queue.Update(0.125f, sink);
    EXPECT_EQ(heard, (std::vector<std::string>{"sound:sound/hit.ogg", "say:hit for 12",
                                               "say:your turn"}));
    queue.Push(result);
    queue.Push(turn);
    queue.Update(0.125f, sink);
    EXPECT_EQ(heard.back(), "say:Victory");
    queue.Clear();
    for (int frame = 0; frame < 20; ++frame) queue.Update(0.125f, sink);
    EXPECT_EQ(heard.size(), 4u) << "nothing is heard after the queue was cleared";
}

}  // namespace
}  // namespace vesk_test
