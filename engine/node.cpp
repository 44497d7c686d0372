/*
 * Implements the scene tree and the labels, sprites and text fields that hang in it. A parent owns
 * its children through raw pointers; removal unlinks a child at once but leaves the deletion to
 * the director, so a node can be removed from inside its own callback. The director is looked up
 * on each use, and most methods do without it when there is none. Changes are reported to the
 * backend once the node's own state is updated. A text field keeps the typed text apart from the
 * label text, which it derives again after each edit.
 */
#include "engine/node.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <map>

#include "engine/action.h"
#include "engine/director.h"

namespace engine {
namespace {

Backend* CurrentBackend() {
    Director* d = Director::Get();
    return d != nullptr ? &d->GetBackend() : nullptr;
}

// Bytes of the first `chars` UTF-8 characters of `s` (all of it when shorter).
size_t Utf8Prefix(const std::string& s, size_t chars) {
    size_t i = 0;
    while (i < s.size() && chars > 0) {
        // Each pass takes one lead byte and the continuation bytes after it, so a cut never splits
        // a character. For "é!", three bytes long, one character gives 2.
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --chars;
    }
    return i;
}

size_t Utf8Count(const std::string& s) {
    size_t n = 0;
    // Continuation bytes have the form 10xxxxxx; counting the others counts characters, so "é!"
    // gives 2.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::map<std::string, SpriteFrame>& Frames() {
    // One table serves sprites and the frame cache, keyed by frame name alone, whichever sheet a
    // frame came from.
    static std::map<std::string, SpriteFrame> frames;
    return frames;
}

}  // namespace

// [SECTION] Node

Node::Node() = default;

Node::~Node() {
    if (Director* d = Director::Get()) {
        // The director holds schedules and listeners under this pointer; left in place, they would
        // be called on a deleted node.
        d->UnscheduleAllFor(this);
        d->RemoveListenersFor(this);
    }
    // A node deleted while still attached must not stay in its parent's list.
    if (parent_ != nullptr) std::erase(parent_->children_, this);
    for (Node* child : children_) {
        // With parent_ cleared, the child's destructor does not erase itself from the list this
        // loop is walking.
        child->parent_ = nullptr;
        delete child;
    }
}

void Node::AddChild(Node* child, int zOrder, int tag) {
    assert(child != nullptr && "adding a null node");
    assert(child->parent_ == nullptr && "adding a node that already has a parent");
    assert(child != this && "adding a node to itself");
    // From here the parent owns the child. Passing kNoTag keeps the tag the child already had.
    child->parent_ = this;
    child->zOrder_ = zOrder;
    if (tag != kNoTag) child->tag_ = tag;
    if (Director* d = Director::Get()) {
        // The arrival number settles the order among equal z-orders, and adding a node again gives
        // it a new one.
        child->arrival_ = d->NextArrival();
        // Removed earlier in this frame and added again: it must not be freed now.
        d->CancelRelease(child);
    }
    children_.push_back(child);
    if (Backend* b = CurrentBackend()) b->OnNodeAdded(*this, *child);
}

void Node::DetachChild(Node* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    // This only unlinks; the caller becomes responsible for the child. The backend hears of it
    // while the child is still alive, and gets the parent as an argument because parent_ is
    // already null.
    children_.erase(it);
    child->parent_ = nullptr;
    if (Backend* b = CurrentBackend()) b->OnNodeRemoved(*this, *child);
}

void Node::RemoveChild(Node* child) {
    // Null is accepted, which lets RemoveChildByTag pass on a failed search as it is.
    if (child == nullptr || child->parent_ != this) return;
    DetachChild(child);
    if (Director* d = Director::Get()) {
        // The child may be the node whose callback is running, so its memory has to outlast this
        // call. Until it is freed, AddChild can still take it back.
        d->ReleaseLater(child);
    } else {
        delete child;
    }
}

void Node::RemoveChildByTag(int tag) {
    RemoveChild(GetChildByTag(tag));
}

// Works from the back, so the last child added is reported first. The loop ends because each
// RemoveChild shortens the list.
void Node::RemoveAllChildren() {
    while (!children_.empty()) RemoveChild(children_.back());
}

void Node::RemoveFromParent() {
    // Without a director this deletes the node on the spot, so the caller must not touch it
    // afterwards.
    if (parent_ != nullptr) parent_->RemoveChild(this);
}

Node* Node::GetChildByTag(int tag) const {
    // Looks at direct children only, in the order they were added; with duplicate tags the
    // earliest added wins.
    for (Node* child : children_) {
        if (child->tag_ == tag) return child;
    }
    return nullptr;
}

std::vector<Node*> Node::GetChildren() const {
    // A sorted copy leaves children_ in insertion order and lets the caller add or remove children
    // while looping. Z-orders 1, 0, 1 come out as second, first, third.
    std::vector<Node*> sorted = children_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Node* a, const Node* b) {
        return a->zOrder_ != b->zOrder_ ? a->zOrder_ < b->zOrder_ : a->arrival_ < b->arrival_;
    });
    return sorted;
}

bool Node::IsRunning() const {
    Director* d = Director::Get();
    if (d == nullptr || d->GetRunningScene() == nullptr) return false;
    // Being attached is not enough: the topmost ancestor must be the running scene, so nodes in a
    // detached branch or another scene do not count.
    const Node* n = this;
    while (n->parent_ != nullptr) n = n->parent_;
    return n == d->GetRunningScene();
}

void Node::ScaleToFill(Size target) {
    // A side without size keeps its scale, which avoids a division by zero. Content of 320 by 480
    // filled to 640 by 960 gets a scale of 2 on both axes.
    if (contentSize_.width > 0) scaleX_ = target.width / contentSize_.width;
    if (contentSize_.height > 0) scaleY_ = target.height / contentSize_.height;
}

Rect Node::GetBoundingBox() const {
    const float w = contentSize_.width * scaleX_;
    const float h = contentSize_.height * scaleY_;
    // The box is in the parent's coordinates. Position (100, 100), anchor (0.5, 0.5), content 40
    // by 20 and scale 2 give the origin (60, 80) and the size 80 by 40.
    return Rect{{position_.x - anchor_.x * w, position_.y - anchor_.y * h}, {w, h}};
}

Vec2 Node::ConvertToWorldSpace(Vec2 local) const {
    Vec2 p = local;
    for (const Node* n = this; n != nullptr; n = n->parent_) {
        // Each pass moves the point from one node's space into its parent's: measure from the
        // anchor, scale, then shift by the position. For position (100, 100), a centred anchor,
        // content 40 by 20 and scale 2, local (0, 0) becomes (60, 80).
        p.x = n->position_.x + (p.x - n->anchor_.x * n->contentSize_.width) * n->scaleX_;
        p.y = n->position_.y + (p.y - n->anchor_.y * n->contentSize_.height) * n->scaleY_;
    }
    return p;
}

Rect Node::GetWorldBoundingBox() const {
    // Two opposite corners are enough, because the conversion only scales and shifts. A negative
    // scale swaps them, hence the minimum and the absolute difference.
    const Vec2 a = ConvertToWorldSpace({0, 0});
    const Vec2 b = ConvertToWorldSpace({contentSize_.width, contentSize_.height});
    return Rect{{std::min(a.x, b.x), std::min(a.y, b.y)},
                {std::abs(b.x - a.x), std::abs(b.y - a.y)}};
}

void Node::SetOpacity(int opacity) {
    opacity_ = std::clamp(opacity, 0, 255);
}

// [SECTION] Actions and schedules

Action* Node::RunAction(std::unique_ptr<Action> action) {
    assert(action != nullptr && "running a null action");
    // The pointer stays good when the list grows, since only the owning pointers move. The caller
    // borrows it until the action is finished or stopped.
    Action* raw = action.get();
    actions_.push_back(std::move(action));
    raw->Start(this);
    if (Backend* b = CurrentBackend()) b->OnActionStarted(*this, *raw);
    return raw;
}

void Node::StopAllActions() {
    // An action may stop itself or its neighbours from within Step. Parking them in
    // stoppedActions_ keeps the running object alive until StepActions is through.
    if (steppingActions_) {
        for (auto& a : actions_) stoppedActions_.push_back(std::move(a));
    }
    actions_.clear();
}

void Node::StopAction(Action* action) {
    auto it = std::find_if(actions_.begin(), actions_.end(),
                           [action](const auto& a) { return a.get() == action; });
    if (it == actions_.end()) return;
    if (steppingActions_) stoppedActions_.push_back(std::move(*it));
    actions_.erase(it);
}

void Node::StepActions(int64_t dtNs) {
    if (actions_.empty()) return;
    steppingActions_ = true;
    // Steps can start or stop actions, so the loop goes by index, which survives reallocation. The
    // count taken here makes newly appended actions wait for the next call if none was stopped
    // meanwhile; the second bound covers a list that shrank.
    const size_t n = actions_.size();
    for (size_t i = 0; i < n && i < actions_.size(); ++i) {
        Action* a = actions_[i].get();
        if (a != nullptr && !a->IsDone()) a->Step(dtNs);
    }
    steppingActions_ = false;
    std::erase_if(actions_, [](const auto& a) { return a == nullptr || a->IsDone(); });
    // Parked actions are freed last, when none of their Step calls is still on the stack.
    stoppedActions_.clear();
}

void Node::ScheduleEveryFrame(const std::string& key, UpdateFn fn) {
    Director* d = Director::Get();
    // Starting a schedule requires a director, while the methods that cancel or query one simply
    // find nothing without it.
    assert(d != nullptr && "scheduling without a director");
    d->ScheduleFor(this, key, 0, true, std::move(fn));
}

void Node::Schedule(const std::string& key, float intervalSeconds, UpdateFn fn) {
    Director* d = Director::Get();
    assert(d != nullptr && "scheduling without a director");
    d->ScheduleFor(this, key, intervalSeconds, false, std::move(fn));
}

void Node::Unschedule(const std::string& key) {
    if (Director* d = Director::Get()) d->UnscheduleFor(this, key);
}

void Node::UnscheduleAll() {
    if (Director* d = Director::Get()) d->UnscheduleAllFor(this);
}

bool Node::IsScheduled(const std::string& key) const {
    Director* d = Director::Get();
    return d != nullptr && d->IsScheduledFor(this, key);
}

// [SECTION] Scene and Layer

bool Scene::Init() {
    if (Director* d = Director::Get()) SetContentSize(d->GetWinSize());
    // With the anchor at the corner, an unscaled scene at the origin leaves its children's
    // positions equal to world positions.
    SetAnchorPoint({0, 0});
    return true;
}

bool Layer::Init() {
    if (Director* d = Director::Get()) SetContentSize(d->GetWinSize());
    SetAnchorPoint({0, 0});
    return true;
}

// [SECTION] Label

Label* Label::Create(const std::string& text, const std::string& fontFile, float fontSize, Size box,
                     HAlign h, VAlign v) {
    auto* label = new Label();
    label->Setup(text, fontFile, fontSize, box, h, v);
    return label;
}

void Label::Setup(const std::string& text, const std::string& fontFile, float fontSize, Size box,
                  HAlign h, VAlign v) {
    fontFile_ = fontFile;
    fontSize_ = fontSize;
    hAlign_ = h;
    vAlign_ = v;
    // SetString comes last: it needs the box and font size to work out the content size, and it
    // reports a label that is already set up.
    SetDimensions(box);
    SetString(text);
}

void Label::SetString(const std::string& text) {
    text_ = text;
    // Counts each call, even one that sets the same text again.
    ++revision_;
    // Both sides of the box must be positive for it to count. Without one, "Hello" at font size 20
    // becomes 60 by 20.
    if (box_.width <= 0 || box_.height <= 0) {
        // Without a box the label is as large as its text; an estimate is enough here,
        // a drawing backend measures the real glyphs.
        SetContentSize({static_cast<float>(Utf8Count(text_)) * fontSize_ * 0.6f, fontSize_});
    }
    if (Backend* b = CurrentBackend()) b->OnLabelText(*this);
}

void Label::SetDimensions(Size box) {
    box_ = box;
    // Taking the box away does not resize the label; the estimate returns with the next SetString.
    if (box_.width > 0 && box_.height > 0) SetContentSize(box_);
}

void Label::SetAlignment(HAlign h, VAlign v) {
    hAlign_ = h;
    vAlign_ = v;
}

void Label::EnableOutline(Color3 c, int width) {
    outlineColor_ = c;
    outlineWidth_ = std::max(0, width);
}

// [SECTION] Sprite

Sprite* Sprite::Create(const std::string& file) {
    auto* sprite = new Sprite();
    sprite->name_ = file;
    Director* d = Director::Get();
    if (d != nullptr) {
        sprite->file_ = d->Files().FullPathForFilename(file);
        // A file that is not found still yields a sprite, with its name kept and its content size
        // untouched, so callers cannot test for null.
        if (!sprite->file_.empty())
            sprite->SetContentSize(d->GetBackend().PictureSize(sprite->file_));
    }
    return sprite;
}

Sprite* Sprite::CreateWithSpriteFrameName(const std::string& frameName) {
    auto* sprite = new Sprite();
    sprite->name_ = frameName;
    auto it = Frames().find(frameName);
    // An unknown frame name also gives a sprite without a picture; HasSpriteFrame tells
    // beforehand.
    if (it != Frames().end()) {
        sprite->file_ = it->second.picture;
        sprite->SetContentSize(it->second.rect.size);
    }
    return sprite;
}

void SpriteFrameCache::AddSpriteFramesWithFile(const std::string& sheetFile) {
    Director* d = Director::Get();
    if (d == nullptr) return;
    const std::string path = d->Files().FullPathForFilename(sheetFile);
    if (path.empty()) return;
    // A frame name that is already known is overwritten, so the sheet loaded last wins. Sprites
    // made earlier keep the size they took at creation.
    for (auto& [name, frame] : d->GetBackend().ReadSpriteSheet(path)) Frames()[name] = frame;
}

bool SpriteFrameCache::HasSpriteFrame(const std::string& frameName) {
    return Frames().count(frameName) != 0;
}

void SpriteFrameCache::RemoveAll() {
    Frames().clear();
}

// [SECTION] TextField

TextField* TextField::Create(const std::string& placeholder, Size box, HAlign h,
                             const std::string& fontFile, float fontSize) {
    auto* field = new TextField();
    field->InitWithPlaceholder(placeholder, box, h, fontFile, fontSize);
    return field;
}

void TextField::InitWithPlaceholder(const std::string& placeholder, Size box, HAlign h,
                                    const std::string& fontFile, float fontSize) {
    placeholder_ = placeholder;
    typed_.clear();
    Setup(placeholder, fontFile, fontSize, box, h, VAlign::kCenter);
}

TextField::~TextField() {
    // Not through the virtual DetachWithIME: the subclass part is gone already.
    if (!hasKeyboard_) return;
    hasKeyboard_ = false;
    if (Director* d = Director::Get()) {
        d->GetBackend().CloseKeyboard(*this);
        // Clearing the director's pointer keeps later typing from reaching a deleted field. The
        // delegate is not told on this path.
        if (d->GetKeyboardField() == this) d->SetKeyboardField(nullptr);
    }
}

bool TextField::AttachWithIME() {
    Director* d = Director::Get();
    if (d == nullptr) return false;
    if (hasKeyboard_) return true;
    if (TextField* other = d->GetKeyboardField(); other != nullptr && other != this) {
        // The other field must let go before the keyboard is opened, since its release closes the
        // keyboard and would otherwise shut the one just opened.
        other->DetachWithIME();
    }
    const bool ok = d->GetBackend().OpenKeyboard(*this);
    d->GetBackend().OnTextField(*this, TextFieldEvent::kAttach, ok ? "ok" : "refused");
    if (!ok) return false;
    // The flag and the director's pointer are set before the delegate runs, so it may already
    // detach the field from inside OnAttach.
    hasKeyboard_ = true;
    d->SetKeyboardField(this);
    if (delegate_ != nullptr) delegate_->OnAttach(*this);
    return true;
}

bool TextField::DetachWithIME() {
    if (!hasKeyboard_) return false;
    // Cleared first, so a nested call from the backend or the delegate returns false instead of
    // releasing twice.
    hasKeyboard_ = false;
    if (Director* d = Director::Get()) {
        d->GetBackend().CloseKeyboard(*this);
        if (d->GetKeyboardField() == this) d->SetKeyboardField(nullptr);
        d->GetBackend().OnTextField(*this, TextFieldEvent::kDetach, "");
    }
    if (delegate_ != nullptr) delegate_->OnDetach(*this);
    return true;
}

void TextField::SetPlaceholder(const std::string& text) {
    placeholder_ = text;
    if (Backend* b = CurrentBackend()) b->OnTextField(*this, TextFieldEvent::kPlaceholder, text);
    ShowTextOrPlaceholder();
}

void TextField::SetText(const std::string& text) {
    // A maximum of 0 means no limit, and the limit counts characters rather than bytes. Unlike
    // InsertText, this does not ask the delegate.
    typed_ = maxLength_ > 0 ? text.substr(0, Utf8Prefix(text, maxLength_)) : text;
    if (Backend* b = CurrentBackend()) b->OnTextField(*this, TextFieldEvent::kText, typed_);
    ShowTextOrPlaceholder();
}

void TextField::InsertText(const std::string& text) {
    if (text.empty()) return;
    // The delegate sees the whole text, before it is cut to the limit, and can refuse it.
    if (delegate_ != nullptr && !delegate_->OnInsertText(*this, text)) return;
    std::string add = text;
    if (maxLength_ > 0) {
        const size_t have = Utf8Count(typed_);
        if (have >= maxLength_) return;
        // What does not fit is dropped: with a limit of 5 and three characters typed, "abcd" adds
        // "ab", and the backend hears only of that part.
        add = add.substr(0, Utf8Prefix(add, maxLength_ - have));
    }
    typed_ += add;
    if (Backend* b = CurrentBackend()) b->OnTextField(*this, TextFieldEvent::kInsert, add);
    ShowTextOrPlaceholder();
}

void TextField::DeleteBackward() {
    if (typed_.empty()) return;
    // Steps back over continuation bytes to the lead byte, so deleting "é" takes both its bytes.
    size_t start = typed_.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(typed_[start]) & 0xC0) == 0x80) --start;
    const std::string deleted = typed_.substr(start);
    if (delegate_ != nullptr && !delegate_->OnDeleteBackward(*this, deleted)) return;
    typed_.erase(start);
    if (Backend* b = CurrentBackend()) b->OnTextField(*this, TextFieldEvent::kDelete, deleted);
    ShowTextOrPlaceholder();
}

bool TextField::HitTest(Vec2 worldPoint) const {
    return GetWorldBoundingBox().Contains(worldPoint);
}

void TextField::SetSecret(bool secret) {
    secret_ = secret;
    ShowTextOrPlaceholder();
}

void TextField::ShowTextOrPlaceholder() {
    if (typed_.empty()) {
        SetString(placeholder_);
    } else {
        // One asterisk stands for each character, not each byte, and typed_ keeps the real text.
        // The placeholder is shown unmasked.
        SetString(secret_ ? std::string(Utf8Count(typed_), '*') : typed_);
    }
}

}  // namespace engine
