#include "ui/qthost.h"

#include "ui/main1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>

#include <chrono>
#include <sys/stat.h>

namespace tarvokia {

QtBitmap::QtBitmap(QImage img) : image(std::move(img)) {
    sprite = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < sprite.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(sprite.scanLine(y));
        for (int x = 0; x < sprite.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == 0x00FF00FFu)
                line[x] = 0;
    }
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

std::shared_ptr<const Bitmap> QtHost::readPicture(const std::string& tail) {
    const QString path = picturePath(tail);
    const QByteArray native = QFile::encodeName(path);
    Decoded& d = pictures_[tail];

    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        d = Decoded{};
        return nullptr;
    }
    // The file as it was at the last decode: the same image.
    if (d.valid && d.dev == st.st_dev && d.ino == st.st_ino && d.size == st.st_size &&
        d.mtimeSec == st.st_mtim.tv_sec && d.mtimeNsec == st.st_mtim.tv_nsec &&
        d.ctimeSec == st.st_ctim.tv_sec && d.ctimeNsec == st.st_ctim.tv_nsec)
        return d.bitmap;

    d.valid = true;
    d.dev = st.st_dev;
    d.ino = st.st_ino;
    d.size = st.st_size;
    d.mtimeSec = st.st_mtim.tv_sec;
    d.mtimeNsec = st.st_mtim.tv_nsec;
    d.ctimeSec = st.st_ctim.tv_sec;
    d.ctimeNsec = st.st_ctim.tv_nsec;
    QImage img(path);
    d.bitmap = img.isNull() ? nullptr : std::make_shared<const QtBitmap>(std::move(img));
    return d.bitmap;
}

void QtHost::closeMain() {
    if (Main1* m = main())
        m->close();
}

} // namespace tarvokia
