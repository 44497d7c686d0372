// CAiSetupUI, the automatic-play strategy panel (type 124) on "aisetupcmd.json": each item
// shows one member of SheJiao."aiCeLve"; choice items cycle through their texts, number
// items take typed digits under a check. When anything changed, closing the panel sends
// the whole strategy once. Owned by the panel stack; edits the player record of the map
// host. Main thread only.
#pragma once

#include <string>

#include "ui/static_ui.h"

class CAiSetupUI : public CStaticUI {
public:
    static constexpr int kType = 124;
    static constexpr const char* kMenuFile = "aisetupcmd.json";

    CAiSetupUI();
    ~CAiSetupUI() override;

    void OnOneSlide(int index) override;
    void OnOneRightSlide() override;
    void OnEndFromInput(std::string text) override;
    std::string ItemText(int index) const override;

    bool m_bChanged = false;

private:
    // The strategy object (created when the record lacks it).
    Json::Value& Strategy() const;
    bool IsChoice(int index) const;
};
