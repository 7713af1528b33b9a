// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/layout.h"

#include "core/game.h"
#include "core/inventory.h"
#include "play/controls.h"
#include "ui/captionlabel.h"
#include "ui/fonts.h"
#include "ui/looks.h"
#include "ui/picturebox.h"

#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <iterator>
#include <stdexcept>
#include <string>

namespace tarvokia {

namespace {

// Places and sizes are laid out in twips; fifteen make one logical pixel.
QRect tw(int left, int top, int width, int height) {
    // Integer division drops a remainder: (105, 105, 4740, 3375) divides evenly into (7, 7, 316,
    // 225), but anything under 15 twips becomes 0.
    return {left / 15, top / 15, width / 15, height / 15};
}

const QColor blue(0x00, 0x00, 0xFF);
const QColor navy(0x00, 0x00, 0x80);
const QColor black(0x00, 0x00, 0x00);

constexpr PictureBox::Style framedBox{.border = true};
// Takes its picture's size and sees through magenta.
constexpr PictureBox::Style spriteBox{.border = false, .autoSize = true, .sprite = true};

QString latin1(const char* s) {
    return QString::fromLatin1(s);
}

// The rectangle is in the parent's coordinates, already in pixels. The parent owns the box, so
// callers use the returned pointer only to put children in it.
QGroupBox* frame(QWidget* parent, const char* name, const QString& title, QRect r) {
    auto* f = new QGroupBox(title, parent);
    f->setObjectName(latin1(name));
    f->setGeometry(r);
    useClassicFrame(f);
    // A panel covers whatever lies below it.
    f->setAutoFillBackground(true);
    return f;
}

// The caption of the control of that name, as its row of the wiring table
// gives it.
QString caption(const char* name) {
    // The object name doubles as the key into the wiring table. A name with no row throws while
    // the window is being built, so a mismatch between layout and table shows at start and not as
    // a blank button.
    const ControlRow* row = control(name);
    if (!row)
        throw std::logic_error(std::string("no row of the wiring table for ") + name);
    return QString::fromUtf8(row->caption);
}

// The title of a panel the game shows and hides, from its row.
QString title(const char* name) {
    // Panels have rows of their own, apart from the controls. Only Frame4 and Frame5 take their
    // titles this way; Frame1, Frame2 and Frame3 have fixed titles in their builders.
    const PanelRow* row = panel(name);
    if (!row)
        throw std::logic_error(std::string("no row of the wiring table for ") + name);
    return QString::fromUtf8(row->caption);
}

// The name of the label that shows that field, as its row of the wiring
// table gives it.
const char* labelName(std::string Screen::*field) {
    // The key is the pointer to the Screen member, not a text, so the label gets the very name
    // that the table ties to that field. The first matching row wins.
    for (const LabelRow& l : labels)
        if (l.field == field)
            return l.name;
    throw std::logic_error("no row of the wiring table for a label of the items panel");
}

// The name is used twice, to look up the caption and as the object name, so every button made here
// needs a row in the wiring table.
QPushButton* button(QWidget* parent, const char* name, QRect r) {
    auto* b = new QPushButton(caption(name), parent);
    b->setObjectName(latin1(name));
    b->setGeometry(r);
    return b;
}

PictureBox* picture(QWidget* parent, const char* name, QRect r, PictureBox::Style style) {
    auto* p = new PictureBox(parent, style);
    p->setObjectName(latin1(name));
    p->setGeometry(r);
    return p;
}

CaptionLabel* label(QWidget* parent, const char* name, const char* caption, QRect r,
                    const CaptionLabel::Style& style = {}) {
    auto* l = new CaptionLabel(parent, r, style, QString::fromUtf8(caption));
    l->setObjectName(latin1(name));
    return l;
}

// A label the game writes: the screen binder gives its first text.
CaptionLabel* label(QWidget* parent, const char* name, QRect r,
                    const CaptionLabel::Style& style = {}) {
    return label(parent, name, "", r, style);
}

QLineEdit* textBox(QWidget* parent, const char* name, QRect r) {
    auto* t = new QLineEdit(parent);
    t->setObjectName(latin1(name));
    t->setGeometry(r);
    return t;
}

QWidget* buildClient(QMainWindow& window) {
    auto* client = new QWidget(&window);
    client->setObjectName(QStringLiteral("client"));
    // The client area is 450 by 333 pixels. The menu bar belongs to the main window and takes its
    // room outside this size.
    client->setFixedSize(6750 / 15, 4995 / 15);
    window.setCentralWidget(client);

    // A rectangle that lies under the world view and is never seen.
    auto* shape1 = new QFrame(client);
    shape1->setObjectName(QStringLiteral("Shape1"));
    shape1->setFrameStyle(QFrame::Box | QFrame::Plain);
    // It spans 2730 to 4005 twips across and 2205 to 2745 down, inside Frame1's 105 to 4845 and
    // 105 to 3480. Frame1 is made later and fills its background, which is what hides it.
    shape1->setGeometry(tw(2730, 2205, 1275, 540));
    return client;
}

void buildWorldView(QWidget* client) {
    QGroupBox* frame1 =
        frame(client, "Frame1", QStringLiteral("World View"), tw(105, 105, 4740, 3375));
    picture(frame1, "picture2", tw(105, 210, 4530, 3060), framedBox);
    // The place comes from a default Screen, so the sprite starts where the game's own state puts
    // it and the two cannot differ. It is made after picture2, its sibling, and so lies over it.
    const Sprite hero = Screen{}.Picture1;
    picture(frame1, "Picture1", tw(hero.left, hero.top, 375, 585), spriteBox);
}

void buildBattlePanel(QWidget* client) {
    // Frame4 has the same rectangle as Frame1 and Frame5, so whichever of these panels is shown on
    // top covers the ones below completely.
    QGroupBox* frame4 = frame(client, "Frame4", title("Frame4"), tw(105, 105, 4740, 3375));

    // The backdrop, with the monster's name and hit points written straight
    // onto the picture, and the two fighters over it.
    PictureBox* picture7 = picture(frame4, "Picture7", tw(105, 210, 4530, 3060), framedBox);
    auto* line1 = new QFrame(picture7);
    line1->setObjectName(QStringLiteral("Line1"));
    line1->setFrameStyle(QFrame::HLine | QFrame::Plain);
    line1->setLineWidth(1);
    // Written without tw because the height is one real pixel, which tw would divide down to 0.
    // The line runs from x 49 for 140 pixels, at y 105, between the two fighters.
    line1->setGeometry(735 / 15, 1575 / 15, (2835 - 735) / 15, 1);
    // The styles build on each other by copying: value adds blue to onPicture, and name adds
    // centring to value. A change to onPicture therefore reaches all four.
    const CaptionLabel::Style onPicture{.autoSize = true, .transparent = true};
    CaptionLabel::Style value = onPicture;
    value.colour = blue;
    CaptionLabel::Style name = value;
    name.centred = true;
    CaptionLabel::Style maximum = onPicture;
    maximum.colour = black;
    // These are children of the picture, so their places count from its corner and they move and
    // hide with it.
    label(picture7, "Label18", tw(1050, 1155, 1260, 195), name);
    label(picture7, "Label19", "HP", tw(105, 315, 225, 195), onPicture);
    label(picture7, "Label21", tw(420, 315, 315, 195), value);
    label(picture7, "Label23", "/", tw(735, 315, 75, 195), onPicture);
    label(picture7, "Label22", tw(840, 315, 315, 195), maximum);
    label(picture7, "Label20", "MP", tw(105, 630, 240, 195), onPicture);
    picture(picture7, "Picture6", tw(1260, 210, 855, 855), spriteBox);
    picture(picture7, "Picture5", tw(1260, 1995, 855, 855), spriteBox);

    // The buttons belong to the frame, not the picture, yet they stand within the picture's area.
    // They must be made after Picture7 to lie over it.
    button(frame4, "Command7", tw(3780, 1995, 750, 330));
    button(frame4, "Command8_0", tw(3780, 2415, 750, 330));
    button(frame4, "Command9", tw(3780, 2835, 750, 330));
}

void buildItemsPanel(QWidget* client) {
    QGroupBox* frame5 = frame(client, "Frame5", title("Frame5"), tw(105, 105, 4740, 3375));

    const CaptionLabel::Style plain{.autoSize = true, .font = itemsFont()};
    CaptionLabel::Style count = plain;
    count.colour = blue;
    count.centred = true;
    label(frame5, "Label24", "Item Name", tw(210, 210, 1125, 240), plain);
    label(frame5, "Label25", "Amount Owned", tw(1785, 210, 1545, 240), plain);
    // Each item on its line, 420 twips apart: its button, an "=" and its
    // count. The "=" labels by line, as the window names them.
    constexpr const char* equals[] = {"Label29_0", "Label30", "Label29_1", "Label29_2", "Label31"};
    static_assert(std::size(equals) == shownItemCount,
                  "each line of the items panel has its \"=\"");
    for (const ItemRow& r : itemRows) {
        // A negative line marks an item with no place on this panel. It has to be skipped before
        // the line is used as an index into equals.
        if (r.line < 0)
            continue;
        const int top = 945 + 420 * r.line;
        button(frame5, r.button, tw(210, top, 1170, 330));
        label(frame5, equals[r.line], "=", tw(1575, top, 135, 240), plain);
        label(frame5, labelName(r.label), tw(1890, top, 885, 240), count);
    }
    button(frame5, "Command16", tw(3675, 2625, 855, 330));
}

void buildStatusPanel(QWidget* client) {
    QGroupBox* frame3 = frame(client, "Frame3", QStringLiteral("Info"), tw(4935, 105, 1695, 2010));
    const CaptionLabel::Style value{.colour = blue};
    const CaptionLabel::Style growing{.autoSize = true};
    const CaptionLabel::Style growingValue{.colour = blue, .autoSize = true};
    const CaptionLabel::Style slash{.colour = navy};
    // A long name runs on under "Lv:" and the level, which lie over it.
    label(frame3, "Label11", tw(105, 210, 570, 195), growingValue);
    label(frame3, "Label12", "Lv:", tw(1050, 210, 330, 225));
    label(frame3, "Label13", tw(1365, 210, 180, 195), growingValue);
    label(frame3, "Label3", "HP", tw(105, 420, 330, 225));
    label(frame3, "Label5", tw(525, 420, 435, 225), value);
    // The slash's box reaches from 945 to 1170 and Label8 starts at 1050, so they overlap. Label8
    // is made later and lies on top; the MP line below has the same arrangement.
    label(frame3, "Label7_0", "/", tw(945, 420, 225, 225), slash);
    label(frame3, "Label8", tw(1050, 420, 435, 225));
    label(frame3, "Label4", "MP", tw(105, 630, 330, 225));
    label(frame3, "Label6", tw(525, 630, 435, 225), value);
    label(frame3, "Label7_1", "/", tw(945, 630, 225, 225), slash);
    label(frame3, "Label9", tw(1050, 630, 435, 225));
    label(frame3, "Label16", "Exp", tw(105, 1470, 270, 195), growing);
    label(frame3, "Label17", tw(525, 1470, 345, 195), growingValue);
    label(frame3, "Label14", "Gold", tw(105, 1680, 330, 225));
    // Only 6 pixels wide to begin with: it depends on the growing style to make room for the
    // amount.
    label(frame3, "Label15", tw(525, 1680, 90, 195), growingValue);
}

void buildDirectionPad(QWidget* client) {
    QGroupBox* frame2 =
        frame(client, "Frame2", QStringLiteral("D-Pad"), tw(4935, 2205, 1695, 1275));
    struct Pad {
        const char* name;
        int left, top;
    };
    // The buttons form a cross: top, left, right, bottom. Each is 29 pixels square but the steps
    // are 28 and 14, so neighbours overlap by one pixel and the later one covers the edge. The Tab
    // key also follows this order, since Qt's default focus order is that of creation.
    const Pad pad[] = {{"Command1", 630, 210},
                       {"Command3", 210, 420},
                       {"Command4", 1050, 420},
                       {"Command2", 630, 630}};
    for (const Pad& p : pad)
        button(frame2, p.name, tw(p.left, p.top, 435, 435));
}

void buildTestControls(QWidget* client) {
    // These sit directly on the client, below the panels' lower edge at 3480 twips, so showing or
    // hiding a panel never covers them.
    button(client, "Command8_1", tw(5670, 3570, 750, 330));
    button(client, "Command5", tw(5670, 4095, 750, 330));
    button(client, "Command18", tw(4935, 4305, 540, 435));
    button(client, "Command6", tw(1575, 3885, 1380, 435));
    button(client, "Command10", tw(1890, 4410, 855, 540));
    button(client, "Command17", tw(2835, 4410, 645, 540));
    label(client, "Label1", "a", tw(105, 4515, 225, 225));
    textBox(client, "Text1", tw(420, 4410, 330, 435));
    label(client, "Label2", "b", tw(1050, 4515, 225, 330));
    textBox(client, "Text2", tw(1365, 4410, 330, 435));
    PictureBox* picture3 = picture(client, "Picture3", tw(105, 3780, 435, 645), framedBox);
    QPalette p; // only the background; the rest comes from the window
    p.setColor(QPalette::Window, black);
    // The colour alone would not show: Qt fills a child widget's background from its palette only
    // when autoFillBackground is on, so both calls are needed.
    picture3->setPalette(p);
    picture3->setAutoFillBackground(true);
    picture(client, "Picture4", tw(735, 3780, 435, 645), framedBox);
}

void buildMenu(QMainWindow& window) {
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File"));
    // Menu entries look up their captions like buttons and need rows too; separators get only a
    // name. Nothing is connected here, so the names are what identifies the actions afterwards.
    auto item = [&](const char* name) {
        file->addAction(caption(name))->setObjectName(latin1(name));
    };
    auto separator = [&](const char* name) { file->addSeparator()->setObjectName(latin1(name)); };
    item("newgame");
    separator("lol1");
    item("SaveGame");
    item("LoadGame");
    separator("lol6");
    item("Quit");
}

} // namespace

void layOutMain1(QMainWindow& window) {
    // Each part builds its own controls; their order is the order in which
    // they lie over each other.
    QWidget* client = buildClient(window);
    // World view, battle and items must keep this order: they share one place, and a later sibling
    // lies above an earlier one. If a lookup throws midway, the controls built so far are already
    // children of the window and are destroyed with it.
    buildWorldView(client);
    buildBattlePanel(client);
    buildItemsPanel(client);
    buildStatusPanel(client);
    buildDirectionPad(client);
    buildTestControls(client);
    buildMenu(window);
}

} // namespace tarvokia
