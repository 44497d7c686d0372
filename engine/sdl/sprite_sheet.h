// Reads a sprite sheet's property list (".plist"): the frame names with their rectangles
// and the picture they are cut from. Plain functions; any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/backend.h"

namespace engine {

// The frames of a sheet whose text is `plist` and whose file is `sheetPath`. The picture is
// the sheet's "textureFileName" (or "realTextureFileName") beside the sheet, else the
// sheet's name with ".png". Frames whose rectangle cannot be read are left out.
std::vector<std::pair<std::string, SpriteFrame>> ParsePlistSheet(const std::string& plist,
                                                                 const std::string& sheetPath);

// "{{x,y},{w,h}}" as a rectangle; false when the text is not one.
bool ParsePlistRect(const std::string& text, Rect& out);

}  // namespace engine
