// The application object the engine calls at launch and when the app goes to the
// background or comes back. It holds no game state; the game layer does. Main thread.
#pragma once

#include <string>

#include "engine/director.h"

class AppDelegate : public engine::Application {
public:
    static constexpr const char* kTitle = "vesk";

    // The device folders live under `dataRoot` (empty: the default root).
    explicit AppDelegate(const std::string& dataRoot = std::string());

    bool ApplicationDidFinishLaunching() override;
    void ApplicationDidEnterBackground() override;
    void ApplicationWillEnterForeground() override;
};
