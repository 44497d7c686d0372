/*
 * Spends each frame's nanoseconds on changes to a node and hands back the part an action did not
 * need. Interval actions turn elapsed time into a progress from 0 to 1; fades and moves read the
 * node's state in OnStart and blend from it in Update. Sequence passes unused time to its next
 * child and RepeatForever to its next round, so a chain does not lose part of a frame at each
 * joint. Start must come before Step, because it sets the target and rewinds the action. Clone
 * copies the settings but no progress, so a copy needs its own Start.
 */
#include "engine/action.h"

#include <cassert>
#include <cmath>
#include <sstream>

#include "engine/node.h"

namespace engine {
namespace {

std::string WithSeconds(const char* name, float seconds) {
    std::ostringstream out;
    out << name << ' ' << seconds;
    return out.str();
}

}  // namespace

void Action::Start(Node* target) {
    target_ = target;
}

// [SECTION] IntervalAction

IntervalAction::IntervalAction(float seconds)
    : seconds_(seconds), durationNs_(seconds > 0 ? SecondsToNs(seconds) : 0) {}

// Rewinding here lets the same object run again, as RepeatForever needs. A zero duration counts as
// done at once and Step would return before Update, so the end state is applied here with progress
// 1.
void IntervalAction::Start(Node* target) {
    Action::Start(target);
    elapsedNs_ = 0;
    started_ = true;
    OnStart();
    if (durationNs_ == 0) Update(1.0f);
}

int64_t IntervalAction::Step(int64_t dtNs) {
    // A finished action uses no time. The return also keeps a zero duration away from the division
    // below.
    if (elapsedNs_ >= durationNs_) return dtNs;
    const int64_t left = durationNs_ - elapsedNs_;
    // With 10 ms left and a 16 ms frame, 10 ms are used, progress lands exactly on 1 and 6 ms go
    // back to the caller.
    const int64_t used = dtNs < left ? dtNs : left;
    elapsedNs_ += used;
    Update(static_cast<float>(static_cast<double>(elapsedNs_) / static_cast<double>(durationNs_)));
    return dtNs - used;
}

// [SECTION] Fades and moves

FadeTo::FadeTo(float seconds, int opacity) : IntervalAction(seconds), to_(opacity) {}

std::string FadeTo::Describe() const {
    return WithSeconds("FadeTo", seconds_) + " " + std::to_string(to_);
}

std::unique_ptr<Action> FadeTo::Clone() const {
    return std::make_unique<FadeTo>(seconds_, to_);
}

void FadeTo::OnStart() {
    // Read at the start rather than at construction, so a fade later in a sequence begins from the
    // opacity its predecessors left.
    from_ = target_->GetOpacity();
}

void FadeTo::Update(float progress) {
    // Rounds to the nearest step: from 255 to 0 at progress 0.5 gives 127.5, which becomes 128.
    target_->SetOpacity(static_cast<int>(std::lround(from_ + (to_ - from_) * progress)));
}

std::string FadeOut::Describe() const {
    return WithSeconds("FadeOut", seconds_);
}
// Overridden so that the copy stays a FadeOut and keeps its own description; the inherited Clone
// would make a plain FadeTo.
std::unique_ptr<Action> FadeOut::Clone() const {
    return std::make_unique<FadeOut>(seconds_);
}
std::string FadeIn::Describe() const {
    return WithSeconds("FadeIn", seconds_);
}
std::unique_ptr<Action> FadeIn::Clone() const {
    return std::make_unique<FadeIn>(seconds_);
}

MoveTo::MoveTo(float seconds, Vec2 to) : IntervalAction(seconds), to_(to) {}

std::string MoveTo::Describe() const {
    std::ostringstream out;
    out << WithSeconds("MoveTo", seconds_) << " (" << to_.x << "," << to_.y << ")";
    return out.str();
}

std::unique_ptr<Action> MoveTo::Clone() const {
    return std::make_unique<MoveTo>(seconds_, to_);
}

void MoveTo::OnStart() {
    from_ = target_->GetPosition();
}

void MoveTo::Update(float t) {
    target_->SetPosition({from_.x + (to_.x - from_.x) * t, from_.y + (to_.y - from_.y) * t});
}

MoveBy::MoveBy(float seconds, Vec2 delta) : IntervalAction(seconds), delta_(delta) {}

std::string MoveBy::Describe() const {
    std::ostringstream out;
    out << WithSeconds("MoveBy", seconds_) << " (" << delta_.x << "," << delta_.y << ")";
    return out.str();
}

std::unique_ptr<Action> MoveBy::Clone() const {
    return std::make_unique<MoveBy>(seconds_, delta_);
}

// The offset counts from wherever the node stands now, so under RepeatForever each round moves it
// on by another delta_.
void MoveBy::OnStart() {
    from_ = target_->GetPosition();
}

void MoveBy::Update(float t) {
    // Computed from from_ every time instead of adding small steps, so rounding errors do not pile
    // up. Position changes made by others during the move are overwritten.
    target_->SetPosition({from_.x + delta_.x * t, from_.y + delta_.y * t});
}

std::string DelayTime::Describe() const {
    return WithSeconds("DelayTime", seconds_);
}
std::unique_ptr<Action> DelayTime::Clone() const {
    return std::make_unique<DelayTime>(seconds_);
}

// [SECTION] CallFunc

std::unique_ptr<Action> CallFunc::Clone() const {
    return std::make_unique<CallFunc>(fn_);
}

// Only clears the flag; the function itself waits for Step. A repeat can therefore call it once
// per round.
void CallFunc::Start(Node* target) {
    Action::Start(target);
    done_ = false;
}

int64_t CallFunc::Step(int64_t dtNs) {
    if (!done_) {
        // Set before the call, so a Step made from inside the function does not call it again.
        done_ = true;
        if (fn_) fn_();
    }
    return dtNs;
}

// [SECTION] Sequence

Sequence::Sequence(std::vector<std::unique_ptr<Action>> actions) : actions_(std::move(actions)) {
    for (const auto& a : actions_) {
        assert(a != nullptr && "a null action in a sequence");
        (void)a;
    }
}

std::string Sequence::Describe() const {
    std::string s = "Sequence(";
    for (size_t i = 0; i < actions_.size(); ++i) {
        if (i > 0) s += ", ";
        s += actions_[i]->Describe();
    }
    return s + ")";
}

std::unique_ptr<Action> Sequence::Clone() const {
    std::vector<std::unique_ptr<Action>> copy;
    // Each child has a single owner, so the copy needs children of its own.
    for (const auto& a : actions_) copy.push_back(a->Clone());
    return std::make_unique<Sequence>(std::move(copy));
}

// Starts the first child only. The others start when their turn comes, so they read the node as
// the earlier ones left it.
void Sequence::Start(Node* target) {
    Action::Start(target);
    current_ = 0;
    if (!actions_.empty()) actions_[0]->Start(target);
}

int64_t Sequence::Step(int64_t dtNs) {
    int64_t left = dtNs;
    while (current_ < actions_.size()) {
        // One frame may pass through several children: with a 10 ms delay, a call and a 20 ms
        // delay, a 16 ms frame finishes the delay, runs the call and puts the remaining 6 ms into
        // the second delay.
        left = actions_[current_]->Step(left);
        if (!actions_[current_]->IsDone()) return 0;
        ++current_;
        if (current_ < actions_.size()) {
            actions_[current_]->Start(target_);
        }
    }
    // Reached once all children are done. An empty sequence comes here directly and returns the
    // whole time.
    return left;
}

bool Sequence::IsDone() const {
    return current_ >= actions_.size();
}

// [SECTION] RepeatForever

RepeatForever::RepeatForever(std::unique_ptr<Action> action) : inner_(std::move(action)) {
    assert(inner_ != nullptr && "repeating a null action");
}

std::string RepeatForever::Describe() const {
    return "RepeatForever(" + inner_->Describe() + ")";
}

std::unique_ptr<Action> RepeatForever::Clone() const {
    return std::make_unique<RepeatForever>(inner_->Clone());
}

// The round count is not reset here, so it carries on over a restart.
void RepeatForever::Start(Node* target) {
    Action::Start(target);
    inner_->Start(target);
}

int64_t RepeatForever::Step(int64_t dtNs) {
    int64_t left = dtNs;
    // A round of zero length would spin for ever; it runs once per frame instead.
    int guard = 0;
    while (true) {
        // With a 10 ms round and a 25 ms frame, two rounds finish and the third receives 5 ms.
        left = inner_->Step(left);
        if (!inner_->IsDone()) return 0;
        ++rounds_;
        // Restarted even when no time is left, so the inner action is ready for the next frame.
        inner_->Start(target_);
        // The guard ends the call at the 1001st finished round, and time still left then is
        // dropped.
        if (left <= 0 || ++guard > 1000) return 0;
    }
}

}  // namespace engine
