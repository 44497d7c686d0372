// The scene graph: a node owns its children and its running actions; the director owns
// the running scene. Main thread only.
//
// Ownership: AddChild hands the child to its parent. RemoveChild detaches the child at
// once (it stops being drawn, scheduled and given events) and deletes it after the
// current frame, so a node may remove itself or its parent from inside its own callback.
// A node that was never added belongs to whoever created it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/types.h"

namespace engine {

class Action;

// What a node is, for the backends that draw it and for the recording backend.
enum class NodeKind { kNode, kScene, kLayer, kLabel, kSprite, kTextField };

inline constexpr int kNoTag = -1;

class Node {
public:
    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    virtual NodeKind Kind() const { return NodeKind::kNode; }
    // Second-stage set-up that subclasses extend; false means the node is unusable.
    virtual bool Init() { return true; }

    // Children. Ties in z-order keep the order of adding.
    void AddChild(Node* child, int zOrder = 0, int tag = kNoTag);
    void RemoveChild(Node* child);
    void RemoveChildByTag(int tag);
    void RemoveAllChildren();
    void RemoveFromParent();
    Node* GetChildByTag(int tag) const;
    // Children sorted by z-order (drawing order).
    std::vector<Node*> GetChildren() const;
    Node* GetParent() const { return parent_; }
    // True while the node hangs in the running scene: only then do its schedules,
    // actions and event listeners run.
    bool IsRunning() const;

    int GetTag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    int GetZOrder() const { return zOrder_; }

    // Geometry in the parent's design units. The anchor is a fraction of the content
    // size (0,0 lower left; the default 0.5,0.5 centre).
    void SetPosition(Vec2 p) { position_ = p; }
    Vec2 GetPosition() const { return position_; }
    void SetAnchorPoint(Vec2 a) { anchor_ = a; }
    Vec2 GetAnchorPoint() const { return anchor_; }
    void SetContentSize(Size s) { contentSize_ = s; }
    Size GetContentSize() const { return contentSize_; }
    void SetScaleX(float s) { scaleX_ = s; }
    void SetScaleY(float s) { scaleY_ = s; }
    void SetScale(float s) { scaleX_ = scaleY_ = s; }
    float GetScaleX() const { return scaleX_; }
    float GetScaleY() const { return scaleY_; }
    // Scales x and y separately so the content fills `target` exactly (no-op on an
    // empty content size).
    void ScaleToFill(Size target);
    // Box in the parent's units, from position, anchor, size and scale.
    Rect GetBoundingBox() const;
    // Converts a point in this node's units to design units of the scene.
    Vec2 ConvertToWorldSpace(Vec2 local) const;
    Rect GetWorldBoundingBox() const;

    // Opacity 0..255; visibility hides the node and its children.
    void SetOpacity(int opacity);
    int GetOpacity() const { return opacity_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool IsVisible() const { return visible_; }

    // Actions: the node owns the action until it finishes or is stopped.
    Action* RunAction(std::unique_ptr<Action> action);
    void StopAllActions();
    void StopAction(Action* action);
    size_t GetNumberOfRunningActions() const { return actions_.size(); }

    // Schedules: `key` names the callback so it can be cancelled, also from inside
    // itself. Scheduling a key again replaces it. dt is in seconds.
    using UpdateFn = std::function<void(float dt)>;
    void ScheduleEveryFrame(const std::string& key, UpdateFn fn);
    void Schedule(const std::string& key, float intervalSeconds, UpdateFn fn);
    void Unschedule(const std::string& key);
    void UnscheduleAll();
    bool IsScheduled(const std::string& key) const;

    // The director's frame step advances actions; not for game code.
    void StepActions(int64_t dtNs);

private:
    friend class Director;
    void DetachChild(Node* child);

    Node* parent_ = nullptr;
    std::vector<Node*> children_;  // owned; in order of adding
    int tag_ = kNoTag;
    int zOrder_ = 0;
    uint64_t arrival_ = 0;  // order of adding, to keep ties stable
    Vec2 position_;
    Vec2 anchor_{0.5f, 0.5f};
    Size contentSize_;
    float scaleX_ = 1;
    float scaleY_ = 1;
    int opacity_ = 255;
    bool visible_ = true;
    std::vector<std::unique_ptr<Action>> actions_;
    // Actions stopped while the node was stepping them; freed after the step.
    std::vector<std::unique_ptr<Action>> stoppedActions_;
    bool steppingActions_ = false;
};

class Scene : public Node {
public:
    NodeKind Kind() const override { return NodeKind::kScene; }
    bool Init() override;  // content size = the design size
};

// A full-screen node that game layers derive from.
class Layer : public Node {
public:
    NodeKind Kind() const override { return NodeKind::kLayer; }
    bool Init() override;  // content size = the design size, anchor lower left
};

// A text label drawn with a TTF font inside a box.
class Label : public Node {
public:
    static Label* Create(const std::string& text, const std::string& fontFile, float fontSize,
                         Size box = {}, HAlign h = HAlign::kLeft, VAlign v = VAlign::kTop);
    NodeKind Kind() const override { return NodeKind::kLabel; }

    void SetString(const std::string& text);
    const std::string& GetString() const { return text_; }
    const std::string& GetFontFile() const { return fontFile_; }
    float GetFontSize() const { return fontSize_; }
    void SetFontSize(float size) { fontSize_ = size; }
    // An empty box sizes the label to its text.
    void SetDimensions(Size box);
    Size GetDimensions() const { return box_; }
    void SetAlignment(HAlign h, VAlign v);
    HAlign GetHAlign() const { return hAlign_; }
    VAlign GetVAlign() const { return vAlign_; }
    void SetTextColor(Color3 c) { color_ = c; }
    Color3 GetTextColor() const { return color_; }
    // Width 0 switches the outline off.
    void EnableOutline(Color3 c, int width);
    int GetOutlineWidth() const { return outlineWidth_; }
    Color3 GetOutlineColor() const { return outlineColor_; }
    // Changes on every SetString, so a drawing backend can re-render lazily.
    uint64_t GetRevision() const { return revision_; }

protected:
    Label() = default;
    void Setup(const std::string& text, const std::string& fontFile, float fontSize, Size box,
               HAlign h, VAlign v);

private:
    std::string text_;
    std::string fontFile_;
    float fontSize_ = 12;
    Size box_;
    HAlign hAlign_ = HAlign::kLeft;
    VAlign vAlign_ = VAlign::kTop;
    Color3 color_{255, 255, 255};
    Color3 outlineColor_;
    int outlineWidth_ = 0;
    uint64_t revision_ = 0;
};

// A picture from a file, or a frame of a sprite sheet. A missing file gives a sprite
// with no picture and an empty size: the layer goes on without it.
class Sprite : public Node {
public:
    static Sprite* Create(const std::string& file);
    static Sprite* CreateWithSpriteFrameName(const std::string& frameName);
    NodeKind Kind() const override { return NodeKind::kSprite; }

    // The resolved path of the picture, empty when it was not found.
    const std::string& GetFile() const { return file_; }
    // The name the sprite was created with.
    const std::string& GetName() const { return name_; }
    bool HasPicture() const { return !file_.empty(); }

protected:
    Sprite() = default;

private:
    std::string name_;
    std::string file_;
};

// Sprite frames by name. Loading a sheet registers its frames when the backend can read
// it; a sheet it cannot read registers nothing and is not an error.
class SpriteFrameCache {
public:
    static void AddSpriteFramesWithFile(const std::string& sheetFile);
    static bool HasSpriteFrame(const std::string& frameName);
    static void RemoveAll();
};

class TextField;

// Notified of what the keyboard does to a field; every method may be left as it is.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    // Return false to refuse the text.
    virtual bool OnInsertText(TextField& field, const std::string& text) {
        (void)field, (void)text;
        return true;
    }
    // Return false to keep the last character.
    virtual bool OnDeleteBackward(TextField& field, const std::string& deleted) {
        (void)field, (void)deleted;
        return true;
    }
    virtual void OnAttach(TextField& field) { (void)field; }
    virtual void OnDetach(TextField& field) { (void)field; }
};

// A one-line text input field attached to the system keyboard. The placeholder shows
// while the text is empty. The backend calls DetachWithIME itself when the keyboard is
// closed by its own Done or Enter key, so a subclass sees every release.
class TextField : public Label {
public:
    static TextField* Create(const std::string& placeholder, Size box, HAlign h,
                             const std::string& fontFile, float fontSize);
    NodeKind Kind() const override { return NodeKind::kTextField; }
    ~TextField() override;
    // What Create does to a new field: empty text, the placeholder showing.
    void InitWithPlaceholder(const std::string& placeholder, Size box, HAlign h,
                             const std::string& fontFile, float fontSize);

    // Takes or releases the keyboard; true when the keyboard now belongs to / has left
    // this field.
    virtual bool AttachWithIME();
    virtual bool DetachWithIME();
    bool HasKeyboard() const { return hasKeyboard_; }

    void SetPlaceholder(const std::string& text);
    const std::string& GetPlaceholder() const { return placeholder_; }
    // The typed text (Label::GetString shows the placeholder while it is empty).
    void SetText(const std::string& text);
    const std::string& GetText() const { return typed_; }
    // Limit in UTF-8 characters; 0 means none.
    void SetMaxLength(size_t chars) { maxLength_ = chars; }
    size_t GetMaxLength() const { return maxLength_; }
    // A secret field (a password) shows one star per character instead of its text, and
    // hosts echo its typing without the characters.
    void SetSecret(bool secret);
    bool IsSecret() const { return secret_; }
    void SetDelegate(TextFieldDelegate* d) { delegate_ = d; }

    // True when a point in design units falls inside the field's box.
    bool HitTest(Vec2 worldPoint) const;

    // What the keyboard delivers (called by the backends): text cut to the limit after
    // the delegate allowed it, and one character removed.
    void InsertText(const std::string& text);
    void DeleteBackward();

protected:
    // Subclasses (a game's own input field) construct and then call InitWithPlaceholder.
    TextField() = default;

private:
    void ShowTextOrPlaceholder();
    std::string placeholder_;
    std::string typed_;
    size_t maxLength_ = 0;
    bool secret_ = false;
    bool hasKeyboard_ = false;
    TextFieldDelegate* delegate_ = nullptr;
};

}  // namespace engine
