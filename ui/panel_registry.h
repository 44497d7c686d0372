// The panel registry: every panel class of the game by name, with its type number, the
// menu file it reads and a factory that makes one with its usual arguments. The panel
// sweep test opens each entry; a new panel family adds its rows to the table in
// panel_registry.cpp. Read-only after start; the factories run on the main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CUIBase;

namespace vesk {

struct PanelEntry {
    // The class name; a class made with different arguments has one row per use
    // ("CLaBaUI(1)", "CLaBaUI(2)").
    std::string name;
    // The type number the panel sets.
    int type = 0;
    // The menu file the panel is built on; "" when it fills its items at run time.
    std::string menuFile;
    // Makes a new panel; the caller pushes it (the stack then owns it).
    std::function<CUIBase*()> make;
};

// Every registered panel, in the order of the table.
const std::vector<PanelEntry>& Panels();

// The entry named `name`, or null.
const PanelEntry* FindPanel(const std::string& name);

}  // namespace vesk
