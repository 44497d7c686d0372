#include "session/panel_factory.h"

#include <map>

#include "ui/ui_base.h"

namespace vesk::session {

namespace {

// Stands for a panel whose module is not installed: it has the type number and
// nothing else.
class CPlaceholderUI : public CUIBase {
public:
    explicit CPlaceholderUI(int type) { m_nType = type; }
};

std::map<std::string, PanelFactory>& Factories() {
    static std::map<std::string, PanelFactory> factories;
    return factories;
}

}  // namespace

void SetPanelFactory(const std::string& name, PanelFactory factory) {
    if (factory) {
        Factories()[name] = std::move(factory);
    } else {
        Factories().erase(name);
    }
}

CUIBase* MakePanel(const std::string& name, int type) {
    auto it = Factories().find(name);
    if (it != Factories().end()) {
        if (CUIBase* panel = it->second()) return panel;
    }
    return new CPlaceholderUI(type);
}

}  // namespace vesk::session
