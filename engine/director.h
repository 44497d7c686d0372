// The director: the running scene, the frame step with its schedules and actions, input
// dispatch, file utilities, view sizes and the way to the backend's audio engine and
// message box. One is installed at a time (by the backend that owns it) and reached
// with Director::Get(). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio.h"
#include "engine/backend.h"
#include "engine/events.h"
#include "engine/files.h"
#include "engine/node.h"
#include "engine/types.h"

namespace engine {

// How the design size maps onto the window. Exact fit stretches x and y separately.
enum class ResolutionPolicy { kExactFit, kShowAll, kNoBorder };

struct SurfaceAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};

// The application object the backend calls at launch and on going to the background.
class Application {
public:
    virtual ~Application() = default;
    // False ends the program.
    virtual bool ApplicationDidFinishLaunching() = 0;
    virtual void ApplicationDidEnterBackground() = 0;
    virtual void ApplicationWillEnterForeground() = 0;
};

class Director {
public:
    // The installed director; nullptr when no backend runs.
    static Director* Get();

    // Installs itself; the backend must outlive it.
    explicit Director(Backend& backend);
    ~Director();
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    Backend& GetBackend() { return backend_; }
    AudioEngine& Audio() { return backend_.Audio(); }
    FileUtils& Files() { return files_; }

    // View and sizes.
    void SetSurfaceAttributes(const SurfaceAttributes& a) { surface_ = a; }
    const SurfaceAttributes& GetSurfaceAttributes() const { return surface_; }
    bool HasView() const { return backend_.HasView(); }
    bool CreateView(const std::string& title, Size size, float zoom = 1.0f);
    void SetDesignResolution(Size design, ResolutionPolicy policy);
    Size GetDesignSize() const { return design_; }
    ResolutionPolicy GetResolutionPolicy() const { return policy_; }
    // The design area (with exact fit the whole window, in design units).
    Size GetWinSize() const { return design_; }
    Size GetVisibleSize() const;
    Vec2 GetVisibleOrigin() const;
    Size GetFrameSize() const { return backend_.FrameSize(); }
    // A window pixel (origin upper left, y down) in design units (origin lower left).
    Vec2 ConvertFrameToDesign(Vec2 pixel) const;
    void SetDisplayStats(bool on) { displayStats_ = on; }
    bool IsDisplayStats() const { return displayStats_; }
    void SetAnimationInterval(double seconds) { animationInterval_ = seconds; }
    double GetAnimationInterval() const { return animationInterval_; }

    // Scenes: the director owns them. A replacement takes effect at the next frame,
    // so the scene that asks for it may be the one whose callback is running.
    void RunWithScene(Scene* scene);
    void ReplaceScene(Scene* scene);
    Scene* GetRunningScene() const { return running_; }

    // The frame loop. Stopping it (background) holds every schedule and action.
    void StopAnimation();
    void StartAnimation();
    bool IsAnimating() const { return animating_; }
    // Ends the program: no frame runs after this one; the backend is told.
    void End();
    bool HasEnded() const { return ended_; }
    // One frame of dtNs nanoseconds: scene change, schedules, actions, deferred
    // deletions. Called by the backend; does nothing while stopped or ended.
    void DrawFrame(int64_t dtNs);
    uint64_t GetTotalFrames() const { return frames_; }

    // Listeners belong to `owner` and hear events only while it runs.
    ListenerId AddTouchListener(Node* owner, TouchListener listener);
    ListenerId AddKeyListener(Node* owner, KeyListener listener);
    ListenerId AddAccelerationListener(Node* owner, AccelerationListener listener);
    void RemoveListener(ListenerId id);
    void RemoveListenersFor(const Node* owner);
    void SetAccelerometerEnabled(bool on);
    bool IsAccelerometerEnabled() const { return accelerometer_; }

    // Input from the backend, positions already in design units.
    void DispatchTouchBegan(int id, Vec2 location);
    void DispatchTouchMoved(int id, Vec2 location);
    void DispatchTouchEnded(int id, Vec2 location);
    void DispatchTouchCancelled(int id, Vec2 location);
    void DispatchKey(KeyCode code, bool pressed);
    void DispatchAcceleration(const Acceleration& sample);

    // The field that holds the system keyboard, if any; the backend sends typing to it.
    TextField* GetKeyboardField() const { return keyboardField_; }

    void MessageBox(const std::string& text, const std::string& title);

    // Schedules, used by Node.
    void ScheduleFor(Node* node, const std::string& key, float intervalSeconds, bool everyFrame,
                     Node::UpdateFn fn);
    void UnscheduleFor(const Node* node, const std::string& key);
    void UnscheduleAllFor(const Node* node);
    bool IsScheduledFor(const Node* node, const std::string& key) const;

    // Internal hooks for nodes and fields.
    void ReleaseLater(Node* node);
    void CancelRelease(const Node* node);
    void SetKeyboardField(TextField* field) { keyboardField_ = field; }
    uint64_t NextArrival() { return ++arrivals_; }

private:
    struct ScheduleEntry;
    struct ListenerEntry;
    struct ActiveTouch;
    void RunSchedules(int64_t dtNs);
    void RunActions(Node* node, int64_t dtNs);
    void DrainReleases();
    ListenerEntry* FindListener(ListenerId id);
    // Programmer errors: the scene graph is not locked, so only the thread that made the
    // director may touch it.
    void AssertMainThread() const;

    Backend& backend_;
    Director* previous_ = nullptr;
    std::thread::id mainThread_ = std::this_thread::get_id();
    FileUtils files_;
    SurfaceAttributes surface_;
    Size design_{640, 960};
    ResolutionPolicy policy_ = ResolutionPolicy::kExactFit;
    bool displayStats_ = false;
    double animationInterval_ = 1.0 / 60;
    Scene* running_ = nullptr;
    Scene* next_ = nullptr;
    bool animating_ = true;
    bool ended_ = false;
    uint64_t frames_ = 0;
    uint64_t arrivals_ = 0;
    std::vector<std::unique_ptr<ScheduleEntry>> schedules_;
    std::vector<std::unique_ptr<ListenerEntry>> listeners_;
    std::vector<ActiveTouch> touches_;
    ListenerId nextListener_ = 1;
    bool accelerometer_ = false;
    TextField* keyboardField_ = nullptr;
    std::vector<Node*> releases_;
};

// Shortcuts to the installed director's parts (it must be installed).
AudioEngine& Audio();
FileUtils& Files();

}  // namespace engine
