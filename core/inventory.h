// SPDX-License-Identifier: GPL-3.0-or-later
// The inventory, one row an item: its field, how many a new game gives,
// the button that uses one, the label that shows how many, and its line on
// the items panel. The rows stand in the record's order, so a row's place
// is its place in the saved record. The count refresh, the saved record,
// the new game's items, the panel and the checks are all made from these
// rows: an item added here is saved, loaded, counted and shown, and one
// added to Items without its row stops the build.
#pragma once

#include "core/game.h"

#include <array>
#include <cstddef>
#include <string>

namespace tarvokia {

struct ItemRow {
    const char* name; // as the record's field is named
    i16 Items::*count;
    i16 start;                  // how many a new game gives
    const char* button;         // the control that uses one; null for none
    std::string Screen::*label; // the label that shows how many; null for none
    int line;                   // its line on the items panel from the top; -1 for none
};

inline constexpr auto itemRows = std::to_array<ItemRow>({
    {"herb", &Items::herb, 2, "Command11", &Screen::Label26, 0},
    {"tent", &Items::tent, 1, "Command12", &Screen::Label28, 4},
    // A place kept in the record that no item uses.
    {"spareitem", &Items::spareitem, 0, nullptr, nullptr, -1},
    {"antidote", &Items::antidote, 1, "Command13", &Screen::Label27, 1},
    {"elixer", &Items::elixer, 1, "Command14", &Screen::Label32, 2},
    {"either", &Items::either, 0, "Command15", &Screen::Label33, 3},
});

// The rows follow the fields of Items, each once, in their order.
static_assert(
    [] {
        Items it;
        i16 place = 0;
        for (const ItemRow& r : itemRows)
            it.*r.count = ++place;
        // Every field by name: a field added to Items stops the build here
        // until it has its row.
        const auto& [herb, tent, spareitem, antidote, elixer, either] = it;
        return herb == 1 && tent == 2 && spareitem == 3 && antidote == 4 && elixer == 5 &&
               either == 6 && place == 6;
    }(),
    "each field of Items has one row, in the record's order");

// How many items the panel shows, each on a line of its own.
inline constexpr std::size_t shownItemCount = [] {
    std::size_t n = 0;
    for (const ItemRow& r : itemRows)
        n += r.line >= 0;
    return n;
}();

// An item on the panel has its button and its count label, and the lines
// are 0 to shownItemCount - 1, each once.
static_assert(
    [] {
        std::array<int, itemRows.size()> onLine{};
        for (const ItemRow& r : itemRows) {
            const bool shown = r.line >= 0;
            if (shown != (r.button != nullptr) || shown != (r.label != nullptr))
                return false;
            if (shown && (static_cast<std::size_t>(r.line) >= shownItemCount ||
                          onLine[static_cast<std::size_t>(r.line)]++ > 0))
                return false;
        }
        return true;
    }(),
    "each item on the panel has a button, a count label and a line of its own");

} // namespace tarvokia
