// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main1.h"

#include "core/pictures.h"
#include "play/controls.h"
#include "play/startup.h"
#include "ui/fonts.h"
#include "ui/form1.h"
#include "ui/icon.h"
#include "ui/looks.h"
#include "ui/picturebox.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QtGlobal>

#include <string_view>

namespace tarvokia {

namespace {

// Places and sizes are laid out in twips; fifteen make one logical pixel.
QRect tw(int left, int top, int width, int height) {
    return {left / 15, top / 15, width / 15, height / 15};
}

const QColor blue(0x00, 0x00, 0xFF);
const QColor navy(0x00, 0x00, 0x80);
const QColor black(0x00, 0x00, 0x00);

constexpr PictureBox::Style framedBox{.border = true};
// Takes its picture's size and sees through magenta.
constexpr PictureBox::Style spriteBox{.border = false, .autoSize = true, .sprite = true};

// What the window shows before start-up runs.
const Screen atCreation{};

QString latin1(const char* s) {
    return QString::fromLatin1(s);
}

} // namespace

struct Main1::LabelLink {
    CaptionLabel* label;
    std::string Screen::*field;
    std::string shown;
};

struct Main1::PictureLink {
    PictureBox* box;
    Picture Screen::*field;
};

struct Main1::SpriteLink {
    PictureBox* box;
    Sprite Screen::*field;
    int left; // twips
    int top;
};

// A panel shown or hidden, a button enabled or disabled.
struct Main1::SwitchLink {
    QWidget* widget;
    bool Screen::*field;
    void (QWidget::*apply)(bool);
    bool state;
};

struct Main1::TextLink {
    QLineEdit* box;
    TextBox Screen::*field;
    std::uint64_t writes;
};

Main1::Main1(bool sleeps, std::shared_ptr<QtHost> host)
    : host_(host ? std::move(host) : std::make_shared<QtHost>()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("Main1"));
    setWindowTitle(QStringLiteral("Tarvokia - Ombrelin"));
    if (const QIcon icon = gameIcon(); !icon.isNull())
        setWindowIcon(icon);
    setFont(windowFont());
    host_->serve({.widget = this,
                  .beforeDialog = [this] { sync(); },
                  .afterDialog = [this] { wakeClock(); },
                  .close = [this] { close(); },
                  .picturesChanged = [this] { wakeClock(); }});
    game_ = std::make_unique<Game>(*host_);
    elapsed_.start();
    clock_ = std::make_unique<GameClock>(game_->screen, sleeps);

    QWidget* client = buildClient();
    buildWorldView(client);
    buildBattlePanel(client);
    buildItemsPanel(client);
    buildStatusPanel(client);
    buildDirectionPad(client);
    buildTestControls(client);
    buildClock();
    buildMenu();
    connectControls();
    useClassicColours(this);
    // Now that every label is in place, each sees what lies over it.
    for (CaptionLabel* l : findChildren<CaptionLabel*>())
        l->fit();
    // The layout is absolute: the window keeps its size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(1605 / 15, 1800 / 15);

    Main1_Load(*game_);
    sync();
}

Main1::~Main1() {
    wake_->stop();
}

QGroupBox* Main1::frame(QWidget* parent, const char* name, const char* title, QRect r) {
    auto* f = new QGroupBox(QString::fromUtf8(title), parent);
    f->setObjectName(latin1(name));
    f->setGeometry(r);
    useClassicFrame(f);
    // A panel covers whatever lies below it.
    f->setAutoFillBackground(true);
    return f;
}

QPushButton* Main1::button(QWidget* parent, const char* name, const char* caption, QRect r) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(latin1(name));
    b->setGeometry(r);
    return b;
}

PictureBox* Main1::picture(QWidget* parent, const char* name, QRect r, PictureBox::Style style) {
    auto* p = new PictureBox(parent, style);
    p->setObjectName(latin1(name));
    p->setGeometry(r);
    return p;
}

CaptionLabel* Main1::label(QWidget* parent, const char* name, const char* caption, QRect r,
                           const CaptionLabel::Style& style) {
    auto* l = new CaptionLabel(parent, r, style, QString::fromUtf8(caption));
    l->setObjectName(latin1(name));
    return l;
}

CaptionLabel* Main1::label(QWidget* parent, const char* name, QRect r,
                           const CaptionLabel::Style& style) {
    return label(parent, name, "", r, style);
}

QLineEdit* Main1::textBox(QWidget* parent, const char* name, QRect r) {
    auto* t = new QLineEdit(parent);
    t->setObjectName(latin1(name));
    t->setGeometry(r);
    return t;
}

void Main1::shownBy(QWidget* w, bool Screen::*field) {
    const bool shown = atCreation.*field;
    w->setVisible(shown);
    switches_.push_back({w, field, &QWidget::setVisible, shown});
}

void Main1::enabledBy(QWidget* w, bool Screen::*field) {
    const bool enabled = atCreation.*field;
    w->setEnabled(enabled);
    switches_.push_back({w, field, &QWidget::setEnabled, enabled});
}

QWidget* Main1::buildClient() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(6750 / 15, 4995 / 15);
    setCentralWidget(client);

    // A rectangle that lies under the world view and is never seen.
    auto* shape1 = new QFrame(client);
    shape1->setObjectName(QStringLiteral("Shape1"));
    shape1->setFrameStyle(QFrame::Box | QFrame::Plain);
    shape1->setGeometry(tw(2730, 2205, 1275, 540));
    return client;
}

void Main1::buildWorldView(QWidget* client) {
    QGroupBox* frame1 = frame(client, "Frame1", "World View", tw(105, 105, 4740, 3375));
    picture(frame1, "picture2", tw(105, 210, 4530, 3060), framedBox);
    const Sprite& hero = atCreation.Picture1;
    picture(frame1, "Picture1", tw(hero.left, hero.top, 375, 585), spriteBox);
}

void Main1::buildBattlePanel(QWidget* client) {
    QGroupBox* frame4 = frame(client, "Frame4", "Battle Sequence", tw(105, 105, 4740, 3375));

    // The backdrop, with the monster's name and hit points written straight
    // onto the picture, and the two fighters over it.
    PictureBox* picture7 = picture(frame4, "Picture7", tw(105, 210, 4530, 3060), framedBox);
    auto* line1 = new QFrame(picture7);
    line1->setObjectName(QStringLiteral("Line1"));
    line1->setFrameStyle(QFrame::HLine | QFrame::Plain);
    line1->setLineWidth(1);
    line1->setGeometry(735 / 15, 1575 / 15, (2835 - 735) / 15, 1);
    const CaptionLabel::Style onPicture{.autoSize = true, .transparent = true};
    CaptionLabel::Style value = onPicture;
    value.colour = blue;
    CaptionLabel::Style name = value;
    name.centred = true;
    CaptionLabel::Style maximum = onPicture;
    maximum.colour = black;
    label(picture7, "Label18", tw(1050, 1155, 1260, 195), name);
    label(picture7, "Label19", "HP", tw(105, 315, 225, 195), onPicture);
    label(picture7, "Label21", tw(420, 315, 315, 195), value);
    label(picture7, "Label23", "/", tw(735, 315, 75, 195), onPicture);
    label(picture7, "Label22", tw(840, 315, 315, 195), maximum);
    label(picture7, "Label20", "MP", tw(105, 630, 240, 195), onPicture);
    picture(picture7, "Picture6", tw(1260, 210, 855, 855), spriteBox);
    picture(picture7, "Picture5", tw(1260, 1995, 855, 855), spriteBox);

    button(frame4, "Command7", "Atack", tw(3780, 1995, 750, 330));
    button(frame4, "Command8_0", "Items", tw(3780, 2415, 750, 330));
    button(frame4, "Command9", "Run", tw(3780, 2835, 750, 330));
}

void Main1::buildItemsPanel(QWidget* client) {
    QGroupBox* frame5 = frame(client, "Frame5", "Items", tw(105, 105, 4740, 3375));

    const CaptionLabel::Style plain{.autoSize = true, .font = itemsFont()};
    CaptionLabel::Style count = plain;
    count.colour = blue;
    count.centred = true;
    label(frame5, "Label24", "Item Name", tw(210, 210, 1125, 240), plain);
    label(frame5, "Label25", "Amount Owned", tw(1785, 210, 1545, 240), plain);
    struct Row {
        int top;
        const char* button;
        const char* caption;
        const char* equals;
        const char* count;
    };
    const Row rows[] = {
        {945, "Command11", "Healing Herb", "Label29_0", "Label26"},
        {1365, "Command13", "Antidote", "Label30", "Label27"},
        {1785, "Command14", "Elixer", "Label29_1", "Label32"},
        {2205, "Command15", "Either", "Label29_2", "Label33"},
        {2625, "Command12", "Tent", "Label31", "Label28"},
    };
    for (const Row& r : rows) {
        button(frame5, r.button, r.caption, tw(210, r.top, 1170, 330));
        label(frame5, r.equals, "=", tw(1575, r.top, 135, 240), plain);
        label(frame5, r.count, tw(1890, r.top, 885, 240), count);
    }
    button(frame5, "Command16", "Back", tw(3675, 2625, 855, 330));
}

void Main1::buildStatusPanel(QWidget* client) {
    QGroupBox* frame3 = frame(client, "Frame3", "Info", tw(4935, 105, 1695, 2010));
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
    label(frame3, "Label7_0", "/", tw(945, 420, 225, 225), slash);
    label(frame3, "Label8", tw(1050, 420, 435, 225));
    label(frame3, "Label4", "MP", tw(105, 630, 330, 225));
    label(frame3, "Label6", tw(525, 630, 435, 225), value);
    label(frame3, "Label7_1", "/", tw(945, 630, 225, 225), slash);
    label(frame3, "Label9", tw(1050, 630, 435, 225));
    label(frame3, "Label16", "Exp", tw(105, 1470, 270, 195), growing);
    label(frame3, "Label17", tw(525, 1470, 345, 195), growingValue);
    label(frame3, "Label14", "Gold", tw(105, 1680, 330, 225));
    label(frame3, "Label15", tw(525, 1680, 90, 195), growingValue);
}

void Main1::buildDirectionPad(QWidget* client) {
    QGroupBox* frame2 = frame(client, "Frame2", "D-Pad", tw(4935, 2205, 1695, 1275));
    struct Pad {
        const char* name;
        const char* caption;
        int left, top;
    };
    const Pad pad[] = {{"Command1", "N", 630, 210},
                       {"Command3", "W", 210, 420},
                       {"Command4", "E", 1050, 420},
                       {"Command2", "S", 630, 630}};
    for (const Pad& p : pad)
        button(frame2, p.name, p.caption, tw(p.left, p.top, 435, 435));
}

void Main1::buildTestControls(QWidget* client) {
    button(client, "Command8_1", "Items", tw(5670, 3570, 750, 330));
    button(client, "Command5", "Exit", tw(5670, 4095, 750, 330));
    button(client, "Command18", "Command18", tw(4935, 4305, 540, 435));
    button(client, "Command6", "fight now", tw(1575, 3885, 1380, 435));
    button(client, "Command10", "exp ++", tw(1890, 4410, 855, 540));
    button(client, "Command17", "Hp ++", tw(2835, 4410, 645, 540));
    label(client, "Label1", "a", tw(105, 4515, 225, 225));
    textBox(client, "Text1", tw(420, 4410, 330, 435));
    label(client, "Label2", "b", tw(1050, 4515, 225, 330));
    textBox(client, "Text2", tw(1365, 4410, 330, 435));
    PictureBox* picture3 = picture(client, "Picture3", tw(105, 3780, 435, 645), framedBox);
    QPalette p; // only the background; the rest comes from the window
    p.setColor(QPalette::Window, black);
    picture3->setPalette(p);
    picture3->setAutoFillBackground(true);
    picture(client, "Picture4", tw(735, 3780, 435, 645), framedBox);
}

void Main1::buildClock() {
    // The game clock wakes the window, at the millisecond, for its next tick.
    wake_ = new QTimer(this);
    wake_->setObjectName(QStringLiteral("clock"));
    wake_->setTimerType(Qt::PreciseTimer);
    wake_->setSingleShot(true);
    connect(wake_, &QTimer::timeout, this, &Main1::onClock);
}

void Main1::buildMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File"));
    auto item = [&](const char* name, const char* caption) {
        file->addAction(QString::fromUtf8(caption))->setObjectName(latin1(name));
    };
    auto separator = [&](const char* name) { file->addSeparator()->setObjectName(latin1(name)); };
    item("newgame", "&New Game");
    separator("lol1");
    item("SaveGame", "&Save Game");
    item("LoadGame", "&Load Saved Game");
    separator("lol6");
    item("Quit", "&Quit");
}

template <class Widget> Widget* Main1::widget(const char* name) {
    auto* w = findChild<Widget*>(latin1(name));
    // A row of the wiring table without its widget would leave a control of
    // the game dead: the window does not start without it, in any build.
    if (!w)
        qFatal("The window has no %s for the game's wiring: it cannot start.", name);
    return w;
}

void Main1::connectControls() {
    // The rules show and hide the panels of the wiring table...
    for (const PanelRow& p : panels)
        shownBy(widget<QGroupBox>(p.name), p.shown);
    // ...write its labels, its text boxes and the pictures its boxes show,
    // and move the hero sprite...
    for (const LabelRow& r : labels) {
        const std::string& first = atCreation.*r.field;
        auto* l = widget<CaptionLabel>(r.name);
        l->setCaption(QString::fromStdString(first));
        labels_.push_back({l, r.field, first});
    }
    for (const TextRow& r : textBoxes) {
        const TextBox& first = atCreation.*r.field;
        auto* t = widget<QLineEdit>(r.name);
        t->setText(QString::fromStdString(first.text));
        texts_.push_back({t, r.field, first.writes});
    }
    for (const PictureRow& r : pictureBoxes)
        pictures_.push_back({widget<PictureBox>(r.name), r.field});
    for (const SpriteRow& r : sprites) {
        const Sprite& first = atCreation.*r.field;
        sprites_.push_back({widget<PictureBox>(r.name), r.field, first.left, first.top});
    }
    // ...every control of it runs its handler, and the rules enable the ones
    // it says; Command18's dialog is the window's.
    for (const ControlRow& c : controls) {
        if (c.menu) {
            connect(widget<QAction>(c.name), &QAction::triggered, this,
                    [this, h = c.handler] { run(h); });
            continue;
        }
        auto* b = widget<QPushButton>(c.name);
        if (c.handler)
            connect(b, &QPushButton::clicked, this, [this, h = c.handler] { run(h); });
        else
            connect(b, &QPushButton::clicked, this, &Main1::openForm1);
        if (c.enabled)
            enabledBy(b, c.enabled);
    }
}

template <class Handler> void Main1::run(Handler&& h) {
    if (closed_)
        return;
    h(*game_);
    outside();
}

std::uint64_t Main1::now() const {
    return static_cast<std::uint64_t>(elapsed_.elapsed());
}

bool Main1::runTick(int n) {
    // No rule runs in the middle of another: a tick that falls due while a
    // dialog is open is dropped.
    if (closed_ || host_->inDialog() || n < 1 || n > static_cast<int>(timers.size()))
        return false;
    const TickWitness before(*game_, host_->calls());
    timer(n).handler(*game_);
    if (closed_)
        return true;
    sync();
    if (n == 1 && !statusTicked_) {
        statusTicked_ = true;
        if (shownOnce_)
            QTimer::singleShot(0, this, &Main1::reportAtStart);
    }
    return before.changed(*game_, host_->calls());
}

bool Main1::tickWouldChange(int n) const {
    // No look ahead while ticks are dropped; and the first status tick
    // also has the window report the pictures, so it runs for real.
    if (closed_ || host_->inDialog() || n < 1 || n > static_cast<int>(timers.size()) ||
        (n == 1 && !statusTicked_))
        return true;
    return tarvokia::tickWouldChange(*game_, timer(n).handler);
}

void Main1::tick(int n) {
    if (runTick(n) && !closed_) {
        clock_->wake(now());
        arm();
    }
}

void Main1::holdClock() {
    held_ = true;
    wake_->stop();
}

void Main1::outside() {
    if (closed_)
        return;
    sync();
    wakeClock();
}

void Main1::wakeClock() {
    if (closed_)
        return;
    const std::uint64_t t = now();
    clock_->sync(t);
    clock_->wake(t);
    arm();
}

void Main1::onClock() {
    if (closed_ || held_ || inClock_)
        return;
    inClock_ = true;
    clock_->fireDue(now(), [this](int n) { return runTick(n); });
    clock_->lookAhead(now(), [this](int n) { return tickWouldChange(n); });
    inClock_ = false;
    arm();
}

void Main1::arm() {
    if (closed_ || held_ || inClock_)
        return;
    clock_->sync(now());
    const auto next = clock_->next();
    if (!next) {
        wake_->stop(); // every running timer is settled: sleep
        return;
    }
    // To the nanosecond, so the wake-up comes at the very millisecond due.
    const qint64 at = static_cast<qint64>(*next) * 1000000;
    const qint64 ns = elapsed_.nsecsElapsed();
    wake_->start(at > ns ? static_cast<int>((at - ns + 999999) / 1000000) : 0);
}

void Main1::sync() {
    if (closed_)
        return;
    const Screen& s = game_->screen;

    for (LabelLink& l : labels_) {
        const std::string& want = s.*(l.field);
        if (want == l.shown)
            continue;
        l.shown = want;
        l.label->setCaption(QString::fromStdString(want));
    }

    for (PictureLink& p : pictures_)
        p.box->setPicture((s.*(p.field)).bitmap);
    for (SpriteLink& p : sprites_) {
        const Sprite& want = s.*(p.field);
        p.box->setPicture(want.picture.bitmap);
        if (want.left != p.left || want.top != p.top) {
            p.left = want.left;
            p.top = want.top;
            p.box->move(p.left / 15, p.top / 15);
        }
    }

    for (SwitchLink& k : switches_) {
        if (s.*(k.field) == k.state)
            continue;
        k.state = s.*(k.field);
        (k.widget->*(k.apply))(k.state);
    }

    // Every write shows, even of the same text over what the player typed.
    for (TextLink& t : texts_) {
        const TextBox& want = s.*(t.field);
        if (want.writes == t.writes)
            continue;
        t.writes = want.writes;
        t.box->setText(QString::fromStdString(want.text));
    }

    // A rule that starts or stops a timer, or gives it a new interval (the
    // clock takes note of a tick's own as it goes on).
    if (!inClock_ && clock_->sync(now()))
        arm();
}

Form1* Main1::form1() const {
    return form1_.data();
}

void Main1::openForm1() {
    if (closed_)
        return;
    if (!form1_)
        form1_ = new Form1(host_);
    form1_->show();
    form1_->raise();
    form1_->activateWindow();
}

void Main1::closeEvent(QCloseEvent* e) {
    // Closing asks nothing and saves nothing; the game goes with the window.
    closed_ = true;
    wake_->stop();
    e->accept();
}

void Main1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // The pictures are reported once the window shows the game's values,
    // after the first status tick, never over the labels' first captions.
    if (statusTicked_)
        QTimer::singleShot(0, this, &Main1::reportAtStart);
}

void Main1::tellAtStart(const QString& text) {
    toTell_ << text;
    if (reported_)
        QTimer::singleShot(0, this, &Main1::reportAtStart);
}

void Main1::reportAtStart() {
    if (closed_)
        return;
    if (!reported_) {
        reported_ = true;
        reportPictures();
    }
    while (!toTell_.isEmpty() && !closed_) {
        const QString text = toTell_.takeFirst();
        qWarning("%s", qPrintable(text));
        host_->message(text.toStdString());
    }
}

void Main1::reportPictures() {
    QStringList missing;
    QStringList unreadable; // there, but no picture can be made of them
    for (std::string_view tail : pics::all) {
        const std::string t(tail);
        if (host_->readPicture(t))
            continue;
        const QString path = host_->picturePath(t);
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        (host_->pictureMissing(t) ? missing : unreadable) << name;
    }
    if (missing.isEmpty() && unreadable.isEmpty())
        return;
    const QString names = QStringLiteral(", ");
    QString text;
    if (!missing.isEmpty())
        text += QStringLiteral("Some pictures of the game are missing from %1: %2. ")
                    .arg(host_->folder() + QStringLiteral("/bmp"), missing.join(names));
    if (!unreadable.isEmpty())
        text += QStringLiteral("These cannot be read: %1. ").arg(unreadable.join(names));
    text += QStringLiteral("The game goes on without them.");
    qWarning("%s", qPrintable(text));
    host_->message(text.toStdString());
}

} // namespace tarvokia
