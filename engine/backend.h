// What a backend (headless, SDL) provides under the director: the window, the keyboard,
// the audio engine, picture sizes, sprite sheets, message boxes; and what it hears about
// the scene, so it can draw it or record it. Main thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/types.h"

namespace engine {

class Action;
class AudioEngine;
class Label;
class Node;
class TextField;

// A frame of a sprite sheet: a rectangle of a picture file.
struct SpriteFrame {
    std::string picture;
    Rect rect;
};

// Keyboard and field happenings, as the backends and tests see them.
enum class TextFieldEvent { kAttach, kDetach, kInsert, kDelete, kText, kPlaceholder };

class Backend {
public:
    virtual ~Backend() = default;

    virtual AudioEngine& Audio() = 0;

    // The window in pixels; the design size is stretched onto it.
    virtual Size FrameSize() const = 0;
    virtual bool HasView() const = 0;
    virtual bool CreateView(const std::string& title, Size size, float zoom) = 0;

    virtual void ShowMessageBox(const std::string& text, const std::string& title) = 0;

    // Shows or hides the system keyboard for `field`; true when it did.
    virtual bool OpenKeyboard(TextField& field) = 0;
    virtual bool CloseKeyboard(TextField& field) = 0;

    // The size of a picture file in pixels; empty when it cannot be read.
    virtual Size PictureSize(const std::string& path) = 0;
    // The frames of a sheet; a sheet the backend cannot read gives none.
    virtual std::vector<std::pair<std::string, SpriteFrame>> ReadSpriteSheet(
        const std::string& path) {
        (void)path;
        return {};
    }

    // The director was ended: the backend leaves its loop.
    virtual void OnEnd() {}
    // The frame loop stopped (background) or started again.
    virtual void OnAnimationChanged(bool running) { (void)running; }
    virtual void OnAccelerometerEnabled(bool on) { (void)on; }

    // Scene happenings, in the order they occur.
    virtual void OnNodeAdded(const Node& parent, const Node& child) { (void)parent, (void)child; }
    virtual void OnNodeRemoved(const Node& parent, const Node& child) { (void)parent, (void)child; }
    virtual void OnLabelText(const Label& label) { (void)label; }
    virtual void OnActionStarted(const Node& node, const Action& action) {
        (void)node, (void)action;
    }
    virtual void OnTextField(const TextField& field, TextFieldEvent event,
                             const std::string& text) {
        (void)field, (void)event, (void)text;
    }
};

}  // namespace engine
