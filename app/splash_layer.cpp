/*
 * Builds a scene around a layer whose frame callback hands the director the game's scene. A layer
 * that fails Init was never added to the scene, so it is deleted here.
 */
#include "app/splash_layer.h"

#include "app/game.h"
#include "engine/director.h"

namespace {
constexpr const char kFrameKey[] = "SplashLayer::OnFirstFrame";
}

engine::Scene* SplashLayer::scene() {
    engine::Scene* scene = new engine::Scene();
    scene->Init();
    SplashLayer* layer = new SplashLayer();
    if (layer->Init()) {
        scene->AddChild(layer);
    } else {
        delete layer;
    }
    return scene;
}

bool SplashLayer::Init() {
    if (!engine::Layer::Init()) return false;
    ScheduleEveryFrame(kFrameKey, [this](float dt) { OnFirstFrame(dt); });
    return true;
}

void SplashLayer::OnFirstFrame(float /*dt*/) {
    // Unscheduled first, so the scene is replaced only once.
    Unschedule(kFrameKey);
    engine::Director::Get()->ReplaceScene(CGame::scene());
}
