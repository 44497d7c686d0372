// What a window shows of the open panel for players who see a little and for sighted
// helpers: the panel's items with the focused one, the map's bands, and the sentence
// spoken last. Filled by the host once a frame and drawn over the scene. Plain values.
#pragma once

#include <string>
#include <vector>

#include "engine/types.h"

namespace engine {

struct PanelView {
    // A region of the map screen and what it holds, in design units.
    struct Band {
        Rect area;
        std::string name;
        int columns = 1;  // cells side by side in the band
        int marked = -1;  // the cell under the finger, -1 when none
    };

    std::vector<std::string> items;
    int focus = -1;  // index into `items`, -1 when nothing is focused
    std::vector<Band> bands;
    std::string lastSentence;

    bool operator==(const PanelView&) const = default;
};

inline bool operator==(const PanelView::Band& a, const PanelView::Band& b) {
    return a.area.origin == b.area.origin && a.area.size == b.area.size && a.name == b.name &&
           a.columns == b.columns && a.marked == b.marked;
}

}  // namespace engine
