#include "ui/qthost.h"

#include "ui/main1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>

#include <chrono>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvokia {

QtBitmap::QtBitmap(QImage img) : image(std::move(img)) {}

const QImage& QtBitmap::sprite() const {
    if (sprite_.isNull() && !image.isNull()) {
        sprite_ = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < sprite_.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(sprite_.scanLine(y));
            for (int x = 0; x < sprite_.width(); ++x)
                if ((line[x] & 0x00FFFFFFu) == 0x00FF00FFu)
                    line[x] = 0;
        }
    }
    return sprite_;
}

// Counts the dialog as open for as long as it lives.
class QtHost::DialogScope {
  public:
    explicit DialogScope(QtHost& h) : h_(h) {
        if (Main1* m = h_.main())
            m->sync();
        ++h_.dialogs_;
    }
    ~DialogScope() { --h_.dialogs_; }
    DialogScope(const DialogScope&) = delete;
    DialogScope& operator=(const DialogScope&) = delete;

  private:
    QtHost& h_;
};

QtHost::QtHost(QString folder) : folder_(std::move(folder)) {
    if (folder_.isEmpty())
        folder_ = QCoreApplication::applicationDirPath();
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

QtHost::~QtHost() {
    if (watch_ >= 0)
        ::close(watch_);
}

void QtHost::attach(Main1* main) {
    main_ = main;
}

Main1* QtHost::main() const {
    return main_.data();
}

void QtHost::message(const std::string& text) {
    DialogScope open(*this);
    showMessage(QString::fromStdString(text));
}

std::string QtHost::input(const std::string& prompt) {
    DialogScope open(*this);
    return askText(QString::fromStdString(prompt)).toStdString();
}

namespace {

// Dialogs sit over the main window, or over whatever window is left.
QWidget* dialogParent(Main1* main) {
    if (main)
        return main;
    return QApplication::activeWindow();
}

// Plain buttons: a caption and nothing else.
void plainButtons(QWidget* dialog) {
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        b->setIcon(QIcon());
}

} // namespace

void QtHost::showMessage(const QString& text) {
    QMessageBox box(dialogParent(main()));
    box.setWindowTitle(QStringLiteral("Tarvokia"));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    plainButtons(&box);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString QtHost::askText(const QString& prompt) {
    QInputDialog dlg(dialogParent(main()));
    dlg.setWindowTitle(QStringLiteral("Tarvokia"));
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setLabelText(prompt);
    dlg.setTextValue(QString());
    dlg.setOkButtonText(QStringLiteral("OK"));
    dlg.setCancelButtonText(QStringLiteral("Cancel"));
    plainButtons(&dlg);
    dlg.setWindowModality(Qt::ApplicationModal);
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return dlg.textValue();
}

std::uint64_t QtHost::clockNow() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
}

void QtHost::reseed() {
    dice_.reseed(clockNow());
}

double QtHost::draw() {
    return dice_.draw();
}

QString QtHost::picturePath(const std::string& tail) const {
    QString t = QString::fromStdString(tail);
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!t.startsWith(QLatin1Char('/')))
        t.prepend(QLatin1Char('/'));
    return folder_ + t;
}

bool QtHost::quietSinceLastLook() {
    if (watch_ < 0)
        return false;
    alignas(inotify_event) char events[4096];
    bool any = false;
    while (::read(watch_, events, sizeof events) > 0)
        any = true;
    if (any)
        ++round_;
    return true;
}

bool QtHost::watchFolders(const QByteArray& path) {
    // A change anywhere on the way (a folder renamed, removed or replaced,
    // its permissions changed) comes as an event in the folder above it;
    // a change to the file itself, as an event in its own folder.
    constexpr std::uint32_t onTheWay = IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF |
                                       IN_MOVE_SELF | IN_ATTRIB | IN_MASK_ADD;
    constexpr std::uint32_t own = onTheWay | IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE;
    qsizetype slash = path.lastIndexOf('/');
    if (watch_ < 0 || slash < 0)
        return false;
    bool parent = true;
    while (slash >= 0) {
        const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
        if (::inotify_add_watch(watch_, folder.constData(), parent ? own : onTheWay) < 0)
            return false;
        parent = false;
        slash = slash == 0 ? -1 : path.lastIndexOf('/', slash - 1);
    }
    return true;
}

std::shared_ptr<const Bitmap> QtHost::readPicture(const std::string& tail) {
    Decoded& d = pictures_[tail];
    if (d.path.isEmpty())
        d.path = QFile::encodeName(picturePath(tail));

    // Nothing has touched the file since it was last seen: no need to look
    // at it again. This spares the timers a look at the disk on each tick.
    const bool quiet = quietSinceLastLook();
    if (quiet && d.valid && d.watched && d.seen == round_)
        if (auto shown = d.bitmap.lock())
            return shown;

    // Watch the way to the file before looking at it, so that any change
    // from now on comes as an event; once a round is enough.
    if (d.seen != round_)
        d.folders = quiet && watchFolders(d.path);
    d.seen = round_;

    struct stat st {};
    if (::stat(d.path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        d.valid = false;
        d.watched = false;
        d.bitmap.reset();
        return nullptr;
    }
    struct stat link {};
    d.watched = d.folders && ::lstat(d.path.constData(), &link) == 0 && S_ISREG(link.st_mode) &&
                link.st_nlink == 1;

    // The file as it was at the last decode: the same image.
    if (d.valid && d.dev == st.st_dev && d.ino == st.st_ino && d.size == st.st_size &&
        d.mtimeSec == st.st_mtim.tv_sec && d.mtimeNsec == st.st_mtim.tv_nsec &&
        d.ctimeSec == st.st_ctim.tv_sec && d.ctimeNsec == st.st_ctim.tv_nsec)
        if (auto shown = d.bitmap.lock())
            return shown;

    d.valid = true;
    d.dev = st.st_dev;
    d.ino = st.st_ino;
    d.size = st.st_size;
    d.mtimeSec = st.st_mtim.tv_sec;
    d.mtimeNsec = st.st_mtim.tv_nsec;
    d.ctimeSec = st.st_ctim.tv_sec;
    d.ctimeNsec = st.st_ctim.tv_nsec;
    QImage img(QFile::decodeName(d.path));
    if (img.isNull()) {
        d.bitmap.reset();
        return nullptr;
    }
    auto bitmap = std::make_shared<const QtBitmap>(std::move(img));
    d.bitmap = bitmap;
    return bitmap;
}

void QtHost::closeMain() {
    if (Main1* m = main())
        m->close();
}

} // namespace tarvokia
