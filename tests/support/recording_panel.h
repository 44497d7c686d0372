// A panel that writes every operation the gesture layer calls on it into a shared log
// ("A.OnOneChick(2)", "A.~"), so a test can check what reached which panel and in what
// order, also after the panel was deleted. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/ui_base.h"

namespace vesk_test {

using PanelLog = std::shared_ptr<std::vector<std::string>>;

inline PanelLog MakePanelLog() {
    return std::make_shared<std::vector<std::string>>();
}

class RecordingPanel : public CUIBase {
public:
    RecordingPanel(std::string name, PanelLog log, int count = 5, int type = 0);
    ~RecordingPanel() override;

    void OnBegan(const engine::Vec2& pos) override;
    void OnMoved(const engine::Vec2& pos) override;
    void OnEnded(const engine::Vec2& pos) override;
    void OnOneChick(int index) override;
    void OnOneSlide(int index) override;
    void OnOneLeftSlide() override;
    void OnOneRightSlide() override;
    void OnOneUpSlide() override;
    void OnOneDownSlide() override;
    void OnEndFromInput(std::string text) override;
    void OnAccelerate(const CAccelSample& sample) override;
    void OnTwoChick() override;
    void OnTwoRightSlide() override;
    void OnTwoLeftSlide() override;
    void OnThreeChick() override;
    void OnThreeRightSlide() override;
    void OnThreeLeftSlide() override;
    void OnRock(bool fingerDown) override;
    void OnUpdate(float dt) override;
    void AnalyPack(Json::Value& msg) override;
    void OnBackClicked() override;
    void OnMenuClicked() override;
    void OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) override;
    void OnEnter() override;
    void OnExit() override;

    // The log without the operations that run all the time (touch positions, list
    // walking, samples and updates): the gestures and keys that were decided.
    static std::string Decided(const PanelLog& log);

private:
    void Note(const std::string& what) { log_->push_back(name_ + "." + what); }
    std::string name_;
    PanelLog log_;
};

}  // namespace vesk_test
