// Timed actions on nodes: fades, moves, delays, calls, sequences and endless repeats.
// An action is owned by the node that runs it (Node::RunAction); main thread only.
// Time is counted in nanoseconds so that durations end on exact frame boundaries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/types.h"

namespace engine {

class Node;

class Action {
public:
    virtual ~Action() = default;
    // A short description ("FadeOut 0.25", "Sequence(...)") for logs and tests.
    virtual std::string Describe() const = 0;
    virtual std::unique_ptr<Action> Clone() const = 0;

    // Called by the node: Start once, then Step with each frame's time until Done.
    virtual void Start(Node* target);
    // Advances by dtNs and returns the time left over past the end (0 while running).
    virtual int64_t Step(int64_t dtNs) = 0;
    virtual bool IsDone() const = 0;
    Node* GetTarget() const { return target_; }

protected:
    Node* target_ = nullptr;
};

// An action with a fixed duration, driven by its progress 0..1.
class IntervalAction : public Action {
public:
    explicit IntervalAction(float seconds);
    void Start(Node* target) override;
    int64_t Step(int64_t dtNs) override;
    bool IsDone() const override { return started_ && elapsedNs_ >= durationNs_; }
    int64_t DurationNs() const { return durationNs_; }

protected:
    virtual void OnStart() {}
    virtual void Update(float progress) = 0;
    float seconds_;

private:
    int64_t durationNs_;
    int64_t elapsedNs_ = 0;
    bool started_ = false;
};

class FadeTo : public IntervalAction {
public:
    FadeTo(float seconds, int opacity);
    std::string Describe() const override;
    std::unique_ptr<Action> Clone() const override;

protected:
    void OnStart() override;
    void Update(float progress) override;
    int to_;
    int from_ = 255;
};

class FadeOut : public FadeTo {
public:
    explicit FadeOut(float seconds) : FadeTo(seconds, 0) {}
    std::string Describe() const override;
    std::unique_ptr<Action> Clone() const override;
};

class FadeIn : public FadeTo {
public:
    explicit FadeIn(float seconds) : FadeTo(seconds, 255) {}
    std::string Describe() const override;
    std::unique_ptr<Action> Clone() const override;
};

class MoveTo : public IntervalAction {
public:
    MoveTo(float seconds, Vec2 to);
    std::string Describe() const override;
    std::unique_ptr<Action> Clone() const override;

protected:
    void OnStart() override;
    void Update(float progress) override;
    Vec2 to_;
    Vec2 from_;
};

class MoveBy : public IntervalAction {
public:
    MoveBy(float seconds, Vec2 delta);
    std::string Describe() const override;
    std::unique_ptr<Action> Clone() const override;

protected:
    void OnStart() override;
    void Update(float progress) override;
    Vec2 delta_;
    Vec2 from_;
};

class DelayTime : public IntervalAction {
public:
    explicit DelayTime(float seconds) : IntervalAction(seconds) {}
    std::string Describe() const override;
    std::unique_ptr<Action> Clone() const override;

protected:
    void Update(float) override {}
};

// Runs a function once, at its place in a sequence.
class CallFunc : public Action {
public:
    explicit CallFunc(std::function<void()> fn) : fn_(std::move(fn)) {}
    std::string Describe() const override { return "CallFunc"; }
    std::unique_ptr<Action> Clone() const override;
    int64_t Step(int64_t dtNs) override;
    bool IsDone() const override { return done_; }
    void Start(Node* target) override;

private:
    std::function<void()> fn_;
    bool done_ = false;
};

// Runs its actions one after another; time left over from one goes to the next.
class Sequence : public Action {
public:
    explicit Sequence(std::vector<std::unique_ptr<Action>> actions);
    template <class... A>
    static std::unique_ptr<Sequence> Of(std::unique_ptr<A>... actions) {
        std::vector<std::unique_ptr<Action>> v;
        (v.push_back(std::move(actions)), ...);
        return std::make_unique<Sequence>(std::move(v));
    }
    std::string Describe() const override;
    std::unique_ptr<Action> Clone() const override;
    void Start(Node* target) override;
    int64_t Step(int64_t dtNs) override;
    bool IsDone() const override;

private:
    std::vector<std::unique_ptr<Action>> actions_;
    size_t current_ = 0;
};

// Repeats its action for ever (until the node stops it or is deleted).
class RepeatForever : public Action {
public:
    explicit RepeatForever(std::unique_ptr<Action> action);
    std::string Describe() const override;
    std::unique_ptr<Action> Clone() const override;
    void Start(Node* target) override;
    int64_t Step(int64_t dtNs) override;
    bool IsDone() const override { return false; }
    // Complete rounds so far.
    int64_t Rounds() const { return rounds_; }

private:
    std::unique_ptr<Action> inner_;
    int64_t rounds_ = 0;
};

}  // namespace engine
