// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/spokennames.h"

#include "play/controls.h"
#include "ui/captionlabel.h"
#include "ui/picturebox.h"
#include "ui/screenbinder.h"

#include <QAccessible>
#include <QLineEdit>

namespace tarvokia {
namespace {

// Each label that shows a value, and the word it is read with. The counts
// of the items panel are read with their item's name, from its button.
struct ValueWord {
    const char* label;
    const char* word;
    const char* button = nullptr; // whose caption is the word
};
constexpr ValueWord valueWords[] = {
    {"Label11", "Name"},
    {"Label13", "Level"},
    {"Label5", "HP"},
    {"Label8", "most HP"},
    {"Label6", "MP"},
    {"Label9", "most MP"},
    {"Label17", "Exp"},
    {"Label15", "Gold"},
    {"Label18", "Monster"},
    {"Label21", "monster's HP"},
    {"Label22", "monster's most HP"},
    {"Label26", nullptr, "Command11"},
    {"Label27", nullptr, "Command13"},
    {"Label32", nullptr, "Command14"},
    {"Label33", nullptr, "Command15"},
    {"Label28", nullptr, "Command12"},
};

// Labels that stand between two values, or for one the window never shows.
struct Spoken {
    const char* label;
    const char* name;
};
constexpr Spoken fixedNames[] = {
    {"Label7_0", "out of"},
    {"Label7_1", "out of"},
    {"Label23", "out of"},
    {"Label20", "monster's MP, none"},
};

// The boxes of the hero's place on the map, read by their captions.
constexpr Spoken positionBoxes[] = {{"Text1", "Label1"}, {"Text2", "Label2"}};

const char* roleOf(const char* label) {
    for (const LabelRow& r : labels)
        if (std::string_view(r.name) == label)
            return r.role;
    return "";
}

QString worldName(const Game& g) {
    return QStringLiteral("the world, row %1, column %2")
        .arg(g.vars.mapy.num())
        .arg(g.vars.mapx.num());
}

} // namespace

SpokenNames::SpokenNames(QWidget& window)
    : world_{wiredWidget<PictureBox>(window, "picture2"), {}},
      backdrop_{wiredWidget<PictureBox>(window, "Picture7"), {}}, monster_{wiredWidget<PictureBox>(
                                                                               window, "Picture6"),
                                                                           {}} {
    for (const ValueWord& v : valueWords) {
        auto* l = wiredWidget<CaptionLabel>(window, v.label);
        const ControlRow* b = v.button ? control(v.button) : nullptr;
        l->setSpokenAs(QString::fromUtf8(b ? b->caption : v.word));
        l->setAccessibleDescription(QString::fromUtf8(roleOf(v.label)));
    }
    for (const Spoken& f : fixedNames)
        wiredWidget<CaptionLabel>(window, f.label)->setAccessibleName(QString::fromUtf8(f.name));
    for (const Spoken& p : positionBoxes)
        wiredWidget<QLineEdit>(window, p.label)
            ->setAccessibleName(wiredWidget<CaptionLabel>(window, p.name)->text());
    for (const char* hero : {"Picture1", "Picture5"})
        wiredWidget<PictureBox>(window, hero)->setAccessibleName(QStringLiteral("the hero"));
}

void SpokenNames::name(Named& n, const QString& now) {
    if (now == n.name)
        return;
    n.name = now;
    n.box->setAccessibleName(now);
}

void SpokenNames::show(const Game& g) {
    name(world_, worldName(g));
    // The backdrop is the screen the battle began on, whatever the hero
    // walks to meanwhile.
    if (const Bitmap* b = g.screen.Picture7.bitmap.get(); b != backdropFrom_) {
        backdropFrom_ = b;
        name(backdrop_, QStringLiteral("the battle's backdrop: ") + worldName(g));
    }
    name(monster_, g.monster.monname.empty() ? QStringLiteral("the monster")
                                             : QString::fromStdString(g.monster.monname));
}

} // namespace tarvokia
