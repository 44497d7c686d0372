// A headless engine with a running scene holding one layer, on a manual clock.
#pragma once

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/headless/headless.h"

namespace engine_test {

class EngineTest : public ::testing::Test {
protected:
    explicit EngineTest(engine::HeadlessEngine::Options options = {}) : engine_(options) {
        scene_ = new engine::Scene();
        scene_->Init();
        layer_ = new engine::Layer();
        layer_->Init();
        scene_->AddChild(layer_, 0, 1);
        engine_.director().RunWithScene(scene_);
        engine_.ClearRecords();
    }

    engine::HeadlessEngine engine_;
    engine::Scene* scene_ = nullptr;
    engine::Layer* layer_ = nullptr;
};

}  // namespace engine_test
