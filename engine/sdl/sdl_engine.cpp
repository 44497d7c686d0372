/*
 * Runs the game's frame loop on SDL2 and turns window events into calls on the director. Each turn
 * of Run drains the event queue, calls the frame hook, updates the sound, lets the director step
 * the scene and then draws: the scene tree first, the panel view over it, the screenshot last.
 * Pictures, fonts and rendered texts are made on first use and kept in maps, so a steady picture
 * costs only texture copies. Open starts SDL and has to come before CreateView, which makes the
 * window and the renderer; without a renderer Draw returns at once.
 */
#include "engine/sdl/sdl_engine.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>

#include "engine/sdl/sprite_sheet.h"
#include "net/log.h"

namespace engine {

namespace {

// Design space has its origin at the bottom left with y going up, while SDL counts pixels from the
// top left with y going down. The conversions between the two therefore scale by these constants
// and also flip y.
constexpr float kDesignWidth = 640;
constexpr float kDesignHeight = 960;
constexpr float kFingerGap = 100;  // design units between the fingers of the mouse
// When this many label textures are held, the next new one empties the whole cache first. The
// limit keeps texts that change often, such as counters, from piling up textures.
constexpr size_t kLabelCacheSize = 128;

struct KeyMap {
    SDL_Keycode sdl;
    KeyCode code;
};
// Keys that need a code of their own choosing; several may share one, as Escape, Backspace and the
// Android back key all do. Letters, digits and function keys are absent because MapSdlKey computes
// them.
constexpr KeyMap kKeys[] = {
    {SDLK_ESCAPE, kKeyBack},       {SDLK_AC_BACK, kKeyBack},     {SDLK_BACKSPACE, kKeyBack},
    {SDLK_MENU, kKeyMenu},         {SDLK_APPLICATION, kKeyMenu}, {SDLK_DELETE, kKeyDelete},
    {SDLK_END, kKeyEnd},           {SDLK_LEFT, kKeyLeftArrow},   {SDLK_RIGHT, kKeyRightArrow},
    {SDLK_UP, kKeyUpArrow},        {SDLK_DOWN, kKeyDownArrow},   {SDLK_RETURN, kKeyKpEnter},
    {SDLK_KP_ENTER, kKeyKpEnter},  {SDLK_HOME, kKeyKpHome},      {SDLK_PAGEUP, kKeyPageUp},
    {SDLK_PAGEDOWN, kKeyPageDown}, {SDLK_INSERT, kKeyInsert},    {SDLK_TAB, kKeyTab},
    {SDLK_SPACE, kKeySpace},
};

}  // namespace

// Looks in the table first, then maps the three runs by their distance from the run's first key,
// so SDLK_c gives kKeyA + 2. This needs the engine codes within each run to be consecutive and in
// the same order as SDL's.
KeyCode MapSdlKey(SDL_Keycode key) {
    for (const KeyMap& k : kKeys) {
        if (k.sdl == key) return k.code;
    }
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<KeyCode>(kKeyA + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<KeyCode>(kKey0 + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<KeyCode>(kKeyF1 + (key - SDLK_F1));
    return kKeyNone;
}

SdlEngine::SdlEngine() : SdlEngine(Options{}) {}

SdlEngine::SdlEngine(Options options) : options_(std::move(options)) {
    // The director is made here and not in Open(), so director() can be used as soon as the engine
    // exists.
    director_ = std::make_unique<Director>(*this);
}

SdlEngine::~SdlEngine() {
    // The scene goes first: its nodes still talk to this backend while they are deleted.
    director_.reset();
    // From here on, things are released before whatever they depend on: textures before the
    // renderer, the renderer before its window, fonts before TTF_Quit, and all of it before
    // SDL_Quit.
    for (auto& [k, p] : labels_) SDL_DestroyTexture(p.texture);
    for (auto& [k, p] : viewTexts_) SDL_DestroyTexture(p.texture);
    for (auto& [k, p] : pictures_) {
        if (p.texture) SDL_DestroyTexture(p.texture);
    }
    // Fonts that failed to open are kept in the map as null, hence the check.
    for (auto& [k, f] : fonts_) {
        if (f) TTF_CloseFont(f);
    }
    audio_.Close();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    // The two flags record which libraries really started, so an engine that was never opened, or
    // whose Open() failed, shuts down only what it began.
    if (ttfOpen_) TTF_Quit();
    if (videoOpen_) SDL_Quit();
}

bool SdlEngine::Open() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "vesk: no display: %s\n", SDL_GetError());
        return false;
    }
    videoOpen_ = true;
    startTicks_ = SDL_GetTicks64();
    // A failure here does not fail Open(): Font() then returns null and text is skipped, while the
    // pictures still appear.
    ttfOpen_ = TTF_Init() == 0;
    audio_.Open();  // the game runs without a sound card, only silent
    return true;
}

int64_t SdlEngine::NowMs() const {
    return static_cast<int64_t>(SDL_GetTicks64() - startTicks_);
}

// Makes the window and renderer once; with a window already there it changes nothing and returns
// true. The size keeps its proportions, because one scale serves both sides.
bool SdlEngine::CreateView(const std::string& title, Size size, float zoom) {
    if (window_ != nullptr) return true;
    // The design size, made smaller when the screen cannot hold it.
    float scale = zoom > 0 ? zoom : 1.0f;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // The smallest of the three wins, leaving 5% of the usable area free. For a 640x960 view
        // at zoom 1 on a screen with 768 usable rows, the height gives 768 * 0.95 / 960 = 0.76 and
        // the window becomes 486x729.
        scale = std::min({scale, usable.w * 0.95f / size.width, usable.h * 0.95f / size.height});
    }
    const int w = std::max(1, static_cast<int>(size.width * scale));
    const int h = std::max(1, static_cast<int>(size.height * scale));
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (options_.hidden) flags |= SDL_WINDOW_HIDDEN;
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               flags);
    if (window_ == nullptr) {
        std::fprintf(stderr, "vesk: no window: %s\n", SDL_GetError());
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    // Without an accelerated driver, software rendering still gives a working window.
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    // SDL reads this hint when a texture is created, so it has to be set before the first picture
    // or text is loaded. The value "1" asks for linear filtering when pictures are scaled.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // Typing goes to a text field only while one is open.
    SDL_StopTextInput();
    return renderer_ != nullptr;
}

// Gives the window's current size, which changes as the player resizes it. Before there is a
// window the design size stands in, so the conversions work at a scale of 1.
Size SdlEngine::FrameSize() const {
    if (window_ == nullptr) return Size{kDesignWidth, kDesignHeight};
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return Size{static_cast<float>(w), static_cast<float>(h)};
}

// No box opens on screen and nothing waits for an answer: the text goes to stderr and to the hook,
// and the call returns when the hook does.
void SdlEngine::ShowMessageBox(const std::string& text, const std::string& title) {
    std::fprintf(stderr, "vesk: %s: %s\n", title.c_str(), text.c_str());
    if (messageHook_) messageHook_(text, title);
}

bool SdlEngine::OpenKeyboard(TextField& field) {
    (void)field;
    // Makes SDL send SDL_TEXTINPUT events. HandleEvent passes these to the field that the director
    // reports as open, which is why the argument is not needed here.
    SDL_StartTextInput();
    return true;
}

bool SdlEngine::CloseKeyboard(TextField& field) {
    (void)field;
    SDL_StopTextInput();
    return true;
}

// [SECTION] Pictures and fonts

SdlEngine::Picture* SdlEngine::LoadPicture(const std::string& file) {
    auto it = pictures_.find(file);
    // A failed load is remembered as an entry without a texture, so a missing file is looked up
    // once and not again on each frame.
    if (it != pictures_.end()) return it->second.texture ? &it->second : nullptr;
    Picture pic;
    const std::string path = director_->Files().FullPathForFilename(file);
    // PNG, JPEG and BMP; a picture that cannot be read is skipped.
    SDL_Surface* surface = path.empty() ? nullptr : IMG_Load(path.c_str());
    if (surface != nullptr) {
        pic.w = surface->w;
        pic.h = surface->h;
        if (renderer_) pic.texture = SDL_CreateTextureFromSurface(renderer_, surface);
        SDL_FreeSurface(surface);
    }
    // References to elements of a std::map stay valid when others are added, so the returned
    // pointer survives later loads.
    Picture& stored = pictures_[file] = pic;
    return stored.texture ? &stored : nullptr;
}

// LoadPicture leaves an entry in the map whether or not it succeeds, so the lookup after it finds
// the stored size. A file that cannot be read gives 0 x 0.
Size SdlEngine::PictureSize(const std::string& path) {
    LoadPicture(path);
    const Picture& p = pictures_[path];
    return Size{static_cast<float>(p.w), static_cast<float>(p.h)};
}

std::vector<std::pair<std::string, SpriteFrame>> SdlEngine::ReadSpriteSheet(
    const std::string& path) {
    std::string text;
    if (!director_->Files().GetContents(path, text)) return {};
    auto frames = ParsePlistSheet(text, path);
    // DrawSprite finds these rectangles by sprite name. The names of all sheets share one map, so
    // a frame read later replaces an earlier one of the same name.
    for (const auto& [name, frame] : frames) frames_[name] = frame.rect;
    return frames;
}

// Opens each pair of pixel size and outline once and keeps it until the engine is destroyed. The
// outline is a setting of the font object itself, so plain and outlined text need separate objects
// even at the same size.
TTF_Font* SdlEngine::Font(const std::string& file, int px, int outline) {
    if (!ttfOpen_) return nullptr;
    // The first call settles the path for good, with the fallback font when the file is not found.
    // Later calls use that path whatever file they name, which is why the cache key holds no file
    // name.
    if (fontPath_.empty()) {
        fontPath_ = director_->Files().FullPathForFilename(file);
        if (fontPath_.empty()) fontPath_ = options_.fallbackFont;
    }
    const std::string key = std::to_string(px) + "/" + std::to_string(outline);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* font = TTF_OpenFont(fontPath_.c_str(), px);
    if (font == nullptr) {
        OutLogA(NetE::kNetLog, "font %s not readable", fontPath_.c_str());
    } else if (outline > 0) {
        TTF_SetFontOutline(font, outline);
    }
    // Stored even when null, so an unreadable font is logged once per size and outline and not on
    // each draw.
    fonts_[key] = font;
    return font;
}

// [SECTION] Drawing

SDL_Point SdlEngine::DesignToPixel(Vec2 p) const {
    const Size f = FrameSize();
    return SDL_Point{static_cast<int>(p.x * f.width / kDesignWidth),
                     static_cast<int>((kDesignHeight - p.y) * f.height / kDesignHeight)};
}

// Turns a mouse position into a design point. In a 320x480 window the pixel (160, 120) becomes x =
// 160 * 640 / 320 = 320 and y = 960 - 120 * 960 / 480 = 720.
Vec2 SdlEngine::PixelToDesign(int x, int y) const {
    const Size f = FrameSize();
    // A window without area would mean dividing by zero.
    if (f.width <= 0 || f.height <= 0) return Vec2{};
    return Vec2{x * kDesignWidth / f.width, kDesignHeight - y * kDesignHeight / f.height};
}

// SDL wants the top left corner, but a design rectangle starts at its bottom left, so its height
// is subtracted as well. With a 640x960 output, origin (100, 200) and size 50x80 give a top edge
// at 960 - 200 - 80 = 680.
SDL_Rect SdlEngine::PixelRect(const Rect& d) const {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const float sx = ow / kDesignWidth, sy = oh / kDesignHeight;
    return SDL_Rect{static_cast<int>(d.origin.x * sx),
                    static_cast<int>((kDesignHeight - d.origin.y - d.size.height) * sy),
                    static_cast<int>(d.size.width * sx), static_cast<int>(d.size.height * sy)};
}

void SdlEngine::Draw() {
    if (renderer_ == nullptr) return;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (Scene* scene = director_->GetRunningScene()) DrawNode(*scene, 255);
    DrawPanelView();
    // The pixels have to be read before SDL_RenderPresent, since the back buffer's content is not
    // defined after it. A write that fails leaves screenshotWritten_ false and is tried again on
    // the next frame.
    if (!screenshotPath_.empty() && !screenshotWritten_) WriteScreenshot();
    SDL_RenderPresent(renderer_);
}

// Draws a node and then its children over it, depth first. An invisible node hides its whole
// subtree, while a node of another kind draws nothing itself but still passes on to its children.
void SdlEngine::DrawNode(const Node& node, int parentOpacity) {
    if (!node.IsVisible()) return;
    // Opacity multiplies down the tree: a node at 128 under a parent at 128 is drawn at 128 * 128
    // / 255 = 64.
    const int opacity = parentOpacity * node.GetOpacity() / 255;
    switch (node.Kind()) {
        case NodeKind::kSprite:
            DrawSprite(static_cast<const Sprite&>(node), opacity);
            break;
        case NodeKind::kLabel:
        case NodeKind::kTextField:
            DrawLabel(static_cast<const Label&>(node), opacity);
            break;
        default:
            break;
    }
    // The sort works on a copy, so the scene keeps its own order. It is stable, so children of
    // equal z order are drawn in the order the node lists them.
    std::vector<Node*> children = node.GetChildren();
    std::stable_sort(children.begin(), children.end(),
                     [](const Node* a, const Node* b) { return a->GetZOrder() < b->GetZOrder(); });
    for (const Node* child : children) DrawNode(*child, opacity);
}

void SdlEngine::DrawSprite(const Sprite& sprite, int opacity) {
    if (!sprite.HasPicture()) return;
    Picture* pic = LoadPicture(sprite.GetFile());
    if (pic == nullptr) return;
    const SDL_Rect dst = PixelRect(sprite.GetWorldBoundingBox());
    // The texture is shared by all sprites of the same file, so the alpha is set anew before each
    // copy.
    SDL_SetTextureAlphaMod(pic->texture, static_cast<uint8_t>(opacity));
    // A sprite frame shows only its part of the sheet's picture.
    auto frame = frames_.find(sprite.GetName());
    if (frame != frames_.end()) {
        const Rect& r = frame->second;
        const SDL_Rect src{static_cast<int>(r.origin.x), static_cast<int>(r.origin.y),
                           static_cast<int>(r.size.width), static_cast<int>(r.size.height)};
        SDL_RenderCopy(renderer_, pic->texture, &src, &dst);
        return;
    }
    SDL_RenderCopy(renderer_, pic->texture, nullptr, &dst);
}

// Renders the text to a texture the first time a text and look are seen, then places that texture
// by the label's box, alignment and anchor. Opacity is left out of the cache key and applied at
// the copy, so a fading label reuses one texture.
void SdlEngine::DrawLabel(const Label& label, int opacity) {
    const std::string& text = label.GetString();
    if (text.empty() || renderer_ == nullptr) return;
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const float sy = oh / kDesignHeight;
    // Font sizes follow the output height: size 30 in a 480 pixel high output gives 15 pixels.
    // Very small results are raised to 6 so that the font stays usable.
    const int px = std::max(6, static_cast<int>(label.GetFontSize() * sy));
    const int outline = label.GetOutlineWidth() > 0
                            ? std::max(1, static_cast<int>(label.GetOutlineWidth() * sy))
                            : 0;
    const Rect box = label.GetWorldBoundingBox();
    const SDL_Rect area = PixelRect(box);
    // A label without a width of its own wraps at the edge of the output.
    const int wrap = area.w > 0 ? area.w : ow;
    const Color3 c = label.GetTextColor();
    const Color3 oc = label.GetOutlineColor();
    const int align = static_cast<int>(label.GetHAlign());

    // Everything that changes the rendered pixels has to be in this key, or a label would show a
    // stale texture. The \x1f control character separates the text from the numbers after it.
    const std::string key = text + '\x1f' + std::to_string(px) + '/' + std::to_string(wrap) + '/' +
                            std::to_string(align) + '/' + std::to_string(outline) + '/' +
                            std::to_string(c.r << 16 | c.g << 8 | c.b) + '/' +
                            std::to_string(oc.r << 16 | oc.g << 8 | oc.b);
    auto it = labels_.find(key);
    if (it == labels_.end()) {
        TTF_Font* font = Font(label.GetFontFile(), px, 0);
        if (font == nullptr) return;
        const int ttfAlign = align == 1   ? TTF_WRAPPED_ALIGN_CENTER
                             : align == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                          : TTF_WRAPPED_ALIGN_LEFT;
        TTF_SetFontWrappedAlign(font, ttfAlign);
        SDL_Surface* fg =
            TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{c.r, c.g, c.b, 255}, wrap);
        if (fg == nullptr) return;
        SDL_Surface* out = fg;
        if (outline > 0) {
            // The outline is the text drawn fatter in the outline colour, the text on top.
            if (TTF_Font* fat = Font(label.GetFontFile(), px, outline)) {
                TTF_SetFontWrappedAlign(fat, ttfAlign);
                SDL_Surface* bg = TTF_RenderUTF8_Blended_Wrapped(
                    fat, text.c_str(), SDL_Color{oc.r, oc.g, oc.b, 255}, wrap + 2 * outline);
                if (bg != nullptr) {
                    // The plain text is shifted in by the outline's width, so that the border
                    // shows evenly around it.
                    SDL_Rect at{outline, outline, fg->w, fg->h};
                    SDL_SetSurfaceBlendMode(fg, SDL_BLENDMODE_BLEND);
                    SDL_BlitSurface(fg, nullptr, bg, &at);
                    SDL_FreeSurface(fg);
                    out = bg;
                }
            }
        }
        Picture pic;
        pic.w = out->w;
        pic.h = out->h;
        pic.texture = SDL_CreateTextureFromSurface(renderer_, out);
        SDL_FreeSurface(out);
        if (pic.texture == nullptr) return;
        if (labels_.size() >= kLabelCacheSize) {
            // The map does not own its textures, so they are destroyed by hand before it is
            // cleared.
            for (auto& [k, p] : labels_) SDL_DestroyTexture(p.texture);
            labels_.clear();
        }
        it = labels_.emplace(key, pic).first;
    }
    const Picture& pic = it->second;
    SDL_Rect dst{area.x, area.y, pic.w, pic.h};
    if (area.w <= 0) {
        // No box: the anchor point of the label sits on its position.
        const SDL_Point at = DesignToPixel(label.ConvertToWorldSpace({0, 0}));
        const Vec2 a = label.GetAnchorPoint();
        dst.x = at.x - static_cast<int>(a.x * pic.w);
        // The anchor counts from the bottom and pixels from the top, hence 1 - a.y. An anchor of
        // (0.5, 0.5) centres the text on the point, and (0, 0) puts the text's bottom left corner
        // there.
        dst.y = at.y - static_cast<int>((1 - a.y) * pic.h);
    } else if (align == 1) {
        dst.x = area.x + (area.w - pic.w) / 2;
    } else if (align == 2) {
        dst.x = area.x + area.w - pic.w;
    }
    // Without a box height the vertical alignment has no meaning and the y found above stays. Top
    // alignment needs no case, as dst.y already starts at the top of the box.
    if (area.h > 0) {
        if (label.GetVAlign() == VAlign::kCenter) dst.y = area.y + (area.h - pic.h) / 2;
        if (label.GetVAlign() == VAlign::kBottom) dst.y = area.y + area.h - pic.h;
    }
    SDL_SetTextureAlphaMod(pic.texture, static_cast<uint8_t>(opacity));
    SDL_RenderCopy(renderer_, pic.texture, nullptr, &dst);
    lastDrawnText_ = text;
}

void SdlEngine::WriteScreenshot() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (shot == nullptr) return;
    const std::string& path = screenshotPath_;
    const bool png = path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0;
    // The file is written only when the pixels could be read, and the flag is set only when both
    // steps report 0, which is SDL's success value.
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels,
                             shot->pitch) == 0 &&
        (png ? IMG_SavePNG(shot, path.c_str()) : SDL_SaveBMP(shot, path.c_str())) == 0) {
        screenshotWritten_ = true;
    }
    SDL_FreeSurface(shot);
}

// [SECTION] The panel view

namespace {

// High contrast: white on black, the focused row black on yellow.
constexpr SDL_Color kWhite{255, 255, 255, 255};
constexpr SDL_Color kBlack{0, 0, 0, 255};
constexpr SDL_Color kYellow{255, 230, 0, 255};
// Shares of the window height: one list row, the sentence strip at the foot.
constexpr float kRowShare = 0.085f;
constexpr float kSentenceShare = 0.17f;
constexpr size_t kViewTextCacheSize = 256;
constexpr const char kViewFont[] = "fonts/wqy-microhei.ttc";

void FillRect(SDL_Renderer* r, const SDL_Rect& rect, SDL_Color c) {
    SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
    SDL_RenderFillRect(r, &rect);
}

// A frame `width` pixels thick just inside `rect`.
void Frame(SDL_Renderer* r, const SDL_Rect& rect, int width, SDL_Color c) {
    const SDL_Rect sides[] = {{rect.x, rect.y, rect.w, width},
                              {rect.x, rect.y + rect.h - width, rect.w, width},
                              {rect.x, rect.y, width, rect.h},
                              {rect.x + rect.w - width, rect.y, width, rect.h}};
    for (const SDL_Rect& s : sides) FillRect(r, s, c);
}

}  // namespace

// Draws one text from the cache, rendering it on first use; a wrap of 0 keeps it on a single line.
// maxWidth is not in the key because it only limits how much of the texture is copied, not what is
// rendered.
void SdlEngine::DrawText(const std::string& text, int px, SDL_Color color, int x, int y,
                         int maxWidth, int wrap) {
    if (text.empty() || maxWidth <= 0) return;
    const std::string key = text + '\x1f' + std::to_string(px) + '/' + std::to_string(wrap) +
                            '/' + std::to_string(color.r << 16 | color.g << 8 | color.b);
    auto it = viewTexts_.find(key);
    if (it == viewTexts_.end()) {
        TTF_Font* font = Font(kViewFont, px, 0);
        if (font == nullptr) return;
        SDL_Surface* s = nullptr;
        if (wrap > 0) {
            TTF_SetFontWrappedAlign(font, TTF_WRAPPED_ALIGN_LEFT);
            s = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), color, wrap);
        } else {
            s = TTF_RenderUTF8_Blended(font, text.c_str(), color);
        }
        if (s == nullptr) return;
        if (viewTexts_.size() >= kViewTextCacheSize) {
            for (auto& [k, p] : viewTexts_) SDL_DestroyTexture(p.texture);
            viewTexts_.clear();
        }
        Picture pic;
        pic.w = s->w;
        pic.h = s->h;
        pic.texture = SDL_CreateTextureFromSurface(renderer_, s);
        SDL_FreeSurface(s);
        if (pic.texture == nullptr) return;
        it = viewTexts_.emplace(key, pic).first;
    }
    const Picture& p = it->second;
    // Text that is too wide loses its right end. Source and target have the same width, so it is
    // cut and not squeezed.
    const int w = std::min(p.w, maxWidth);
    const SDL_Rect src{0, 0, w, p.h};
    const SDL_Rect dst{x, y, w, p.h};
    SDL_RenderCopy(renderer_, p.texture, &src, &dst);
}

void SdlEngine::DrawPanelView() {
    // Cleared before the early returns, so an empty view reports no rows and no focus instead of
    // those of an earlier frame.
    drawnRows_.clear();
    drawnFocusRow_ = -1;
    const PanelView& v = panelView_;
    if (v.items.empty() && v.bands.empty()) return;
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    if (ow <= 0 || oh <= 0) return;
    // Needed for the half-transparent mark in DrawBands; without blending it would cover the
    // picture beneath.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Bands take precedence: when a view has both bands and items, the list is not drawn.
    if (!v.bands.empty()) {
        // The map keeps its pictures; its bands are outlined over them and the sentence
        // sits in the middle, where the slides are made and no cell lies.
        DrawBands();
        const int h = static_cast<int>(oh * kSentenceShare);
        DrawSentence(SDL_Rect{0, (oh - h) / 2, ow, h});
        return;
    }
    const int sentenceH = static_cast<int>(oh * kSentenceShare);
    FillRect(renderer_, SDL_Rect{0, 0, ow, oh}, kBlack);
    DrawList(SDL_Rect{0, 0, ow, oh - sentenceH});
    DrawSentence(SDL_Rect{0, oh - sentenceH, ow, sentenceH});
}

void SdlEngine::DrawList(const SDL_Rect& area) {
    const PanelView& v = panelView_;
    // The area is the window less the sentence strip; dividing by 1 - kSentenceShare gets back the
    // full height that kRowShare refers to. In a 960 pixel high window the area is 797 high, so a
    // row is 81 pixels and 9 rows fit.
    const int rowH = std::max(12, static_cast<int>(area.h / (1 - kSentenceShare) * kRowShare));
    const int px = std::max(8, rowH * 6 / 10);
    const int margin = std::max(2, area.w / 40);
    const int count = static_cast<int>(v.items.size());
    const int visible = std::max(1, area.h / rowH);
    // The focused row stays in sight: the list scrolls to keep it in the middle.
    int first = 0;
    if (v.focus >= 0 && count > visible) {
        // The clamp stops the list at both ends, so no empty rows appear. With 20 items, 9 visible
        // and focus 12, first is 12 - 4 = 8 and rows 8 to 16 are shown; with focus 19 it stops at
        // 11.
        first = std::clamp(v.focus - visible / 2, 0, count - visible);
    }
    for (int i = first; i < count && i < first + visible; ++i) {
        const int y = area.y + (i - first) * rowH;
        const bool focused = i == v.focus;
        const SDL_Rect row{area.x, y, area.w, rowH};
        if (focused) {
            FillRect(renderer_, row, kYellow);
            Frame(renderer_, row, std::max(2, rowH / 16), kWhite);
            // Taken before the row is added below, so it is the row's index among the drawn rows,
            // not among all the items.
            drawnFocusRow_ = static_cast<int>(drawnRows_.size());
        }
        const std::string text = (focused ? "> " : "") + v.items[i];
        DrawText(text, px, focused ? kBlack : kWhite, area.x + margin, y + (rowH - px) / 2 - px / 8,
                 area.w - 2 * margin);
        drawnRows_.push_back(v.items[i]);
    }
}

void SdlEngine::DrawBands() {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const int line = std::max(2, oh / 320);
    const int px = std::max(8, static_cast<int>(oh * 0.03f));
    for (const PanelView::Band& b : panelView_.bands) {
        const SDL_Rect r = PixelRect(b.area);
        if (r.w <= 0 || r.h <= 0) continue;
        const int columns = std::max(1, b.columns);
        // A mark outside the columns, such as -1, highlights nothing.
        if (b.marked >= 0 && b.marked < columns) {
            // Multiplying before dividing keeps rounding errors from adding up. A band 100 pixels
            // wide with 3 columns starts its cells at 0, 33 and 66, and the dividers below use the
            // same formula, so mark and lines agree.
            const SDL_Rect cell{r.x + r.w * b.marked / columns, r.y, r.w / columns, r.h};
            FillRect(renderer_, cell, SDL_Color{kYellow.r, kYellow.g, kYellow.b, 110});
            Frame(renderer_, cell, line * 2, kYellow);
        }
        Frame(renderer_, r, line, kWhite);
        for (int c = 1; c < columns; ++c) {
            FillRect(renderer_, SDL_Rect{r.x + r.w * c / columns, r.y, line, r.h}, kWhite);
        }
        // The band's name on a black plate, so it reads over any picture.
        TTF_Font* font = Font(kViewFont, px, 0);
        int tw = 0, th = 0;
        // Measures the name so that the plate fits it; the plate is then held inside the band's
        // outline.
        if (font != nullptr) TTF_SizeUTF8(font, b.name.c_str(), &tw, &th);
        const SDL_Rect plate{r.x + line, r.y + line, std::min(tw + 2 * line, r.w - 2 * line),
                             std::min(th, r.h - 2 * line)};
        FillRect(renderer_, plate, kBlack);
        DrawText(b.name, px, kWhite, plate.x + line, plate.y, plate.w - line);
    }
}

void SdlEngine::DrawSentence(const SDL_Rect& area) {
    FillRect(renderer_, area, kBlack);
    const int line = std::max(2, area.h / 40);
    FillRect(renderer_, SDL_Rect{area.x, area.y, area.w, line}, kWhite);
    const int px = std::max(8, area.h / 5);
    const int margin = std::max(2, area.w / 40);
    // A long sentence wraps; what does not fit the strip is cut at its foot.
    SDL_RenderSetClipRect(renderer_, &area);
    DrawText(panelView_.lastSentence, px, kWhite, area.x + margin, area.y + 2 * line,
             area.w - 2 * margin, area.w - 2 * margin);
    SDL_RenderSetClipRect(renderer_, nullptr);
}

// [SECTION] Input

void SdlEngine::HandleKey(const SDL_KeyboardEvent& k) {
    const bool pressed = k.type == SDL_KEYDOWN;
    const SDL_Keycode sym = k.keysym.sym;
    // The host's hook sees each press first, even while a text field is open. A held key repeats
    // its press, which the set absorbs, so one release clears it.
    if (pressed && keyHook_ && keyHook_(k)) {
        hostKeysDown_.insert(sym);
        return;
    }
    // The release of a key the host took must not reach the game as a key of its own.
    if (!pressed && hostKeysDown_.erase(sym) > 0) return;
    TextField* field = director_->GetKeyboardField();
    if (field != nullptr) {
        // The open field takes typing (text input events), its delete and its Enter.
        if (sym == SDLK_BACKSPACE) {
            if (!pressed) return;
            const std::string before = field->GetText();
            field->DeleteBackward();
            const std::string& after = field->GetText();
            if (typingHook_ && after.size() < before.size()) {
                // Reports the tail that was removed: from "abc" to "ab" the hook gets "c". A
                // delete in an empty field changes nothing and is not reported.
                typingHook_(before.substr(after.size()), true);
            }
            return;
        }
        if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
            // In an open field both Enter keys send kKeyEnter, whereas MapSdlKey would give the
            // keypad code.
            Key(kKeyEnter, pressed);
            return;
        }
        const KeyCode code = MapSdlKey(sym);
        const bool printable = (code >= kKeyA && code <= kKeyZ) ||
                               (code >= kKey0 && code <= kKey9) || code == kKeySpace;
        // Letters, digits and space are held back because they already arrive as text input
        // events; passing them on would give the game each character a second time, as a key.
        // Arrows, Tab and the like still go through.
        if (code != kKeyNone && !printable) Key(code, pressed);
        return;
    }
    const KeyCode code = MapSdlKey(sym);
    if (code != kKeyNone) Key(code, pressed);
}

void SdlEngine::Key(KeyCode code, bool pressed) {
    if (trace_) trace_("key " + std::to_string(code) + (pressed ? " down" : " up"));
    director_->DispatchKey(code, pressed);
}

void SdlEngine::Finger(Phase phase, int id, Vec2 p) {
    // Indexed by the value of Phase, so the names must keep the order of that enum.
    static constexpr const char* kNames[] = {"began", "moved", "ended"};
    if (trace_) {
        trace_(std::string("touch ") + kNames[static_cast<int>(phase)] + " " + std::to_string(id) +
               " " + std::to_string(static_cast<int>(p.x)) + " " +
               std::to_string(static_cast<int>(p.y)));
    }
    switch (phase) {
        case Phase::kBegan:
            director_->DispatchTouchBegan(id, p);
            break;
        case Phase::kMoved:
            director_->DispatchTouchMoved(id, p);
            break;
        case Phase::kEnded:
            director_->DispatchTouchEnded(id, p);
            break;
    }
}

// Plays one mouse as up to three fingers in a row, kFingerGap apart. A Ctrl press at design x 320
// puts fingers at 320, 420 and 520, and they move and lift together.
void SdlEngine::HandleMouse(const SDL_Event& e) {
    auto fingerAt = [&](int i, Vec2 p) { return Vec2{p.x + kFingerGap * i, p.y}; };
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT && fingers_ == 0) {
        const SDL_Keymod mod = SDL_GetModState();
        // The count is fixed at the press and kept until the release. Letting go of Shift or Ctrl
        // during a drag therefore leaves no finger without its end. Ctrl wins when both are held.
        fingers_ = (mod & KMOD_CTRL) ? 3 : (mod & KMOD_SHIFT) ? 2 : 1;
        const Vec2 p = PixelToDesign(e.button.x, e.button.y);
        for (int i = 0; i < fingers_; ++i) Finger(Phase::kBegan, i, fingerAt(i, p));
    } else if (e.type == SDL_MOUSEMOTION && fingers_ > 0) {
        const Vec2 p = PixelToDesign(e.motion.x, e.motion.y);
        for (int i = 0; i < fingers_; ++i) Finger(Phase::kMoved, i, fingerAt(i, p));
    } else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT && fingers_ > 0) {
        const Vec2 p = PixelToDesign(e.button.x, e.button.y);
        for (int i = 0; i < fingers_; ++i) Finger(Phase::kEnded, i, fingerAt(i, p));
        fingers_ = 0;
    }
}

void SdlEngine::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            // Closing the window only ends the director; Run notices this after the event queue is
            // drained and leaves the loop.
            director_->End();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            HandleKey(e.key);
            break;
        case SDL_TEXTINPUT:
            if (TextField* field = director_->GetKeyboardField()) {
                // Only what the field took is echoed: text past its limit was dropped.
                const size_t before = field->GetText().size();
                field->InsertText(e.text.text);
                const std::string& after = field->GetText();
                if (typingHook_ && after.size() > before) {
                    // The hook gets what the text grew by, taken from its end. Text input that
                    // arrives with no field open is dropped.
                    typingHook_(after.substr(before), false);
                }
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
            HandleMouse(e);
            break;
        case SDL_WINDOWEVENT:
            // Minimising is going to the background; losing the focus is not, so a player
            // who switches windows keeps hearing the game.
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !minimised_) {
                // The flag pairs the two calls: the game hears of the foreground only after it was
                // sent to the background, so maximising a window that was in view tells it
                // nothing.
                minimised_ = true;
                if (app_) app_->ApplicationDidEnterBackground();
            } else if ((e.window.event == SDL_WINDOWEVENT_RESTORED ||
                        e.window.event == SDL_WINDOWEVENT_MAXIMIZED) &&
                       minimised_) {
                minimised_ = false;
                if (app_) app_->ApplicationWillEnterForeground();
            }
            break;
        default:
            break;
    }
}

// Blocks until the director ends or OnEnd clears running_. The end is checked again after the
// events and after the scene step, so a game that has ended is neither stepped nor drawn by the
// loop any more.
bool SdlEngine::Run(Application& app) {
    app_ = &app;
    if (!app.ApplicationDidFinishLaunching()) return false;
    running_ = true;
    uint64_t last = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    while (running_ && !director_->HasEnded()) {
        const uint64_t frameStart = SDL_GetPerformanceCounter();
        SDL_Event e;
        while (SDL_PollEvent(&e)) HandleEvent(e);
        if (director_->HasEnded()) break;
        if (frameHook_) frameHook_();
        audio_.Update();
        const uint64_t now = SDL_GetPerformanceCounter();
        // The step is given in nanoseconds since the previous one, so the scene keeps real time
        // even when a frame is late.
        director_->DrawFrame(static_cast<int64_t>((now - last) * 1e9 / freq));
        last = now;
        if (director_->HasEnded()) break;
        Draw();
        const double interval =
            director_->GetAnimationInterval() > 0 ? director_->GetAnimationInterval() : 1.0 / 60;
        const double spent = (SDL_GetPerformanceCounter() - frameStart) / freq;
        // Sleeps away the rest of the frame; with a 1/60 s interval and 5 ms spent, that is 11 ms
        // after truncation. The test also keeps a late frame from turning a negative rest into a
        // huge unsigned delay.
        if (spent < interval) SDL_Delay(static_cast<Uint32>((interval - spent) * 1000));
    }
    // The last picture on screen stays in the screenshot.
    if (!screenshotPath_.empty() && renderer_ != nullptr) {
        // Clearing the flag makes Draw write the file once more, replacing the picture taken
        // earlier.
        screenshotWritten_ = false;
        Draw();
    }
    app_ = nullptr;
    return true;
}

}  // namespace engine
