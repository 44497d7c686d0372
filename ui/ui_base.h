// CUIBase, the abstract spoken panel: a focus moving over JSON items, and the virtual
// operations the gesture layer calls on the top panel. Every operation does nothing
// unless a panel overrides it. Panels are created with new by their opener and owned
// (and deleted) by the panel stack. Main thread only.
#pragma once

#include <json/json.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/types.h"

// An accelerometer sample in units of g.
struct CAccelSample {
    double x = 0;
    double y = 0;
    double z = 0;
};

class CUIBase {
public:
    CUIBase() = default;
    CUIBase(const CUIBase&) = delete;
    CUIBase& operator=(const CUIBase&) = delete;
    virtual ~CUIBase() = default;

    // The operations, in the order every panel shares.
    virtual void OnBegan(const engine::Vec2& /*pos*/) {}
    virtual void OnMoved(const engine::Vec2& /*pos*/) {}
    virtual void OnEnded(const engine::Vec2& /*pos*/) {}
    virtual void OnOneChick(int /*index*/) {}
    virtual void OnOneSlide(int /*index*/) {}
    virtual void OnOneLeftSlide() {}
    virtual void OnOneRightSlide() {}
    virtual void OnOneUpSlide() {}
    virtual void OnOneDownSlide() {}
    virtual void OnEndFromInput(std::string /*text*/) {}
    virtual void OnAccelerate(const CAccelSample& /*sample*/) {}
    virtual void OnTwoChick() {}
    virtual void OnTwoRightSlide() {}
    virtual void OnTwoLeftSlide() {}
    virtual void OnThreeChick() {}
    virtual void OnThreeRightSlide() {}
    virtual void OnThreeLeftSlide() {}
    virtual void OnRock(bool /*fingerDown*/) {}
    virtual void OnUpdate(float /*dt*/) {}
    // A server message while the panel is open: the handler the panel named for its
    // "cmd" runs (OnCmd); other commands pass by.
    virtual void AnalyPack(Json::Value& msg);
    virtual void OnBackClicked() {}
    virtual void OnMenuClicked() {}
    virtual void OnWin32KeyEvent(unsigned /*msg*/, unsigned /*key*/, unsigned long /*extra*/) {}
    virtual void OnEnter() {}
    virtual void OnExit() {}

    // Names the commands the panel answers: OnCmd(vesk::cmd::CLI_DIG_TREASURE,
    // [this](Json::Value& m) { CLI_DIG_TREASURE(m); }). A later handler of the same
    // code replaces the earlier one.
    using CmdHandler = std::function<void(Json::Value& msg)>;
    void OnCmd(int code, CmdHandler handler);

    int m_nFocus = -1;     // focused item, -1 when there is none
    int m_nCount = 0;      // number of items
    Json::Value m_jItems;  // the items, each an object with its "cmd" text
    int m_nType = 0;       // the panel's type number

private:
    std::vector<std::pair<int, CmdHandler>> m_cmdHandlers;
};
