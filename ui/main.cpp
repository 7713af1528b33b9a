// SPDX-License-Identifier: GPL-3.0-or-later
// The game's command: its own options are answered before Qt starts, so
// that --help and --version need no display; Qt's options go on to Qt.
#include "ui/diskworker.h"
#include "ui/icon.h"
#include "ui/main1.h"
#include "ui/windowmanager.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* usage = R"(Usage: tarvokia [OPTION]...
A small role-playing game in one window: walk the world, fight its monsters
and grow stronger. The game is saved in the folder it is started in; the
desktop menu starts it in )" TARVOKIA_MENU_SAVE_FOLDER R"( (or in
)" TARVOKIA_MENU_SAVE_FOLDER_SET R"( where that is set).

  -h, --help       show this help and exit
  -V, --version    show the version and exit

The options of every Qt program are taken too, such as -platform NAME and
-style NAME. The manual page tarvokia(6) says more, and its section
ENVIRONMENT names what can be set, such as QT_SCALE_FACTOR=2 for a window
twice as large.
)";

// Qt's own options, which Qt takes out of the command line when it starts:
// those that take the next word as their value, and those that stand alone.
// They are written out here because Qt says them only in its documentation
// and takes them only while its application starts, which needs a display.
constexpr std::string_view qtWithValue[] = {
    "-platform",        "-platformpluginpath", "-platformtheme", "-plugin",
    "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle",  "-session",
    "-display",         "-geometry",           "-title",         "-name",
    "-style",           "-stylesheet"};
constexpr std::string_view qtAlone[] = {"-reverse", "-widgetcount", "-testability",
                                        "-nograb",  "-dograb",      "-sync"};
// Those that also take their value after '='.
constexpr std::string_view qtWithEquals[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};

enum class Asked { Play, Help, Version, Refused };

void refuse(const std::string& what) {
    std::fprintf(stderr, "tarvokia: %s\nTry 'tarvokia --help' for more information.\n",
                 what.c_str());
}

// Reads the command line as far as the first option that decides: the
// game's own options answer at once, a word nobody knows is refused.
Asked readCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help")
            return Asked::Help;
        if (arg == "-V" || arg == "--version")
            return Asked::Version;
        // Qt reads "--platform" as "-platform".
        std::string_view qt = arg;
        if (qt.starts_with("--"))
            qt.remove_prefix(1);
        bool known = false;
        for (std::string_view o : qtAlone)
            known = known || qt == o;
        for (std::string_view o : qtWithEquals)
            known = known || (qt.starts_with(o) && qt.size() > o.size());
        for (std::string_view o : qtWithValue) {
            if (qt == o) {
                if (i + 1 == argc) {
                    refuse("option '" + std::string(arg) + "' needs a value");
                    return Asked::Refused;
                }
                ++i;
                known = true;
            }
        }
        if (known)
            continue;
        if (arg.starts_with("-"))
            refuse("unknown option '" + std::string(arg) + "'");
        else
            refuse("unexpected argument '" + std::string(arg) + "'");
        return Asked::Refused;
    }
    return Asked::Play;
}

// While Qt starts, what it says is held back: where it finds no display it
// says so in three messages and aborts the program. The game says it in one
// line instead and ends with status 1; once the window can be shown, what
// Qt said goes out as it would have.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::vector<HeldMessage>* held = nullptr;
QtMessageHandler qtsOwn = nullptr;

void holdWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        held->push_back({type, context.category ? context.category : "", text});
        return;
    }
    // The first thing Qt said is the reason; its last is a long paragraph
    // about reinstalling, which is no help to a player without a display.
    QString reason = held->empty() ? text : held->front().text;
    reason = reason.section(QLatin1Char('\n'), 0, 0).trimmed();
    const char* display = std::getenv("DISPLAY");
    const bool noDisplayNamed =
        std::getenv("WAYLAND_DISPLAY") == nullptr && (display == nullptr || *display == 0);
    if (reason == QLatin1String("could not connect to display") && noDisplayNamed)
        reason = QStringLiteral("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    std::fprintf(stderr, "tarvokia: cannot open the game's window: %s\n", qPrintable(reason));
    std::fflush(stderr);
    std::_Exit(1);
}

void startingQt() {
    held = new std::vector<HeldMessage>;
    qtsOwn = qInstallMessageHandler(holdWhileStarting);
}

void qtStarted() {
    qInstallMessageHandler(qtsOwn);
    for (const HeldMessage& m : *held) {
        const QMessageLogContext context(nullptr, 0, nullptr,
                                         m.category.empty() ? nullptr : m.category.c_str());
        qtsOwn(m.type, context, m.text);
    }
    delete held;
    held = nullptr;
}

// Started from the menu, the game runs in a folder of its own for the saved
// game, which the menu's launcher makes. Where it could not, the launcher
// says why, and the game tells the player, with the folder it saves in
// instead and, where the launcher has given it a temporary one, that a game
// saved there does not last.
QString saveFolderProblem() {
    const QByteArray problem = qgetenv("TARVOKIA_SAVE_FOLDER_PROBLEM");
    const bool temporary = !qgetenv("TARVOKIA_SAVE_FOLDER_TEMPORARY").isEmpty();
    qunsetenv("TARVOKIA_SAVE_FOLDER_PROBLEM");
    qunsetenv("TARVOKIA_SAVE_FOLDER_TEMPORARY");
    if (problem.isEmpty())
        return {};
    QString text = QStringLiteral("The game cannot keep its saved game in a folder of its own: %1. "
                                  "It saves in %2 instead")
                       .arg(QString::fromLocal8Bit(problem), QDir::currentPath());
    if (temporary)
        text += QStringLiteral(", a temporary folder: a game saved there may be lost when you "
                               "log out or the computer starts again");
    return text + QLatin1Char('.');
}

} // namespace

int main(int argc, char** argv) {
    switch (readCommandLine(argc, argv)) {
    case Asked::Help:
        std::fputs(usage, stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case Asked::Version:
        std::printf("tarvokia %s\n", TARVOKIA_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case Asked::Refused:
        return 2;
    case Asked::Play:
        break;
    }

    startingQt();
    int rc = 0;
    {
        QApplication app(argc, argv);
        qtStarted();
        QApplication::setWindowIcon(tarvokia::gameIcon());
        QApplication::setDesktopFileName(QStringLiteral(TARVOKIA_APP_ID)); // from the build
        QPointer<tarvokia::Main1> main1 = new tarvokia::Main1(true);
        main1->show();
        tarvokia::takeTheKeyboardOnceShown(main1);
        if (const QString problem = saveFolderProblem(); !problem.isEmpty())
            main1->tellAtStart(problem);
        rc = QApplication::exec();
        delete main1.data();
    }
    // The window is gone. A job of the disk that still hangs (a save folder
    // whose server is gone) is not waited for: the program ends here, and a
    // save cut short is finished from its note by the next load.
    if (tarvokia::DiskWorker::leftHanging() > 0) {
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
