#include "ui/main1.h"

#include "battle/combat.h"
#include "battle/encounters.h"
#include "core/controls.h"
#include "core/devcontrols.h"
#include "core/newgame.h"
#include "core/pictures.h"
#include "core/startup.h"
#include "core/statustick.h"
#include "items/items.h"
#include "persist/saveload.h"
#include "ui/fonts.h"
#include "ui/form1.h"
#include "ui/icon.h"
#include "ui/picturebox.h"
#include "world/walking.h"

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

// A label; one that sizes itself grows with its caption so that the whole
// text shows, but never gets smaller than its laid-out size.
class CaptionLabel : public QLabel {
  public:
    CaptionLabel(QWidget* parent, QRect r, bool autoSize) : QLabel(parent), autoSize_(autoSize) {
        setTextFormat(Qt::PlainText);
        setGeometry(r);
        base_ = r.size();
    }

    void setCaption(const QString& text) {
        setText(text);
        fit();
    }

    void fit() {
        if (!autoSize_)
            return;
        const QSize hint = sizeHint();
        const QSize want(qMax(base_.width(), hint.width()), qMax(base_.height(), hint.height()));
        if (want != size())
            resize(want);
    }

  private:
    bool autoSize_;
    QSize base_;
};

} // namespace

struct Main1::LabelLink {
    QLabel* label;
    std::string Screen::*field;
    std::string shown;
};

struct Main1::PictureLink {
    PictureBox* box;
    Picture Screen::*field;
};

Main1::Main1(std::shared_ptr<QtHost> host)
    : host_(host ? std::move(host) : std::make_shared<QtHost>()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("Main1"));
    setWindowTitle(QStringLiteral("Tarvokia - Ombrelin"));
    if (const QIcon icon = gameIcon(); !icon.isNull())
        setWindowIcon(icon);
    setFont(windowFont());
    host_->serve({.widget = this,
                  .beforeDialog = [this] { sync(); },
                  .afterDialog = [this] { outside(); },
                  .close = [this] { close(); },
                  .picturesChanged = [this] { outside(); }});
    game_ = std::make_unique<Game>(*host_);
    elapsed_.start();
    clock_ = std::make_unique<GameClock>(game_->screen);

    build();
    buildMenu();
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
    f->setObjectName(QString::fromUtf8(name));
    f->setGeometry(r);
    // A panel covers whatever lies below it.
    f->setAutoFillBackground(true);
    return f;
}

QPushButton* Main1::button(QWidget* parent, const char* name, const char* caption, QRect r) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(r);
    return b;
}

// A picture box: a framed one that keeps its size, or a borderless sprite
// that takes the size of its picture and sees through magenta.
PictureBox* Main1::picture(QWidget* parent, const char* name, QRect r, bool sprite) {
    auto* p = new PictureBox(
        parent, sprite ? PictureBox::Style{.border = false, .autoSize = true, .sprite = true}
                       : PictureBox::Style{.border = true});
    p->setObjectName(QString::fromUtf8(name));
    p->setGeometry(r);
    return p;
}

QLabel* Main1::label(QWidget* parent, const char* name, const char* caption, QRect r,
                     const QColor* colour, bool centred, bool autoSize) {
    auto* l = new CaptionLabel(parent, r, autoSize);
    l->setObjectName(QString::fromUtf8(name));
    l->setAlignment(Qt::AlignTop | (centred ? Qt::AlignHCenter : Qt::AlignLeft));
    if (colour) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, *colour);
        l->setPalette(p);
    }
    l->setCaption(QString::fromUtf8(caption));
    return l;
}

void Main1::link(QLabel* l, std::string Screen::*field) {
    labels_.push_back({l, field, l->text().toStdString()});
}

void Main1::build() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(6750 / 15, 4995 / 15);
    setCentralWidget(client);

    // A rectangle that lies under the world view and is never seen.
    auto* shape1 = new QFrame(client);
    shape1->setObjectName(QStringLiteral("Shape1"));
    shape1->setFrameStyle(QFrame::Box | QFrame::Plain);
    shape1->setGeometry(tw(2730, 2205, 1275, 540));

    // The world view.
    QGroupBox* frame1 = frame(client, "Frame1", "World View", tw(105, 105, 4740, 3375));
    PictureBox* picture2 = picture(frame1, "picture2", tw(105, 210, 4530, 3060), false);
    sprite_ = picture(frame1, "Picture1", tw(2310, 1155, 375, 585), true);
    spriteLeft_ = 2310;
    spriteTop_ = 1155;
    pictures_.push_back({picture2, &Screen::picture2});

    // The battle panel.
    frame4_ = frame(client, "Frame4", "Battle Sequence", tw(105, 105, 4740, 3375));
    PictureBox* picture7 = picture(frame4_, "Picture7", tw(105, 210, 4530, 3060), false);
    pictures_.push_back({picture7, &Screen::Picture7});
    {
        auto* line1 = new QFrame(picture7);
        line1->setObjectName(QStringLiteral("Line1"));
        line1->setFrameStyle(QFrame::HLine | QFrame::Plain);
        line1->setLineWidth(1);
        line1->setGeometry(735 / 15, 1575 / 15, (2835 - 735) / 15, 1);

        link(label(picture7, "Label18", "$Monster$Name$", tw(1050, 1155, 1260, 195), &blue, true,
                   true),
             &Screen::Label18);
        label(picture7, "Label19", "HP", tw(105, 315, 225, 195), nullptr, false, true);
        link(label(picture7, "Label21", "$HP", tw(420, 315, 315, 195), &blue, false, true),
             &Screen::Label21);
        label(picture7, "Label23", "/", tw(735, 315, 75, 195), nullptr, false, true);
        link(label(picture7, "Label22", "$HP", tw(840, 315, 315, 195), &black, false, true),
             &Screen::Label22);
        label(picture7, "Label20", "MP", tw(105, 630, 240, 195), nullptr, false, true);

        pictures_.push_back(
            {picture(picture7, "Picture6", tw(1260, 210, 855, 855), true), &Screen::Picture6});
        pictures_.push_back(
            {picture(picture7, "Picture5", tw(1260, 1995, 855, 855), true), &Screen::Picture5});
    }
    command7_ = button(frame4_, "Command7", "Atack", tw(3780, 1995, 750, 330));
    QPushButton* command8a = button(frame4_, "Command8_0", "Items", tw(3780, 2415, 750, 330));
    QPushButton* command9 = button(frame4_, "Command9", "Run", tw(3780, 2835, 750, 330));
    frame4_->hide();

    // The items panel.
    frame5_ = frame(client, "Frame5", "Items", tw(105, 105, 4740, 3375));
    const QFont itemFont = itemsFont();
    auto itemLabel = [&](const char* name, const char* caption, QRect r, const QColor* c,
                         bool centred) {
        QLabel* l = label(frame5_, name, caption, r, c, centred, true);
        l->setFont(itemFont);
        static_cast<CaptionLabel*>(l)->fit();
        return l;
    };
    itemLabel("Label24", "Item Name", tw(210, 210, 1125, 240), nullptr, false);
    itemLabel("Label25", "Amount Owned", tw(1785, 210, 1545, 240), nullptr, false);
    struct Row {
        int top;
        const char* button;
        const char* caption;
        const char* equals;
        const char* count;
        std::string Screen::*field;
        void (*handler)(Game&);
    };
    const Row rows[] = {
        {945, "Command11", "Healing Herb", "Label29_0", "Label26", &Screen::Label26,
         Command11_Click},
        {1365, "Command13", "Antidote", "Label30", "Label27", &Screen::Label27, Command13_Click},
        {1785, "Command14", "Elixer", "Label29_1", "Label32", &Screen::Label32, Command14_Click},
        {2205, "Command15", "Either", "Label29_2", "Label33", &Screen::Label33, Command15_Click},
        {2625, "Command12", "Tent", "Label31", "Label28", &Screen::Label28, Command12_Click},
    };
    for (const Row& r : rows) {
        QPushButton* b = button(frame5_, r.button, r.caption, tw(210, r.top, 1170, 330));
        connect(b, &QPushButton::clicked, this, [this, h = r.handler] { run(h); });
        itemLabel(r.equals, "=", tw(1575, r.top, 135, 240), nullptr, false);
        link(itemLabel(r.count, "$amount", tw(1890, r.top, 885, 240), &blue, true), r.field);
        if (std::string_view(r.button) == "Command12") // the Tent, withheld in battle
            command12_ = b;
    }
    QPushButton* command16 = button(frame5_, "Command16", "Back", tw(3675, 2625, 855, 330));
    frame5_->hide();

    // The status panel.
    QGroupBox* frame3 = frame(client, "Frame3", "Info", tw(4935, 105, 1695, 2010));
    link(label(frame3, "Label11", "$name$", tw(105, 210, 570, 195), &blue, false, true),
         &Screen::Label11);
    label(frame3, "Label12", "Lv:", tw(1050, 210, 330, 225));
    link(label(frame3, "Label13", "$L", tw(1365, 210, 180, 195), &blue, false, true),
         &Screen::Label13);
    label(frame3, "Label3", "HP", tw(105, 420, 330, 225));
    link(label(frame3, "Label5", "$HP$", tw(525, 420, 435, 225), &blue), &Screen::Label5);
    label(frame3, "Label7_0", "/", tw(945, 420, 225, 225), &navy);
    link(label(frame3, "Label8", "$HP$", tw(1050, 420, 435, 225)), &Screen::Label8);
    label(frame3, "Label4", "MP", tw(105, 630, 330, 225));
    link(label(frame3, "Label6", "$MP$", tw(525, 630, 435, 225), &blue), &Screen::Label6);
    label(frame3, "Label7_1", "/", tw(945, 630, 225, 225), &navy);
    link(label(frame3, "Label9", "$MP$", tw(1050, 630, 435, 225)), &Screen::Label9);
    label(frame3, "Label16", "Exp", tw(105, 1470, 270, 195), nullptr, false, true);
    link(label(frame3, "Label17", "$exp", tw(525, 1470, 345, 195), &blue, false, true),
         &Screen::Label17);
    label(frame3, "Label14", "Gold", tw(105, 1680, 330, 225));
    link(label(frame3, "Label15", "$", tw(525, 1680, 90, 195), &blue, false, true),
         &Screen::Label15);

    // The direction pad.
    QGroupBox* frame2 = frame(client, "Frame2", "D-Pad", tw(4935, 2205, 1695, 1275));
    QPushButton* command1 = button(frame2, "Command1", "N", tw(630, 210, 435, 435));
    QPushButton* command3 = button(frame2, "Command3", "W", tw(210, 420, 435, 435));
    QPushButton* command4 = button(frame2, "Command4", "E", tw(1050, 420, 435, 435));
    QPushButton* command2 = button(frame2, "Command2", "S", tw(630, 630, 435, 435));

    // Controls on the window itself.
    QPushButton* command8b = button(client, "Command8_1", "Items", tw(5670, 3570, 750, 330));
    QPushButton* command5 = button(client, "Command5", "Exit", tw(5670, 4095, 750, 330));
    QPushButton* command18 = button(client, "Command18", "Command18", tw(4935, 4305, 540, 435));
    QPushButton* command6 = button(client, "Command6", "fight now", tw(1575, 3885, 1380, 435));
    QPushButton* command10 = button(client, "Command10", "exp ++", tw(1890, 4410, 855, 540));
    QPushButton* command17 = button(client, "Command17", "Hp ++", tw(2835, 4410, 645, 540));
    label(client, "Label1", "a", tw(105, 4515, 225, 225));
    text1_ = new QLineEdit(client);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setGeometry(tw(420, 4410, 330, 435));
    label(client, "Label2", "b", tw(1050, 4515, 225, 330));
    text2_ = new QLineEdit(client);
    text2_->setObjectName(QStringLiteral("Text2"));
    text2_->setGeometry(tw(1365, 4410, 330, 435));
    PictureBox* picture3 = picture(client, "Picture3", tw(105, 3780, 435, 645), false);
    {
        QPalette p = picture3->palette();
        p.setColor(QPalette::Window, black);
        picture3->setPalette(p);
        picture3->setAutoFillBackground(true);
    }
    picture(client, "Picture4", tw(735, 3780, 435, 645), false);

    // The game clock wakes the window, at the millisecond, for its next tick.
    wake_ = new QTimer(this);
    wake_->setObjectName(QStringLiteral("clock"));
    wake_->setTimerType(Qt::PreciseTimer);
    wake_->setSingleShot(true);
    connect(wake_, &QTimer::timeout, this, &Main1::onClock);

    // What each control runs.
    connect(command1, &QPushButton::clicked, this, [this] { run(Command1_Click); });
    connect(command2, &QPushButton::clicked, this, [this] { run(Command2_Click); });
    connect(command3, &QPushButton::clicked, this, [this] { run(Command3_Click); });
    connect(command4, &QPushButton::clicked, this, [this] { run(Command4_Click); });
    connect(command5, &QPushButton::clicked, this, [this] { run(Command5_Click); });
    connect(command6, &QPushButton::clicked, this, [this] { run(Command6_Click); });
    connect(command7_, &QPushButton::clicked, this, [this] { run(Command7_Click); });
    connect(command8a, &QPushButton::clicked, this,
            [this] { run([](Game& g) { Command8_Click(g, 0); }); });
    connect(command8b, &QPushButton::clicked, this,
            [this] { run([](Game& g) { Command8_Click(g, 1); }); });
    connect(command9, &QPushButton::clicked, this, [this] { run(Command9_Click); });
    connect(command10, &QPushButton::clicked, this, [this] { run(Command10_Click); });
    connect(command16, &QPushButton::clicked, this, [this] { run(Command16_Click); });
    connect(command17, &QPushButton::clicked, this, [this] { run(Command17_Click); });
    connect(command18, &QPushButton::clicked, this, &Main1::openForm1);
}

void Main1::buildMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File"));
    auto item = [&](const char* name, const char* caption, void (*handler)(Game&)) {
        QAction* a = file->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromUtf8(name));
        connect(a, &QAction::triggered, this, [this, handler] { run(handler); });
    };
    auto separator = [&](const char* name) { file->addSeparator()->setObjectName(name); };
    item("newgame", "&New Game", newgame_Click);
    separator("lol1");
    item("SaveGame", "&Save Game", SaveGame_Click);
    item("LoadGame", "&Load Saved Game", LoadGame_Click);
    separator("lol6");
    item("Quit", "&Quit", Quit_Click);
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
    timers[static_cast<std::size_t>(n - 1)].handler(*game_);
    if (closed_)
        return true;
    sync();
    return before.changed(*game_, host_->calls());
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
    const std::uint64_t t = now();
    wake_->start(*next > t ? static_cast<int>(*next - t) : 0);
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
        static_cast<CaptionLabel*>(l.label)->setCaption(QString::fromStdString(want));
    }

    for (PictureLink& p : pictures_)
        p.box->setPicture((s.*(p.field)).bitmap);
    sprite_->setPicture(s.Picture1.picture.bitmap);
    if (s.Picture1.left != spriteLeft_ || s.Picture1.top != spriteTop_) {
        spriteLeft_ = s.Picture1.left;
        spriteTop_ = s.Picture1.top;
        sprite_->move(spriteLeft_ / 15, spriteTop_ / 15);
    }

    if (s.Frame4 != frame4Shown_) {
        frame4Shown_ = s.Frame4;
        frame4_->setVisible(frame4Shown_);
    }
    if (s.Frame5 != frame5Shown_) {
        frame5Shown_ = s.Frame5;
        frame5_->setVisible(frame5Shown_);
    }
    if (s.Command7 != command7Enabled_) {
        command7Enabled_ = s.Command7;
        command7_->setEnabled(command7Enabled_);
    }
    if (s.Command12 != command12Enabled_) {
        command12Enabled_ = s.Command12;
        command12_->setEnabled(command12Enabled_);
    }

    // Every write shows, even of the same text over what the player typed.
    if (s.Text1.writes != text1Writes_) {
        text1Writes_ = s.Text1.writes;
        text1_->setText(QString::fromStdString(s.Text1.text));
    }
    if (s.Text2.writes != text2Writes_) {
        text2Writes_ = s.Text2.writes;
        text2_->setText(QString::fromStdString(s.Text2.text));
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
    QTimer::singleShot(0, this, &Main1::reportMissingPictures);
}

void Main1::reportMissingPictures() {
    if (closed_)
        return;
    QStringList missing;
    for (std::string_view tail : pics::all) {
        if (!host_->readPicture(std::string(tail))) {
            const QString t = QString::fromUtf8(tail.data(), static_cast<qsizetype>(tail.size()));
            missing << t.mid(t.lastIndexOf(QLatin1Char('\\')) + 1);
        }
    }
    if (missing.isEmpty())
        return;
    const QString text =
        QStringLiteral("Some pictures of the game are missing from %1: %2. The "
                       "game goes on without them.")
            .arg(host_->folder() + QStringLiteral("/bmp"), missing.join(QStringLiteral(", ")));
    qWarning("%s", qPrintable(text));
    host_->message(text.toStdString());
}

} // namespace tarvokia
