// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as laid out: every control's place, size, caption, colour
// and first visibility, the File menu and the timers after start-up.
#include "fixture.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

namespace tarvokia::test {
namespace {

// Checks the main window against a table with one row per control, then covers what the table
// leaves out: stacking order, fonts, the File menu, timers, pictures and the text as it is drawn.
// Every test runs on the window `w` of the fixture `WindowTest`, used under the alias `Layout`.
// The helpers turn a widget or a rendering into something comparable: a class name, a caption, a
// place among siblings, or the columns that hold ink. Tests that look at values set by the clock
// call `tick(1)` first, since the labels take their texts from that tick.
enum class Kind { frame, button, label, text, picture, shape };
// Bits that combine, so `autoSize | centred` is 3. The table test reads `autoSize` for every row,
// but `centred` only for labels.
enum Flags { none = 0, autoSize = 1, centred = 2 };
// Lies outside 0x000000 to 0xFFFFFF, so black stays a colour that can be checked: the row of
// Label22 asks for 0x000000.
constexpr int noColour = -1;

// The rows fill this struct by position, so a field moved or inserted here has to be moved or
// inserted in each row too.
struct Control {
    const char* name;
    const char* parent; // "client" is the window's area below the menu bar
    Kind kind;
    // Relative to the parent, as widget positions are. 15 twips make one pixel in the test, and
    // the values are multiples of 15, so the division loses nothing.
    int left, top, width, height; // twips
    // An empty string is not the same as nullptr: Text1 and Text2 must hold no text, while for
    // nullptr the caption is not looked at.
    const char* caption;          // nullptr: a control without one
    // The control's own state, not whether it can be seen: Command7 has true although its panel,
    // Frame4, starts hidden.
    bool shown;
    int colour; // RGB of the text, or noColour
    int flags;
};

// clang-format off
const Control controls[] = {
    // The three panels over the world view, the status panel and the pad.
    {"Frame1", "client", Kind::frame, 105, 105, 4740, 3375, "World View", true, noColour, none},
    {"Frame4", "client", Kind::frame, 105, 105, 4740, 3375, "Battle Sequence", false, noColour, none},
    {"Frame5", "client", Kind::frame, 105, 105, 4740, 3375, "Items", false, noColour, none},
    {"Frame3", "client", Kind::frame, 4935, 105, 1695, 2010, "Info", true, noColour, none},
    {"Frame2", "client", Kind::frame, 4935, 2205, 1695, 1275, "D-Pad", true, noColour, none},
    // World view.
    {"picture2", "Frame1", Kind::picture, 105, 210, 4530, 3060, nullptr, true, noColour, none},
    {"Picture1", "Frame1", Kind::picture, 2310, 1155, 375, 585, nullptr, true, noColour, none},
    // Battle panel.
    {"Command7", "Frame4", Kind::button, 3780, 1995, 750, 330, "Atack", true, noColour, none},
    {"Command8_0", "Frame4", Kind::button, 3780, 2415, 750, 330, "Items", true, noColour, none},
    {"Command9", "Frame4", Kind::button, 3780, 2835, 750, 330, "Run", true, noColour, none},
    {"Picture7", "Frame4", Kind::picture, 105, 210, 4530, 3060, nullptr, true, noColour, none},
    {"Picture6", "Picture7", Kind::picture, 1260, 210, 855, 855, nullptr, true, noColour, none},
    {"Picture5", "Picture7", Kind::picture, 1260, 1995, 855, 855, nullptr, true, noColour, none},
    {"Label18", "Picture7", Kind::label, 1050, 1155, 1260, 195, "$Monster$Name$", true, 0x0000FF, autoSize | centred},
    {"Label19", "Picture7", Kind::label, 105, 315, 225, 195, "HP", true, noColour, autoSize},
    {"Label21", "Picture7", Kind::label, 420, 315, 315, 195, "$HP", true, 0x0000FF, autoSize},
    {"Label23", "Picture7", Kind::label, 735, 315, 75, 195, "/", true, noColour, autoSize},
    {"Label22", "Picture7", Kind::label, 840, 315, 315, 195, "$HP", true, 0x000000, autoSize},
    {"Label20", "Picture7", Kind::label, 105, 630, 240, 195, "MP", true, noColour, autoSize},
    // Items panel.
    {"Label24", "Frame5", Kind::label, 210, 210, 1125, 240, "Item Name", true, noColour, autoSize},
    {"Label25", "Frame5", Kind::label, 1785, 210, 1545, 240, "Amount Owned", true, noColour, autoSize},
    {"Command11", "Frame5", Kind::button, 210, 945, 1170, 330, "Healing Herb", true, noColour, none},
    {"Label29_0", "Frame5", Kind::label, 1575, 945, 135, 240, "=", true, noColour, autoSize},
    {"Label26", "Frame5", Kind::label, 1890, 945, 885, 240, "$amount", true, 0x0000FF, autoSize | centred},
    {"Command13", "Frame5", Kind::button, 210, 1365, 1170, 330, "Antidote", true, noColour, none},
    {"Label30", "Frame5", Kind::label, 1575, 1365, 135, 240, "=", true, noColour, autoSize},
    {"Label27", "Frame5", Kind::label, 1890, 1365, 885, 240, "$amount", true, 0x0000FF, autoSize | centred},
    {"Command14", "Frame5", Kind::button, 210, 1785, 1170, 330, "Elixer", true, noColour, none},
    {"Label29_1", "Frame5", Kind::label, 1575, 1785, 135, 240, "=", true, noColour, autoSize},
    {"Label32", "Frame5", Kind::label, 1890, 1785, 885, 240, "$amount", true, 0x0000FF, autoSize | centred},
    {"Command15", "Frame5", Kind::button, 210, 2205, 1170, 330, "Either", true, noColour, none},
    {"Label29_2", "Frame5", Kind::label, 1575, 2205, 135, 240, "=", true, noColour, autoSize},
    {"Label33", "Frame5", Kind::label, 1890, 2205, 885, 240, "$amount", true, 0x0000FF, autoSize | centred},
    {"Command12", "Frame5", Kind::button, 210, 2625, 1170, 330, "Tent", true, noColour, none},
    {"Label31", "Frame5", Kind::label, 1575, 2625, 135, 240, "=", true, noColour, autoSize},
    {"Label28", "Frame5", Kind::label, 1890, 2625, 885, 240, "$amount", true, 0x0000FF, autoSize | centred},
    {"Command16", "Frame5", Kind::button, 3675, 2625, 855, 330, "Back", true, noColour, none},
    // Status panel.
    {"Label11", "Frame3", Kind::label, 105, 210, 570, 195, "$name$", true, 0x0000FF, autoSize},
    {"Label12", "Frame3", Kind::label, 1050, 210, 330, 225, "Lv:", true, noColour, none},
    {"Label13", "Frame3", Kind::label, 1365, 210, 180, 195, "$L", true, 0x0000FF, autoSize},
    {"Label3", "Frame3", Kind::label, 105, 420, 330, 225, "HP", true, noColour, none},
    {"Label5", "Frame3", Kind::label, 525, 420, 435, 225, "$HP$", true, 0x0000FF, none},
    {"Label7_0", "Frame3", Kind::label, 945, 420, 225, 225, "/", true, 0x000080, none},
    {"Label8", "Frame3", Kind::label, 1050, 420, 435, 225, "$HP$", true, noColour, none},
    {"Label4", "Frame3", Kind::label, 105, 630, 330, 225, "MP", true, noColour, none},
    {"Label6", "Frame3", Kind::label, 525, 630, 435, 225, "$MP$", true, 0x0000FF, none},
    {"Label7_1", "Frame3", Kind::label, 945, 630, 225, 225, "/", true, 0x000080, none},
    {"Label9", "Frame3", Kind::label, 1050, 630, 435, 225, "$MP$", true, noColour, none},
    {"Label16", "Frame3", Kind::label, 105, 1470, 270, 195, "Exp", true, noColour, autoSize},
    {"Label17", "Frame3", Kind::label, 525, 1470, 345, 195, "$exp", true, 0x0000FF, autoSize},
    {"Label14", "Frame3", Kind::label, 105, 1680, 330, 225, "Gold", true, noColour, none},
    {"Label15", "Frame3", Kind::label, 525, 1680, 90, 195, "$", true, 0x0000FF, autoSize},
    // Direction pad.
    {"Command1", "Frame2", Kind::button, 630, 210, 435, 435, "N", true, noColour, none},
    {"Command3", "Frame2", Kind::button, 210, 420, 435, 435, "W", true, noColour, none},
    {"Command4", "Frame2", Kind::button, 1050, 420, 435, 435, "E", true, noColour, none},
    {"Command2", "Frame2", Kind::button, 630, 630, 435, 435, "S", true, noColour, none},
    // On the window itself.
    {"Command8_1", "client", Kind::button, 5670, 3570, 750, 330, "Items", true, noColour, none},
    {"Command5", "client", Kind::button, 5670, 4095, 750, 330, "Exit", true, noColour, none},
    {"Command18", "client", Kind::button, 4935, 4305, 540, 435, "Command18", true, noColour, none},
    {"Command6", "client", Kind::button, 1575, 3885, 1380, 435, "fight now", true, noColour, none},
    {"Command10", "client", Kind::button, 1890, 4410, 855, 540, "exp ++", true, noColour, none},
    {"Command17", "client", Kind::button, 2835, 4410, 645, 540, "Hp ++", true, noColour, none},
    {"Label1", "client", Kind::label, 105, 4515, 225, 225, "a", true, noColour, none},
    {"Text1", "client", Kind::text, 420, 4410, 330, 435, "", true, noColour, none},
    {"Label2", "client", Kind::label, 1050, 4515, 225, 330, "b", true, noColour, none},
    {"Text2", "client", Kind::text, 1365, 4410, 330, 435, "", true, noColour, none},
    {"Picture3", "client", Kind::picture, 105, 3780, 435, 645, nullptr, true, noColour, none},
    {"Picture4", "client", Kind::picture, 735, 3780, 435, 645, nullptr, true, noColour, none},
    {"Shape1", "client", Kind::shape, 2730, 2205, 1275, 540, nullptr, true, noColour, none},
};
// clang-format on

const char* className(Kind k) {
    // The names are compared with those in Qt's meta-objects, so a class in a namespace needs its
    // qualified name. There is no default label, which lets a compiler warn when a new kind has no
    // case.
    switch (k) {
    case Kind::frame:
        return "QGroupBox";
    case Kind::button:
        return "QPushButton";
    case Kind::label:
        return "QLabel";
    case Kind::text:
        return "QLineEdit";
    case Kind::picture:
        return "tarvokia::PictureBox";
    case Kind::shape:
        return "QFrame";
    }
    // Reached only by a value outside the enumerators; the empty name matches no class, so the
    // check in the table test fails.
    return "";
}

// Qt has no common caption property: a group box has a title, the others a text. Each cast yields
// nullptr for the wrong class, so the first match decides.
QString captionOf(QWidget* c) {
    if (auto* f = qobject_cast<QGroupBox*>(c))
        return f->title();
    if (auto* b = qobject_cast<QPushButton*>(c))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(c))
        return l->text();
    if (auto* t = qobject_cast<QLineEdit*>(c))
        return t->text();
    // A null QString equals an empty one, so a control of another class compares equal to the
    // caption "" but to no other.
    return {};
}

using Layout = WindowTest;

// The lookup by object name searches the whole tree below the window, so a control in the wrong
// panel is still found, and it is the parent check that reports it.
TEST_F(Layout, EveryControlAtItsPlaceWithItsCaption) {
    for (const Control& row : controls) {
        SCOPED_TRACE(row.name);
        auto* c = w->findChild<QWidget*>(QString::fromUtf8(row.name));
        // An ASSERT leaves the whole test, so the rows after a missing control go unchecked; going
        // on would dereference nullptr.
        ASSERT_NE(c, nullptr);
        // Subclasses pass as well, and the actual class is printed on failure.
        EXPECT_TRUE(c->inherits(className(row.kind))) << c->metaObject()->className();
        ASSERT_NE(c->parentWidget(), nullptr);
        EXPECT_EQ(c->parentWidget()->objectName(), QString::fromUtf8(row.parent));

        // Twips to pixels: Picture1 at 2310, 1155 with 375 by 585 becomes 154, 77 with 25 by 39.
        const QRect laid(row.left / 15, row.top / 15, row.width / 15, row.height / 15);
        EXPECT_EQ(c->pos(), laid.topLeft());
        if (row.flags & autoSize) {
            // Sized to its text: never smaller than laid out, and its whole
            // caption fits.
            EXPECT_GE(c->width(), laid.width());
            EXPECT_GE(c->height(), laid.height());
            EXPECT_GE(c->width(), c->sizeHint().width());
        } else {
            // Without `autoSize` the size is exact, whatever the length of the text.
            EXPECT_EQ(c->size(), laid.size());
        }
        if (row.caption) {
            EXPECT_EQ(captionOf(c), QString::fromUtf8(row.caption));
        }
        // `isHidden` reports the widget's own flag, so children of a hidden panel count as shown,
        // as the table has them.
        EXPECT_EQ(!c->isHidden(), row.shown);
        // A widget also counts as disabled when an ancestor is, so this covers the panels around
        // it.
        EXPECT_TRUE(c->isEnabled());
        if (row.colour != noColour) {
            // QRgb keeps red in the high byte and blue in the low one, so 0x0000FF is blue. The
            // QColor constructor ignores the alpha bits, which are zero here.
            EXPECT_EQ(c->palette().color(QPalette::WindowText), QColor(QRgb(row.colour)));
        }
        if (auto* l = qobject_cast<QLabel*>(c)) {
            // With automatic detection, a text that looks like markup, such as a name containing
            // tags, would be rendered instead of shown letter by letter.
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
            EXPECT_EQ(bool(l->alignment() & Qt::AlignHCenter), bool(row.flags & centred));
        }
    }
}

// The window is shown first, so that the menu bar has its final height before anything is measured
// against it.
TEST_F(Layout, WindowCaptionAndFixedClientArea) {
    ASSERT_TRUE(show());
    EXPECT_EQ(w->windowTitle(), "Tarvokia - Ombrelin");
    QWidget* client = w->centralWidget();
    EXPECT_EQ(client->objectName(), "client");
    EXPECT_EQ(client->size(), QSize(450, 333));
    // The client area lies wholly below the menu bar.
    EXPECT_EQ(client->y(), w->menuBar()->height());
    EXPECT_GT(w->menuBar()->height(), 0);
    // Equal limits leave the user nothing to resize.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    // The menu bar adds to the height instead of taking it from the client area's 333 pixels.
    EXPECT_EQ(w->size(), QSize(450, 333 + w->menuBar()->height()));
}

// The line has no row in the table. It runs from x 735 to 2835 at y 1575 in twips, which gives 49,
// 105 with a width of 140 and a height of one pixel.
TEST_F(Layout, LineAcrossTheBattleBackdrop) {
    auto* line = find<QFrame>("Line1");
    EXPECT_EQ(line->parentWidget()->objectName(), "Picture7");
    EXPECT_EQ(line->frameShape(), QFrame::HLine);
    EXPECT_EQ(line->geometry(), QRect(735 / 15, 1575 / 15, (2835 - 735) / 15, 1));
}

// Later siblings lie above earlier ones.
int stackIndex(QWidget* w) {
    // The list may also hold children that are not widgets, so an index means something only in
    // comparison with a sibling's.
    return static_cast<int>(w->parent()->children().indexOf(w));
}

TEST_F(Layout, Stacking) {
    // The first of each pair must lie above the second. Some pairs meet only once a label grows:
    // Label22 is laid out from x 56 to 77 and Picture6 starts at 84, so a long number would run
    // under the picture.
    const std::pair<const char*, const char*> aboveBelow[] = {
        {"Frame5", "Frame4"},     {"Frame4", "Frame1"},     {"Frame1", "Shape1"},
        {"Picture1", "picture2"}, {"Command7", "Picture7"}, {"Command8_0", "Picture7"},
        {"Command9", "Picture7"}, {"Picture5", "Label18"},  {"Picture6", "Label18"},
        {"Picture5", "Line1"},    {"Picture6", "Label22"},
    };
    for (auto [above, below] : aboveBelow) {
        SCOPED_TRACE(std::string(above) + " over " + below);
        QWidget* a = find(above);
        QWidget* b = find(below);
        // Indices from different parents' lists say nothing about which widget is on top.
        ASSERT_EQ(a->parent(), b->parent());
        EXPECT_GT(stackIndex(a), stackIndex(b));
    }
    // The panels hide what is under them.
    for (const char* f : {"Frame1", "Frame4", "Frame5"})
        EXPECT_TRUE(find(f)->autoFillBackground()) << f;
}

TEST_F(Layout, ItemsPanelLabelsBoldAndOthersPlain) {
    for (const char* name :
         {"Label24", "Label25", "Label26", "Label27", "Label28", "Label29_0", "Label29_1",
          "Label29_2", "Label30", "Label31", "Label32", "Label33"}) {
        SCOPED_TRACE(name);
        const QFont f = find(name)->font();
        EXPECT_TRUE(f.bold());
        // `pointSizeF` gives -1 for a font sized in pixels, so this also requires a size in
        // points.
        EXPECT_DOUBLE_EQ(f.pointSizeF(), 9.75);
        // Guards the call to `first()` below, which needs a non-empty list.
        ASSERT_FALSE(f.families().isEmpty());
        EXPECT_EQ(f.families().first(), "MS Sans Serif");
        // The hint steers the choice of a substitute where the named family is not installed.
        EXPECT_EQ(f.styleHint(), QFont::SansSerif);
    }
    for (const char* name : {"Label5", "Label11", "Label18", "Label1"})
        EXPECT_FALSE(find(name)->font().bold()) << name;
}

TEST_F(Layout, FileMenu) {
    const QList<QAction*> top = w->menuBar()->actions();
    // Exactly one menu, checked before `top[0]` is read.
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0]->text(), "&File");
    // The letter after the ampersand becomes the Alt shortcut, here Alt+F.
    EXPECT_EQ(QKeySequence::mnemonic(top[0]->text()), QKeySequence(Qt::ALT | Qt::Key_F));
    QMenu* file = top[0]->menu();
    ASSERT_NE(file, nullptr);

    struct Item {
        const char* name;
        const char* caption; // nullptr: a separator
        // Not read for separators, which carry `Key_unknown` as a filler.
        Qt::Key key;
    };
    const Item items[] = {
        {"newgame", "&New Game", Qt::Key_N},   {"lol1", nullptr, Qt::Key_unknown},
        {"SaveGame", "&Save Game", Qt::Key_S}, {"LoadGame", "&Load Saved Game", Qt::Key_L},
        {"lol6", nullptr, Qt::Key_unknown},    {"Quit", "&Quit", Qt::Key_Q},
    };
    const QList<QAction*> actions = file->actions();
    // Equal counts are asserted first because the loop indexes both lists with the same `i`.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(items)));
    for (std::size_t i = 0; i < std::size(items); ++i) {
        SCOPED_TRACE(items[i].name);
        QAction* a = actions[static_cast<qsizetype>(i)];
        EXPECT_EQ(a->objectName(), items[i].name);
        // A null caption marks a separator, so order and grouping of the menu are checked in one
        // pass.
        EXPECT_EQ(a->isSeparator(), items[i].caption == nullptr);
        if (items[i].caption) {
            EXPECT_EQ(a->text(), items[i].caption);
            EXPECT_EQ(QKeySequence::mnemonic(a->text()), QKeySequence(Qt::ALT | items[i].key));
            EXPECT_TRUE(a->isEnabled());
        }
    }
}

TEST_F(Layout, TimersAfterStartUp) {
    struct Row {
        int n;
        int interval;
        bool running;
    };
    // Number, interval and whether it runs. Timers 2 and 3 have their intervals set although they
    // are stopped.
    const Row rows[] = {{1, 2, true}, {2, 10, false}, {3, 5, false},
                        {4, 1, true}, {5, 5, true},   {6, 9000, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(w->clock().interval(r.n), r.interval);
        EXPECT_EQ(w->clock().active(r.n), r.running);
    }
    // One precise timer wakes the window for the clock's next tick.
    EXPECT_EQ(w->wakeTimer()->timerType(), Qt::PreciseTimer);
    // A single-shot timer fires once per start, so it has to be started again for each wake-up.
    EXPECT_TRUE(w->wakeTimer()->isSingleShot());
}

TEST_F(Layout, FirstScreenAndHeroShown) {
    // Compares pointers, not pixels: the box must hold the very picture the fixture returns. The
    // doubled backslashes make this the path \bmp\n.bmp, with no newline in it.
    EXPECT_EQ(box("picture2")->picture().get(), picture("\\bmp\\n.bmp"));
    EXPECT_EQ(box("Picture1")->picture().get(), picture(pics::hero1));
    // The same 25 by 39 pixels as in the table, so the box keeps its laid-out size with the
    // picture in it.
    EXPECT_EQ(box("Picture1")->size(), QSize(25, 39));
    for (const char* empty : {"Picture7", "Picture5", "Picture6", "Picture3", "Picture4"})
        EXPECT_EQ(box(empty)->picture(), nullptr) << empty;
    EXPECT_EQ(find("Picture3")->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_TRUE(find("Picture3")->autoFillBackground());
}

TEST_F(Layout, LabelsAreOpaqueButTheSixOnTheBattleBackdrop) {
    int seeThrough = 0;
    for (QLabel* l : w->findChildren<QLabel*>()) {
        SCOPED_TRACE(l->objectName().toStdString());
        const bool onBackdrop = l->parentWidget()->objectName() == "Picture7";
        EXPECT_EQ(l->autoFillBackground(), !onBackdrop);
        // Adds 1 for a label on Picture7 and 0 for any other.
        seeThrough += onBackdrop;
    }
    // Keeps the loop from passing on too few labels: the table places Label18 to Label23 on
    // Picture7.
    EXPECT_EQ(seeThrough, 6);
}

// The columns of a rendering, within the rows of `band`, where something is
// drawn over the background colour.
std::vector<int> inkedColumns(const QImage& img, QRect band) {
    // The top left pixel of the band stands for the background, so nothing may be drawn there, and
    // the band must lie within the image.
    const QRgb background = img.pixel(band.left(), band.top());
    std::vector<int> columns;
    // QRect's `right()` and `bottom()` are the last pixels inside, hence `<=`. Columns come out in
    // ascending order and once each, so `front()` and `back()` are the leftmost and rightmost ink.
    for (int x = band.left(); x <= band.right(); ++x)
        for (int y = band.top(); y <= band.bottom(); ++y)
            if (img.pixel(x, y) != background) {
                columns.push_back(x);
                break;
            }
    return columns;
}

QString plainText(const QString& tooltip) {
    QTextDocument d;
    // Parsing as HTML removes tags and resolves entities, so a tooltip compares equal to the bare
    // text whether or not it was escaped.
    d.setHtml(tooltip);
    return d.toPlainText();
}

// Not the labels' own sizes: what the window shows of them.
TEST_F(Layout, StatusLabelsShowTheirTextsWholeOrSayWhereTheyAreCut) {
    QWidget* frame3 = find("Frame3");
    // Sets the values, lets the tick carry them into the labels and renders the panel with its
    // children. The one fixed pixel format makes two renderings comparable.
    auto shows = [&](const std::string& name) {
        w->game().player.name = name;
        w->game().player.exp = -32768; // no level from it
        w->game().player.gold = -32768;
        w->tick(1);
        return frame3->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const std::string longName = "Sir Bartholomew of the Long Road";
    // The two renderings differ in the name alone, so any difference right of "Lv:" comes from the
    // name.
    const QImage unnamed = shows("");
    const QImage named = shows(longName);
    // At a ratio of 1, widget coordinates can be used directly as image pixels below.
    ASSERT_EQ(named.devicePixelRatio(), 1.0);
    auto* label11 = find<QLabel>("Label11");
    auto* label12 = find<QLabel>("Label12");
    // Leaves out the frame's border, which would otherwise count as ink.
    const QRect inner = frame3->contentsRect();

    // "Lv:", the level and everything right of them stay as they are without
    // a name: no letter of the name shows past "Lv:".
    const QRect lvToTheBorder(label12->x(), label11->y(), inner.right() - label12->x() + 1,
                              label11->height());
    EXPECT_EQ(named.copy(lvToTheBorder), unnamed.copy(lvToTheBorder));
    // The name shows up to "Lv:"...
    const auto ink = inkedColumns(
        named, QRect(label11->x(), label11->y(), label12->x() - label11->x(), label11->height()));
    ASSERT_FALSE(ink.empty());
    // Label12 starts at x 70, so the ink must reach column 67 or beyond; the slack allows for the
    // gap beside a letter.
    EXPECT_GE(ink.back(), label12->x() - 3);
    // ...and the whole of it is the tooltip and what assistive technology
    // reads.
    EXPECT_EQ(plainText(label11->toolTip()), QString::fromStdString(longName));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label11);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromStdString(longName));

    // The experience and the gold fit: every letter shows, and nothing needs
    // a tooltip.
    for (const char* name : {"Label17", "Label15"}) {
        SCOPED_TRACE(name);
        auto* l = find<QLabel>(name);
        ASSERT_EQ(l->text(), "-32768");
        const int advance = l->fontMetrics().horizontalAdvance(l->text());
        // The band runs on to the panel's inner edge, past the label's own width, so ink drawn
        // outside the label is seen too.
        const auto drawn =
            inkedColumns(named, QRect(l->x(), l->y(), inner.right() - l->x() + 1, l->height()));
        ASSERT_FALSE(drawn.empty());
        EXPECT_LE(drawn.front(), l->x() + 1);
        // The last ink must fall within three pixels before the text's end. Label17 starts at x
        // 35, so with an advance of 36 it would have to lie from 68 to 71.
        EXPECT_GE(drawn.back(), l->x() + advance - 3);
        EXPECT_LE(drawn.back(), l->x() + advance);
        EXPECT_TRUE(l->toolTip().isEmpty());
    }
}

TEST_F(Layout, AnEmptyLabelReadsAsEmptyNotAsItsFramesTitle) {
    w->tick(1); // the name is empty, the level 1
    struct Case {
        const char* label;
        const char* reads;
    };
    // Label11 is the case at risk: its panel is titled "Info", and an empty name must not be
    // replaced by that title.
    const Case cases[] = {{"Label11", ""}, {"Label13", "1"}, {"Label12", "Lv:"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(find(c.label));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::StaticText);
        // Read through the accessibility interface, not from the label's text, since a fallback
        // would appear only here.
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.reads));
        EXPECT_TRUE(a->text(QAccessible::Description).isEmpty());
    }
}

} // namespace
} // namespace tarvokia::test
