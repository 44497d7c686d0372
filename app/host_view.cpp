/*
 * Turns the panel on top of the touch layer's stack into plain data for a window, and moves that
 * panel's list position before a tap. A map panel is described by bands with a marked column, any
 * other panel by its item texts and focus. Both entry points look the panel up anew at each call
 * and keep no state of their own.
 */
#include "app/host_view.h"

#include <algorithm>

#include "map/maps_ui.h"
#include "net/json_safe.h"
#include "ui/list_touch.h"
#include "ui/ui_base.h"

namespace vesk {

namespace {

// An item's words: its "cmd" text, or the first text of a "cmd" list.
std::string ItemWords(const Json::Value& item) {
    const Json::Value& cmd = NetE::JMember(item, "cmd");
    if (cmd.isString()) return NetE::JString(cmd);
    if (cmd.isArray()) return NetE::JString(NetE::JAt(cmd, 0));
    return NetE::JString(item);
}

// The four bands fill the height without gaps. With h=1000, band=200 and row=100 they cover
// 900-1000, 300-900, 200-300 and 0-200.
void ReadMap(const CMapsUI& map, engine::PanelView& view) {
    if (map.m_fWidth <= 0 || map.m_fHeight <= 0) return;
    const float w = map.m_fWidth, h = map.m_fHeight;
    const float band = map.m_fBandHeight, row = map.m_fRowHeight;
    const int columns = CMapsUI::kColumns;
    auto marked = [&](float lo, float hi) {
        const float y = map.m_touch.y;
        // Negative x is refused before the cast, which would round -0.5 to column 0, and a zero
        // column width before the division.
        if (y < lo || y >= hi || map.m_fColumnWidth <= 0 || map.m_touch.x < 0) return -1;
        const int c = static_cast<int>(map.m_touch.x / map.m_fColumnWidth);
        return c < columns ? c : -1;
    };
    const bool battle = map.m_nMode == 1;
    // The upper limit is h + 1 because the test excludes it; a touch at exactly y = h still
    // counts.
    view.bands.push_back({engine::Rect{{0, h - row}, {w, row}},
                          battle ? "Enemies" : "Here", columns, marked(h - row, h + 1)});
    view.bands.push_back({engine::Rect{{0, band + row}, {w, h - row - band - row}},
                          battle ? "Slide up: power, down: automatic play"
                                 : "Slide up: forward, down: back, right: act",
                          1, -1});
    view.bands.push_back(
        {engine::Rect{{0, band}, {w, row}}, "Cards", columns, marked(band, band + row)});
    view.bands.push_back({engine::Rect{{0, 0}, {w, band}}, battle ? "Remedies" : "Actions",
                          columns, marked(0, band)});
}

}  // namespace

bool ReadTopPanel(engine::PanelView& view) {
    view.items.clear();
    view.bands.clear();
    view.focus = -1;
    CListTouch* layer = CListTouch::Layer();
    CUIBase* panel = layer ? layer->GetCurrUI() : nullptr;
    if (panel == nullptr) return false;
    if (const auto* map = dynamic_cast<const CMapsUI*>(panel)) {
        ReadMap(*map, view);
        return true;
    }
    const Json::Value& items = panel->m_jItems;
    const int count = items.isArray() ? static_cast<int>(items.size()) : 0;
    for (int i = 0; i < count; ++i) view.items.push_back(ItemWords(NetE::JAt(items, i)));
    // A focus outside the items leaves -1, so a view's focus is always a valid index or none.
    if (panel->m_nFocus >= 0 && panel->m_nFocus < count) view.focus = panel->m_nFocus;
    return true;
}

void AimTapAtFocus() {
    CListTouch* layer = CListTouch::Layer();
    if (layer == nullptr || layer->IsOpenInput() || layer->GetInput() != nullptr) return;
    CUIBase* panel = layer->GetCurrUI();
    const vesk::ListTrack* track = layer->GetTopTrack();
    if (panel == nullptr || track == nullptr || panel->m_nFocus < 0) return;
    if (dynamic_cast<const CMapsUI*>(panel) != nullptr) return;  // the map reads places
    const int focus = panel->m_nFocus;
    if (track->Position() == focus) return;
    // The largest count is taken so that the focus lies inside the list: counts of 0 and 3 with
    // focus 5 give 6.
    const int count = std::max({track->itemCount, panel->m_nCount, focus + 1});
    layer->Reset(count, focus);
}

}  // namespace vesk
