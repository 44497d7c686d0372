// The SDL2 backend: a window titled by the game at the design size scaled to the screen,
// the scene drawn each frame (pictures, labels in the game's font with their outline),
// SDL2_mixer sound, the keyboard mapped onto the engine's key codes, typing into the open
// text field, the mouse as one finger (Shift: two fingers, Ctrl: three), minimising as
// going to the background. Owns its director, window and audio; main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/engine.h"
#include "engine/panel_view.h"
#include "engine/sdl/sdl_audio.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

// The engine key code for an SDL key with the field open or not; kKeyNone for keys the
// engine does not know. Return and Home go out as the keypad codes menus react to.
KeyCode MapSdlKey(SDL_Keycode key);

class SdlEngine : public Backend {
public:
    struct Options {
        // Keep the window off the screen (tests under a virtual display still draw it).
        bool hidden = false;
        // The font when the game's font file is not on the search path.
        std::string fallbackFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    };
    SdlEngine();
    explicit SdlEngine(Options options);
    ~SdlEngine() override;

    // Starts SDL's video and the sound; false when there is no display.
    bool Open();
    Director& director() { return *director_; }
    SdlAudio& audio() { return audio_; }

    // Launches `app` and runs frames until the director ends or the window is closed.
    // False when the application refused to start.
    bool Run(Application& app);

    // A key the host handles itself (help, speech review, gestures); true when it took it.
    void SetKeyHook(std::function<bool(const SDL_KeyboardEvent&)> hook) {
        keyHook_ = std::move(hook);
    }
    // Runs once a frame before the scene steps.
    void SetFrameHook(std::function<void()> hook) { frameHook_ = std::move(hook); }
    // Typing reached the open field: the text inserted, or deleted when `deleted`.
    void SetTypingHook(std::function<void(const std::string&, bool deleted)> hook) {
        typingHook_ = std::move(hook);
    }
    // A message box of the game: the host speaks it (a blind player cannot read a box).
    void SetMessageHook(std::function<void(const std::string&, const std::string&)> hook) {
        messageHook_ = std::move(hook);
    }
    // Every key and finger handed to the director, as a short line ("key 29 down",
    // "touch began 0 320 600"), for the host's trace.
    void SetInputTrace(std::function<void(const std::string&)> trace) { trace_ = std::move(trace); }
    // The open panel as the window shows it over the scene (items, focus, the map's bands,
    // the last sentence); an empty view leaves the scene as it is.
    void SetPanelView(PanelView view) { panelView_ = std::move(view); }
    // What the last frame showed of the panel view: the item rows drawn, in order, and
    // the row drawn as focused (-1 when none), for tests and the trace.
    const std::vector<std::string>& DrawnRows() const { return drawnRows_; }
    int DrawnFocusRow() const { return drawnFocusRow_; }
    // Writes the next drawn frame to a picture (PNG when the name ends in ".png", else
    // BMP), and the last one again when the program ends.
    void RequestScreenshot(const std::string& path) { screenshotPath_ = path; }
    bool ScreenshotWritten() const { return screenshotWritten_; }

    // Window pixels for a design point, and back.
    SDL_Point DesignToPixel(Vec2 p) const;
    Vec2 PixelToDesign(int x, int y) const;
    // Milliseconds since Open().
    int64_t NowMs() const;
    // The text drawn last on screen by labels (for tests and the log).
    const std::string& LastDrawnText() const { return lastDrawnText_; }

    // Backend.
    AudioEngine& Audio() override { return audio_; }
    Size FrameSize() const override;
    bool HasView() const override { return window_ != nullptr; }
    bool CreateView(const std::string& title, Size size, float zoom) override;
    void ShowMessageBox(const std::string& text, const std::string& title) override;
    bool OpenKeyboard(TextField& field) override;
    bool CloseKeyboard(TextField& field) override;
    Size PictureSize(const std::string& path) override;
    std::vector<std::pair<std::string, SpriteFrame>> ReadSpriteSheet(
        const std::string& path) override;
    void OnEnd() override { running_ = false; }
    void OnAnimationChanged(bool running) override { (void)running; }

private:
    struct Picture {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
    };
    void HandleEvent(const SDL_Event& e);
    void HandleKey(const SDL_KeyboardEvent& k);
    void HandleMouse(const SDL_Event& e);
    void Key(KeyCode code, bool pressed);
    enum class Phase { kBegan, kMoved, kEnded };
    void Finger(Phase phase, int id, Vec2 p);
    void Draw();
    void DrawNode(const Node& node, int parentOpacity);
    void DrawSprite(const Sprite& sprite, int opacity);
    void DrawLabel(const Label& label, int opacity);
    SDL_Rect PixelRect(const Rect& design) const;
    Picture* LoadPicture(const std::string& file);
    TTF_Font* Font(const std::string& file, int px, int outline);
    void WriteScreenshot();
    // [SECTION] The panel view.
    void DrawPanelView();
    void DrawList(const SDL_Rect& area);
    void DrawBands();
    void DrawSentence(const SDL_Rect& area);
    // A text in the window's big font: white or black, clipped to `maxWidth` pixels.
    void DrawText(const std::string& text, int px, SDL_Color color, int x, int y, int maxWidth,
                  int wrap = 0);

    Options options_;
    std::unique_ptr<Director> director_;
    SdlAudio audio_;
    Application* app_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool videoOpen_ = false;
    bool ttfOpen_ = false;
    bool running_ = false;
    bool minimised_ = false;
    uint64_t startTicks_ = 0;
    int fingers_ = 0;                     // fingers the mouse holds down
    std::set<SDL_Keycode> hostKeysDown_;  // taken by the key hook: their release is too
    Vec2 mouseStart_;
    std::map<std::string, Picture> pictures_;
    std::map<std::string, Rect> frames_;     // sprite frame name: its part of the picture
    std::map<std::string, Picture> labels_;  // rendered texts, by text and look
    std::map<std::string, TTF_Font*> fonts_;
    std::string fontPath_;
    std::string screenshotPath_;
    bool screenshotWritten_ = false;
    std::string lastDrawnText_;
    PanelView panelView_;
    std::vector<std::string> drawnRows_;
    int drawnFocusRow_ = -1;
    std::map<std::string, Picture> viewTexts_;  // rendered view texts, by text and look
    std::function<bool(const SDL_KeyboardEvent&)> keyHook_;
    std::function<void()> frameHook_;
    std::function<void(const std::string&, bool)> typingHook_;
    std::function<void(const std::string&, const std::string&)> messageHook_;
    std::function<void(const std::string&)> trace_;
};

}  // namespace engine
