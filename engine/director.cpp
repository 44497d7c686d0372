/*
 * Runs the engine's frame and hands input to listeners, both driven by calls from the backend. A
 * frame swaps in a requested scene, runs schedules, steps actions, deletes queued nodes and then
 * sweeps out dead entries. Callbacks may change these lists while they are being walked, so
 * removing an entry only marks it dead, new entries lie beyond the count taken before the loop,
 * and nodes to delete wait in releases_. Schedules and listeners hold plain pointers to their
 * nodes, so a node's entries must be marked dead before the node goes away.
 */
#include "engine/director.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/action.h"

namespace engine {
namespace {

// Set by the constructor and put back by the destructor; previous_ links to the director installed
// before.
Director* g_director = nullptr;

enum class ListenerType { kTouch, kKey, kAcceleration };

}  // namespace

// Held through a unique_ptr, so an entry keeps its address when a callback adds schedules and the
// vector grows. With everyFrame set, the interval and elapsed time are not used.
struct Director::ScheduleEntry {
    Node* node;
    std::string key;
    bool everyFrame;
    int64_t intervalNs;
    int64_t elapsedNs = 0;
    Node::UpdateFn fn;
    bool dead = false;
};

// The type tells which one of the three callback sets is filled; the other two stay empty.
struct Director::ListenerEntry {
    ListenerId id;
    Node* owner;
    ListenerType type;
    TouchListener touch;
    KeyListener key;
    AccelerationListener acceleration;
    bool dead = false;
};

// A touch that a listener has claimed. It stores the listener's id, not a pointer, because the
// listener may be removed while the finger is still down.
struct Director::ActiveTouch {
    int id;
    ListenerId listener;
    Vec2 start;
    Vec2 previous;
};

Director* Director::Get() {
    return g_director;
}

void Director::AssertMainThread() const {
    assert(std::this_thread::get_id() == mainThread_ && "the engine is used off its main thread");
}

// Directors can nest, but they must be destroyed in reverse order, since each destructor
// reinstalls the one it found here.
Director::Director(Backend& backend) : backend_(backend) {
    previous_ = g_director;
    g_director = this;
}

// The waiting scene may be the same object as the running one, which must not be deleted twice.
Director::~Director() {
    // Nodes still reach this director while they are deleted.
    if (next_ != nullptr && next_ != running_) delete next_;
    delete running_;
    running_ = next_ = nullptr;
    // Comes after the scenes, to catch nodes queued while they were deleted, and before the lists
    // are cleared, while entries can still be marked dead.
    DrainReleases();
    schedules_.clear();
    listeners_.clear();
    SpriteFrameCache::RemoveAll();
    // Restored last, so Director::Get() answers this director during all the deletions above.
    g_director = previous_;
}

AudioEngine& Audio() {
    Director* d = Director::Get();
    assert(d != nullptr && "no engine backend is installed");
    return d->Audio();
}

FileUtils& Files() {
    Director* d = Director::Get();
    assert(d != nullptr && "no engine backend is installed");
    return d->Files();
}

// [SECTION] View and sizes

bool Director::CreateView(const std::string& title, Size size, float zoom) {
    return backend_.CreateView(title, size, zoom);
}

void Director::SetDesignResolution(Size design, ResolutionPolicy policy) {
    // MapDesign divides by both sides, so neither may be zero.
    assert(design.width > 0 && design.height > 0 && "an empty design size");
    design_ = design;
    policy_ = policy;
}

namespace {

struct Mapping {
    float scaleX, scaleY;  // pixels per design unit
    float offsetX, offsetY;
};

// Example with a 640x960 design on a 1280x1440 window: the scales are 2 and 1.5. Exact fit keeps
// both, with no offset. Show-all takes 1.5 and leaves 160 pixels free at the left and right.
// No-border takes 2 and gives a vertical offset of -240, so the design reaches past the top and
// bottom.
Mapping MapDesign(Size design, Size frame, ResolutionPolicy policy) {
    float sx = frame.width / design.width;
    float sy = frame.height / design.height;
    if (policy == ResolutionPolicy::kShowAll) sx = sy = std::min(sx, sy);
    if (policy == ResolutionPolicy::kNoBorder) sx = sy = std::max(sx, sy);
    return {sx, sy, (frame.width - design.width * sx) / 2, (frame.height - design.height * sy) / 2};
}

}  // namespace

Size Director::GetVisibleSize() const {
    // Only no-border cuts off part of the design. In the example at MapDesign, 640x720 units stay
    // visible, and the visible origin is (0, 120).
    if (policy_ != ResolutionPolicy::kNoBorder) return design_;
    const Size frame = GetFrameSize();
    const Mapping m = MapDesign(design_, frame, policy_);
    return {frame.width / m.scaleX, frame.height / m.scaleY};
}

Vec2 Director::GetVisibleOrigin() const {
    const Size visible = GetVisibleSize();
    return {(design_.width - visible.width) / 2, (design_.height - visible.height) / 2};
}

Vec2 Director::ConvertFrameToDesign(Vec2 pixel) const {
    const Size frame = GetFrameSize();
    // A window without area would give a scale of zero to divide by, so the pixel is returned
    // unchanged.
    if (frame.width <= 0 || frame.height <= 0) return pixel;
    const Mapping m = MapDesign(design_, frame, policy_);
    // Subtracting y from the height turns the axis upward. In the show-all example, pixel (640, 0)
    // becomes (320, 960), the top centre. Pixels in the free border give coordinates outside the
    // design area.
    return {(pixel.x - m.offsetX) / m.scaleX, (frame.height - pixel.y - m.offsetY) / m.scaleY};
}

// [SECTION] Scenes and the frame

void Director::RunWithScene(Scene* scene) {
    assert(scene != nullptr && "running a null scene");
    if (running_ == nullptr) {
        running_ = scene;
    } else {
        ReplaceScene(scene);
    }
}

void Director::ReplaceScene(Scene* scene) {
    AssertMainThread();
    assert(scene != nullptr && "replacing with a null scene");
    // With no scene running there is nothing to wait for, so the new one is installed at once.
    if (running_ == nullptr) {
        running_ = scene;
        return;
    }
    // A waiting scene that never got its turn is still owned here and must be deleted. Asking
    // again for the same waiting scene keeps it.
    if (next_ != nullptr && next_ != scene) ReleaseLater(next_);
    next_ = scene;
}

void Director::StopAnimation() {
    if (!animating_) return;
    animating_ = false;
    backend_.OnAnimationChanged(false);
}

void Director::StartAnimation() {
    if (animating_) return;
    animating_ = true;
    backend_.OnAnimationChanged(true);
}

void Director::End() {
    if (ended_) return;
    // Set before the backend is told, so a nested End returns at once.
    ended_ = true;
    backend_.OnEnd();
}

void Director::DrawFrame(int64_t dtNs) {
    AssertMainThread();
    if (ended_ || !animating_) return;
    // The swap happens before any callback of this frame. The old scene is only queued, so it
    // still exists during the new scene's first schedules and actions.
    if (next_ != nullptr) {
        if (running_ != nullptr) ReleaseLater(running_);
        running_ = next_;
        next_ = nullptr;
    }
    ++frames_;
    RunSchedules(dtNs);
    if (running_ != nullptr) RunActions(running_, dtNs);
    DrainReleases();
    // Swept after the deletions, so entries marked dead by them go in the same frame, and no loop
    // of this frame is still walking the lists.
    std::erase_if(schedules_, [](const auto& e) { return e->dead; });
    std::erase_if(listeners_, [](const auto& e) { return e->dead; });
}

void Director::RunSchedules(int64_t dtNs) {
    // Entries added by a callback wait for the next frame; removed ones are only marked,
    // so the callback that removes itself stays alive until it returns.
    const size_t n = schedules_.size();
    for (size_t i = 0; i < n; ++i) {
        ScheduleEntry* e = schedules_[i].get();
        // The time of a node that is not running is not counted, so its interval resumes where it
        // stopped.
        if (e->dead || !e->node->IsRunning()) continue;
        if (e->everyFrame) {
            e->fn(static_cast<float>(dtNs / 1e9));
            continue;
        }
        e->elapsedNs += dtNs;
        // Catches up on missed intervals: 100 ms in a 250 ms frame calls twice and keeps 50 ms.
        // The dead flag is tested each round because the callback may unschedule itself.
        while (!e->dead && e->elapsedNs >= e->intervalNs) {
            e->elapsedNs -= e->intervalNs;
            e->fn(static_cast<float>(e->intervalNs / 1e9));
            // A node that stopped running inside its callback keeps the remaining time for later.
            if (!e->dead && !e->node->IsRunning()) break;
        }
    }
}

void Director::RunActions(Node* root, int64_t dtNs) {
    // The tree may change while actions run; nodes removed on the way stay allocated
    // until the deferred deletions at the end of the frame.
    std::vector<Node*> nodes{root};
    // Collects the tree level by level. The index is needed because the vector grows during the
    // walk, which would invalidate iterators.
    for (size_t i = 0; i < nodes.size(); ++i) {
        for (Node* child : nodes[i]->children_) nodes.push_back(child);
    }
    for (Node* node : nodes) {
        // Checked at its turn, because an action of an earlier node may have taken this one out of
        // the running scene.
        if (node->IsRunning()) node->StepActions(dtNs);
    }
}

void Director::ReleaseLater(Node* node) {
    if (node != nullptr) releases_.push_back(node);
}

void Director::CancelRelease(const Node* node) {
    std::erase(releases_, node);
}

void Director::DrainReleases() {
    while (!releases_.empty()) {
        std::vector<Node*> batch;
        // Destructors may queue more nodes. Swapping the list out keeps this loop's vector
        // unchanged, and the outer loop goes on until nothing new arrives.
        batch.swap(releases_);
        for (Node* node : batch) {
            // Keeps running_ from pointing at a deleted scene when the running scene itself was
            // queued.
            if (node == running_) running_ = nullptr;
            delete node;
        }
    }
}

void Director::ScheduleFor(Node* node, const std::string& key, float intervalSeconds,
                           bool everyFrame, Node::UpdateFn fn) {
    AssertMainThread();
    assert(node != nullptr && fn && "scheduling nothing");
    // One live entry per node and key. The old one is only marked, as its callback may be the one
    // making this call.
    UnscheduleFor(node, key);
    auto e = std::make_unique<ScheduleEntry>();
    e->node = node;
    e->key = key;
    const int64_t intervalNs = intervalSeconds > 0 ? SecondsToNs(intervalSeconds) : 0;
    // Zero and negative intervals become every-frame entries. RunSchedules relies on this, as its
    // catch-up loop would not end with an interval of 0.
    e->everyFrame = everyFrame || intervalNs == 0;
    e->intervalNs = intervalNs;
    e->fn = std::move(fn);
    schedules_.push_back(std::move(e));
}

void Director::UnscheduleFor(const Node* node, const std::string& key) {
    for (auto& e : schedules_) {
        if (e->node == node && e->key == key) e->dead = true;
    }
}

void Director::UnscheduleAllFor(const Node* node) {
    for (auto& e : schedules_) {
        if (e->node == node) e->dead = true;
    }
}

bool Director::IsScheduledFor(const Node* node, const std::string& key) const {
    // Dead entries stay listed until the end of a frame but do not count, so the answer is false
    // right after unscheduling.
    return std::any_of(schedules_.begin(), schedules_.end(),
                       [&](const auto& e) { return !e->dead && e->node == node && e->key == key; });
}

// [SECTION] Input

ListenerId Director::AddTouchListener(Node* owner, TouchListener listener) {
    assert(owner != nullptr && "a listener needs an owner");
    auto e = std::make_unique<ListenerEntry>();
    // Ids count up and are not reused, so a touch claimed by a removed listener cannot reach a
    // newer one.
    e->id = nextListener_++;
    e->owner = owner;
    e->type = ListenerType::kTouch;
    e->touch = std::move(listener);
    listeners_.push_back(std::move(e));
    return listeners_.back()->id;
}

ListenerId Director::AddKeyListener(Node* owner, KeyListener listener) {
    assert(owner != nullptr && "a listener needs an owner");
    auto e = std::make_unique<ListenerEntry>();
    e->id = nextListener_++;
    e->owner = owner;
    e->type = ListenerType::kKey;
    e->key = std::move(listener);
    listeners_.push_back(std::move(e));
    return listeners_.back()->id;
}

ListenerId Director::AddAccelerationListener(Node* owner, AccelerationListener listener) {
    assert(owner != nullptr && "a listener needs an owner");
    auto e = std::make_unique<ListenerEntry>();
    e->id = nextListener_++;
    e->owner = owner;
    e->type = ListenerType::kAcceleration;
    e->acceleration = std::move(listener);
    listeners_.push_back(std::move(e));
    return listeners_.back()->id;
}

void Director::RemoveListener(ListenerId id) {
    if (ListenerEntry* e = FindListener(id)) e->dead = true;
}

void Director::RemoveListenersFor(const Node* owner) {
    for (auto& e : listeners_) {
        if (e->owner == owner) e->dead = true;
    }
}

Director::ListenerEntry* Director::FindListener(ListenerId id) {
    for (auto& e : listeners_) {
        if (e->id == id && !e->dead) return e.get();
    }
    return nullptr;
}

void Director::SetAccelerometerEnabled(bool on) {
    if (accelerometer_ == on) return;
    accelerometer_ = on;
    backend_.OnAccelerometerEnabled(on);
}

void Director::DispatchTouchBegan(int id, Vec2 location) {
    AssertMainThread();
    // An id that begins again replaces its old touch; the former listener gets no end or cancel
    // for it.
    std::erase_if(touches_, [id](const ActiveTouch& t) { return t.id == id; });
    const Touch touch{id, location, location, location};
    const size_t n = listeners_.size();
    for (size_t i = 0; i < n; ++i) {
        ListenerEntry* e = listeners_[i].get();
        if (e->dead || e->type != ListenerType::kTouch || !e->touch.onBegan) continue;
        if (!e->owner->IsRunning()) continue;
        const ListenerId listener = e->id;
        // Listeners are asked in the order they were added. The first to answer true claims the
        // touch and alone hears its moves and its end; later ones are not asked.
        if (e->touch.onBegan(touch)) {
            touches_.push_back({id, listener, location, location});
            return;
        }
    }
}

void Director::DispatchTouchMoved(int id, Vec2 location) {
    AssertMainThread();
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [id](const ActiveTouch& t) { return t.id == id; });
    if (it == touches_.end()) return;
    const Touch touch{id, location, it->previous, it->start};
    // Updated before the callback and even if the owner is not running, so the next move measures
    // from the latest position. The iterator is not used after the callback, which may change
    // touches_.
    it->previous = location;
    ListenerEntry* e = FindListener(it->listener);
    if (e != nullptr && e->owner->IsRunning() && e->touch.onMoved) e->touch.onMoved(touch);
}

void Director::DispatchTouchEnded(int id, Vec2 location) {
    AssertMainThread();
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [id](const ActiveTouch& t) { return t.id == id; });
    if (it == touches_.end()) return;
    const Touch touch{id, location, it->previous, it->start};
    const ListenerId listener = it->listener;
    // Everything needed is copied first and the touch is forgotten before the callback, so the
    // callback may start or end other touches.
    touches_.erase(it);
    ListenerEntry* e = FindListener(listener);
    if (e != nullptr && e->owner->IsRunning() && e->touch.onEnded) e->touch.onEnded(touch);
}

void Director::DispatchTouchCancelled(int id, Vec2 location) {
    AssertMainThread();
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [id](const ActiveTouch& t) { return t.id == id; });
    if (it == touches_.end()) return;
    const Touch touch{id, location, it->previous, it->start};
    const ListenerId listener = it->listener;
    touches_.erase(it);
    ListenerEntry* e = FindListener(listener);
    if (e != nullptr && e->owner->IsRunning() && e->touch.onCancelled) {
        e->touch.onCancelled(touch);
    }
}

void Director::DispatchKey(KeyCode code, bool pressed) {
    AssertMainThread();
    const size_t n = listeners_.size();
    for (size_t i = 0; i < n; ++i) {
        ListenerEntry* e = listeners_[i].get();
        if (e->dead || e->type != ListenerType::kKey || !e->owner->IsRunning()) continue;
        // Unlike a touch, a key is not claimed: every running listener with a matching callback
        // hears it.
        auto& fn = pressed ? e->key.onPressed : e->key.onReleased;
        if (fn) fn(code);
    }
}

void Director::DispatchAcceleration(const Acceleration& sample) {
    AssertMainThread();
    // Samples are dropped while the accelerometer is off, even if listeners are registered.
    if (!accelerometer_) return;
    const size_t n = listeners_.size();
    for (size_t i = 0; i < n; ++i) {
        ListenerEntry* e = listeners_[i].get();
        if (e->dead || e->type != ListenerType::kAcceleration || !e->owner->IsRunning()) continue;
        if (e->acceleration.onSample) e->acceleration.onSample(sample);
    }
}

void Director::MessageBox(const std::string& text, const std::string& title) {
    backend_.ShowMessageBox(text, title);
}

}  // namespace engine
