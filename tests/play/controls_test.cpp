// SPDX-License-Identifier: GPL-3.0-or-later
// The wiring table: its rows name every field of the screen data once, and
// each row says what its control is, in words no other row uses.
#include "play/controls.h"
#include "support/controls_by_role.h"
#include "support/field_count.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tarvokia {
namespace {

// The fields of one type that the rows name, each once.
template <class T> struct Named {
    std::vector<T Screen::*> fields;
    std::vector<std::string> twice;

    void add(T Screen::*f, const char* row) {
        for (T Screen::*g : fields)
            if (g == f)
                twice.emplace_back(row);
        fields.push_back(f);
    }
};

TEST(WiringTable, TheRowsNameEveryFieldOfTheScreenOnce) {
    Named<bool> flags;
    Named<std::string> texts;
    Named<Picture> pictures;
    Named<Sprite> spriteFields;
    Named<TextBox> boxes;
    Named<TimerState> clocks;
    for (const ControlRow& r : controls)
        if (r.enabled)
            flags.add(r.enabled, r.name);
    for (const PanelRow& r : panels)
        flags.add(r.shown, r.name);
    for (const LabelRow& r : labels)
        texts.add(r.field, r.name);
    for (const PictureRow& r : pictureBoxes)
        pictures.add(r.field, r.name);
    for (const SpriteRow& r : sprites)
        spriteFields.add(r.field, r.name);
    for (const TextRow& r : textBoxes)
        boxes.add(r.field, r.name);
    for (const TimerRow& r : timers)
        clocks.add(r.field, r.name);

    std::vector<std::string> twice;
    for (const auto* t : {&flags.twice, &texts.twice, &pictures.twice, &spriteFields.twice,
                          &boxes.twice, &clocks.twice})
        twice.insert(twice.end(), t->begin(), t->end());
    EXPECT_TRUE(twice.empty()) << "a field named by a second row, such as " << twice.front();

    // Each field named once, so as many fields as the screen has mean all
    // of them: a field added to the screen without its row fails here.
    const std::size_t named = flags.fields.size() + texts.fields.size() + pictures.fields.size() +
                              spriteFields.fields.size() + boxes.fields.size() +
                              clocks.fields.size();
    EXPECT_EQ(named, test::fieldCount<Screen>());
}

TEST(WiringTable, EveryRowHasANameAndARoleOfItsOwn) {
    std::set<std::string> names, roles;
    std::vector<std::string> again;
    auto row = [&](const char* name, const char* role) {
        EXPECT_NE(std::string(name), "");
        EXPECT_NE(std::string(role), "") << name;
        if (!names.insert(name).second || !roles.insert(role).second)
            again.emplace_back(name);
    };
    for (const ControlRow& r : controls) {
        row(r.name, r.role);
        EXPECT_NE(std::string(r.caption), "") << r.name;
    }
    for (const PanelRow& r : panels) {
        row(r.name, r.role);
        EXPECT_NE(std::string(r.caption), "") << r.name;
    }
    for (const LabelRow& r : labels)
        row(r.name, r.role);
    for (const PictureRow& r : pictureBoxes)
        row(r.name, r.role);
    for (const SpriteRow& r : sprites)
        row(r.name, r.role);
    for (const TextRow& r : textBoxes)
        row(r.name, r.role);
    for (const TimerRow& r : timers)
        row(r.name, r.role);
    EXPECT_TRUE(again.empty()) << again.front() << " shares its name or role with another row";

    // A control is found by its name and by its role.
    for (const ControlRow& r : controls) {
        EXPECT_EQ(control(r.name), &r);
        EXPECT_EQ(test::controlFor(r.role), &r);
    }
    EXPECT_EQ(test::controlFor("use an antidote"), control("Command13"));
    EXPECT_STREQ(control("Command13")->caption, "Antidote");
}

} // namespace
} // namespace tarvokia
