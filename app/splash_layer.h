// SplashLayer: an empty layer shown for one frame at launch; on its first frame it
// replaces the running scene with the game's. Owned by its scene; main thread only.
#pragma once

#include "engine/node.h"

class SplashLayer : public engine::Layer {
public:
    // A scene holding a splash layer.
    static engine::Scene* scene();
    bool Init() override;

private:
    void OnFirstFrame(float dt);
};
