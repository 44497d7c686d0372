/*
 * Parses one line of text into timed steps and plays such commands one after another.
 * ParseInputLine tries the single-word keys first, then the verbs, then the gestures with a finger
 * count, and writes step times counted from 0 along with a duration. InputTimeline::Add shifts
 * those times onto the host's clock, and TakeDue hands over what has come due. TakeDue looks only
 * at the front of the queue, so the steps of a command have to be in order of time and none may
 * lie after its duration.
 */
#include "host/desktop/input_script.h"

#include <charconv>
#include <sstream>

namespace desk {

namespace {

// Finger gestures as a phone player makes them: a tap is short and still, a slide covers
// 200 units quickly; two or three fingers go down side by side.
constexpr int64_t kTapMs = 50;
// Must differ from kTapMs: Fingers tells a slide from a tap by comparing its duration with this.
constexpr int64_t kSlideMs = 100;
constexpr int kSlideSteps = 4;
// With the gap below, three fingers sliding right start at x 220, 320 and 420 and end at 420, 520
// and 620, still inside the 640 units of width.
constexpr float kSlideSpan = 200;
constexpr float kFingerGap = 100;
constexpr int64_t kShakeGapMs = 100;
constexpr int kShakeSamples = 4;
constexpr int64_t kMaxWaitMs = 3600 * 1000;

struct KeyWord {
    const char* word;
    engine::KeyCode code;
};
// Menus react to the keypad Enter and Home codes, fields to both Enter codes.
constexpr KeyWord kKeyWords[] = {
    {"down", engine::kKeyDownArrow}, {"up", engine::kKeyUpArrow},
    {"left", engine::kKeyLeftArrow}, {"right", engine::kKeyRightArrow},
    {"enter", engine::kKeyKpEnter},  {"back", engine::kKeyBack},
    {"home", engine::kKeyKpHome},    {"end", engine::kKeyEnd},
};

// The whole word has to be a number that fits: "12x" and an overflow are refused. A minus sign is
// accepted, so callers check the range.
bool ParseNumber(const std::string& word, int64_t& out) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && p == end;
}

bool Direction(const std::string& word, engine::Vec2& d) {
    // Design units grow upwards.
    if (word == "right")
        d = {1, 0};
    else if (word == "left")
        d = {-1, 0};
    else if (word == "up")
        d = {0, 1};
    else if (word == "down")
        d = {0, -1};
    else
        return false;
    return true;
}

InputStep Touch(InputStep::Kind kind, int64_t at, int finger, engine::Vec2 p, int fingers = 1) {
    InputStep s;
    s.fingers = fingers;
    s.kind = kind;
    s.atMs = at;
    s.finger = finger;
    s.point = p;
    return s;
}

// `count` fingers side by side around the centre, each moving by `move` (none: a tap).
void Fingers(int count, engine::Vec2 move, InputCommand& out) {
    const int64_t ms = (move.x == 0 && move.y == 0) ? kTapMs : kSlideMs;
    // The row is centred: two fingers stand at x 270 and 370, three at 220, 320 and 420.
    const float left = kScreenCentre.x - kFingerGap * (count - 1) / 2;
    auto at = [&](int i, float f) {
        return engine::Vec2{left + kFingerGap * i + move.x * kSlideSpan * f,
                            kScreenCentre.y + move.y * kSlideSpan * f};
    };
    for (int i = 0; i < count; ++i) {
        out.steps.push_back(Touch(InputStep::Kind::kTouchDown, 0, i, at(i, 0), count));
    }
    if (ms == kSlideMs) {
        // Moves fall at 25, 50, 75 and 100 ms, 50 units apart. The outer loop runs over time and
        // the inner one over fingers, which keeps the steps sorted.
        for (int k = 1; k <= kSlideSteps; ++k) {
            const float f = static_cast<float>(k) / kSlideSteps;
            for (int i = 0; i < count; ++i) {
                out.steps.push_back(
                    Touch(InputStep::Kind::kTouchMove, ms * k / kSlideSteps, i, at(i, f), count));
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        // The comparison becomes 1 or 0, so a slide lifts at its far end and a tap where it went
        // down.
        out.steps.push_back(Touch(InputStep::Kind::kTouchUp, ms, i, at(i, ms == kSlideMs), count));
    }
    out.durationMs = ms;
}

}  // namespace

bool ParseInputLine(const std::string& line, InputCommand& out, std::string& error) {
    out = InputCommand{};
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty() || words[0][0] == '#') return true;
    const std::string& verb = words[0];

    // Only a lone word is a key, so "up" is the arrow while "slide up" goes on to the gestures
    // below.
    if (words.size() == 1) {
        for (const KeyWord& k : kKeyWords) {
            if (verb != k.word) continue;
            InputStep s;
            s.kind = InputStep::Kind::kKey;
            s.key = k.code;
            out.steps.push_back(s);
            return true;
        }
    }
    if ((verb == "quit" || verb == "help") && words.size() == 1) {
        InputStep s;
        s.kind = verb == "quit" ? InputStep::Kind::kQuit : InputStep::Kind::kHelp;
        out.steps.push_back(s);
        return true;
    }
    if (verb == "type") {
        // The text is the rest of the line as written, spaces inside included.
        const size_t start = line.find("type") + 4;
        const size_t first = line.find_first_not_of(" \t", start);
        if (first == std::string::npos) {
            error = "type needs a text";
            return false;
        }
        InputStep s;
        s.kind = InputStep::Kind::kType;
        s.text = line.substr(first);
        while (!s.text.empty() && (s.text.back() == '\r' || s.text.back() == '\n')) {
            s.text.pop_back();
        }
        out.steps.push_back(s);
        return true;
    }
    if (verb == "wait" && words.size() == 2) {
        int64_t ms = 0;
        if (!ParseNumber(words[1], ms) || ms < 0 || ms > kMaxWaitMs) {
            error = "wait needs milliseconds (0 to 3600000)";
            return false;
        }
        out.durationMs = ms;
        return true;
    }
    if (verb == "tap") {
        engine::Vec2 p = kScreenCentre;
        const bool atFocus = words.size() == 1;
        if (words.size() == 3) {
            int64_t x = 0, y = 0;
            if (!ParseNumber(words[1], x) || !ParseNumber(words[2], y) || x < 0 || x > 640 ||
                y < 0 || y > 960) {
                error = "tap needs X 0..640 and Y 0..960";
                return false;
            }
            p = {static_cast<float>(x), static_cast<float>(y)};
        } else if (words.size() != 1) {
            error = "tap takes X and Y or nothing";
            return false;
        }
        out.steps.push_back(Touch(InputStep::Kind::kTouchDown, 0, 0, p));
        out.steps.push_back(Touch(InputStep::Kind::kTouchUp, kTapMs, 0, p));
        for (InputStep& s : out.steps) s.atFocus = atFocus;
        out.durationMs = kTapMs;
        return true;
    }
    if (verb == "shake" && words.size() == 1) {
        for (int i = 0; i < kShakeSamples; ++i) {
            InputStep s;
            s.kind = InputStep::Kind::kShakeSample;
            s.atMs = i * kShakeGapMs;
            out.steps.push_back(s);
        }
        // Four samples fall at 0, 100, 200 and 300 ms; the duration ends on the last one, so a
        // command queued behind it may start at that same time.
        out.durationMs = (kShakeSamples - 1) * kShakeGapMs;
        return true;
    }
    // [one|two|three] tap | slide DIRECTION
    int count = 1;
    // Index of the gesture word: 1 after a finger count, 0 without one. The size checks below come
    // first, so that words[i] exists when it is read.
    size_t i = 0;
    if (verb == "two")
        count = 2, i = 1;
    else if (verb == "three")
        count = 3, i = 1;
    else if (verb == "one")
        i = 1;
    if (words.size() == i + 1 && words[i] == "tap" && i == 1) {
        Fingers(count, {0, 0}, out);
        // Like a bare "tap", "one tap" names no place and goes to the focused item; taps with more
        // fingers stay around the centre.
        if (count == 1) {
            for (InputStep& s : out.steps) s.atFocus = true;
        }
        return true;
    }
    engine::Vec2 d;
    if (words.size() == i + 2 && words[i] == "slide" && Direction(words[i + 1], d)) {
        Fingers(count, d, out);
        return true;
    }
    error = "unknown command: " + line;
    return false;
}

const char* InputLanguageHelp() {
    return "down, up, left, right, enter, back, home, end: keys. "
           "tap: one finger on the item heard last. "
           "tap X Y: one finger at a place (design units, 640 by 960, origin lower left). "
           "slide right, slide left, slide up, slide down: one finger. "
           "two tap, three tap, two slide up, three slide left and so on: several fingers. "
           "shake. type TEXT: typing into the open text field. wait MS. help: this list. quit. "
           "In a terminal the arrow keys, Enter, Backspace, Home and End are those keys.";
}

void InputTimeline::Add(const InputCommand& command, int64_t nowMs) {
    // An idle timeline catches up with the clock; a busy one keeps its later end. With the cursor
    // at 400, a slide added at 1000 starts at 1000 and moves the cursor to 1100, where the next
    // command begins.
    if (cursorMs_ < nowMs) cursorMs_ = nowMs;
    for (InputStep s : command.steps) {
        s.atMs += cursorMs_;
        steps_.push_back(std::move(s));
    }
    // A wait has no steps and only moves this on, so Empty() can be true before EndMs() is
    // reached.
    cursorMs_ += command.durationMs;
}

std::vector<InputStep> InputTimeline::TakeDue(int64_t nowMs) {
    std::vector<InputStep> due;
    // A step is due at its exact time too, and overdue steps all come out in one call, still in
    // order.
    while (!steps_.empty() && steps_.front().atMs <= nowMs) {
        due.push_back(std::move(steps_.front()));
        steps_.pop_front();
    }
    return due;
}

}  // namespace desk
