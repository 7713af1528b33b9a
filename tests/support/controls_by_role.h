// SPDX-License-Identifier: GPL-3.0-or-later
// The wiring table as a test reaches a control: by what it does ("use an
// antidote"), and whether the player could click it now.
#pragma once

#include "core/game.h"
#include "play/controls.h"

#include <string_view>

namespace tarvokia::test {

// The row of the control with that role, or null.
constexpr const ControlRow* controlFor(std::string_view role) {
    for (const ControlRow& c : controls)
        if (role == c.role)
            return &c;
    return nullptr;
}

// Whether the player can click the control now.
inline bool clickable(const ControlRow& c, const Screen& s) {
    if (c.enabled && !(s.*c.enabled))
        return false;
    switch (c.panel) {
    case Panel::battle:
        return s.Frame4 && !s.Frame5;
    case Panel::items:
        return s.Frame5;
    case Panel::window:
        break;
    }
    return true;
}

} // namespace tarvokia::test
