// What the hosts read of the game and the one thing they adjust in it: the open panel as
// a window shows it, and a tap given without a place aimed at the focused item. Reads the
// game layer's panel stack; main thread only.
#pragma once

#include "engine/panel_view.h"

namespace vesk {

// The top panel's items, focus and (on the map) bands; false when no panel is open.
// `lastSentence` is left as it is.
bool ReadTopPanel(engine::PanelView& view);

// Before a one-finger tap that names no place: puts the top list's finger position on
// the focused item, so the tap acts on the item heard last. Nothing while a text field is
// open or when the panel has no focus.
void AimTapAtFocus();

}  // namespace vesk
