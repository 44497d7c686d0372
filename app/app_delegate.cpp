/*
 * Brings the engine up at launch and suspends and resumes it with the app. Launch settles the
 * folders first, then the view and its design size, and runs the splash scene last, so the scene
 * starts with all of that in place. The background and foreground handlers mirror each other for
 * animation, music and effects; talk-back alone also depends on the game layer's input state.
 */
#include "app/app_delegate.h"

#include "data/device_paths.h"
#include "app/game.h"
#include "app/splash_layer.h"
#include "data/datafile.h"
#include "data/sound.h"
#include "host/host.h"
#include "net/log.h"

namespace {
constexpr float kDesignWidth = 640;
constexpr float kDesignHeight = 960;
constexpr double kFrameSeconds = 1.0 / 30;
}  // namespace

AppDelegate::AppDelegate(const std::string& dataRoot) {
    vesk::SetDataRoot(dataRoot);
}

bool AppDelegate::ApplicationDidFinishLaunching() {
    engine::Director* director = engine::Director::Get();
    if (director == nullptr) return false;

    // The app's writable folder lies under the data root, for the engine, the data files
    // and the log alike, so nothing is written outside it.
    const std::string writable = vesk::WritableFolder();
    engine::FileUtils::CreateDirectory(writable);
    director->Files().SetWritablePath(writable);
    SetDataSearchPath(std::string(), writable);
    // Trailing slashes are cut: "/a/b//" gives "/a/b". For a path of slashes only, npos + 1 wraps
    // to 0 and the folder is empty.
    NetE::SetLogFolder(writable.substr(0, writable.find_last_not_of('/') + 1));

    director->SetSurfaceAttributes(engine::SurfaceAttributes{});
    // A view that already exists is kept.
    if (!director->HasView()) {
        director->CreateView(kTitle, engine::Size{kDesignWidth, kDesignHeight}, 1.0f);
    }
    director->SetDesignResolution(engine::Size{kDesignWidth, kDesignHeight},
                                  engine::ResolutionPolicy::kExactFit);
    director->SetDisplayStats(false);
    director->SetAnimationInterval(kFrameSeconds);
    director->Files().AddSearchPath("res");
    director->RunWithScene(SplashLayer::scene());
    return true;
}

void AppDelegate::ApplicationDidEnterBackground() {
    engine::Director::Get()->StopAnimation();
    PauseBackgroundMusic();
    PauseAllEffects();
    enableTalkBack();
}

void AppDelegate::ApplicationWillEnterForeground() {
    engine::Director::Get()->StartAnimation();
    ResumeBackgroundMusic();
    ResumeAllEffects();
    // GM is null until the game layer is up. While a text input is open, talk-back stays enabled.
    if (GM == nullptr || !GM->IsOpenInput()) disableTalkBack();
}
