// SPDX-License-Identifier: GPL-3.0-or-later
// The installed command's options, without a display: the game's own
// answer at once, a word it does not know is refused, Qt's still reach Qt,
// and with no display to show the window on the game says so and ends.
#include "installed.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvokia::test {
namespace {

const fs::path command = fs::path(TARVOKIA_STAGE) / "usr/bin/tarvokia";

constexpr const char* refusal = "\nTry 'tarvokia --help' for more information.\n";
constexpr const char* noWindow = "tarvokia: cannot open the game's window: ";

// Where a display could come from, taken away unless a case gives one.
std::map<std::string, std::optional<std::string>> noDisplay() {
    return {{"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM", std::nullopt}};
}

// A display that no X server serves: its number has no socket and no lock.
std::string displayNotThere() {
    for (int n = 4000;; ++n) {
        const std::string number = std::to_string(n);
        if (!fs::exists("/tmp/.X11-unix/X" + number) && !fs::exists("/tmp/.X" + number + "-lock")) {
            return ":" + number;
        }
    }
}

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    int exitStatus;
    std::string output;      // stdout begins with this
    std::string errorOutput; // stderr is this
    std::optional<std::string> display = std::nullopt;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLine : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, AnswersWithoutADisplay) {
    const CommandCase& c = GetParam();
    std::vector<std::string> argv = {command.string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto env = noDisplay();
    env["DISPLAY"] = c.display == "not there" ? displayNotThere() : c.display;
    ScratchDir cwd;
    ChildRun r = runFor(argv, cwd.path(), env, std::chrono::seconds(10));

    ASSERT_FALSE(r.stillRunning) << r.errorOutput;
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status) << ":\n"
                                     << r.errorOutput;
    EXPECT_EQ(WEXITSTATUS(r.status), c.exitStatus) << r.errorOutput;
    EXPECT_EQ(r.output.substr(0, c.output.size()), c.output) << r.output;
    if (c.output.empty()) {
        EXPECT_EQ(r.output, "");
    }
    if (c.errorOutput.empty() || c.errorOutput.back() == '\n') {
        EXPECT_EQ(r.errorOutput, c.errorOutput);
    } else {
        // One line whose start is known.
        EXPECT_EQ(r.errorOutput.substr(0, c.errorOutput.size()), c.errorOutput) << r.errorOutput;
        EXPECT_EQ(std::count(r.errorOutput.begin(), r.errorOutput.end(), '\n'), 1) << r.errorOutput;
    }
    // Nothing of the game is left behind where it was started.
    EXPECT_TRUE(fs::is_empty(cwd.path()));
}

const std::string usage = "Usage: tarvokia [OPTION]...\n";
const std::string version = std::string("tarvokia ") + TARVOKIA_VERSION + "\n";

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    testing::Values(
        CommandCase{"Help", {"--help"}, 0, usage, ""},
        CommandCase{"ShortHelp", {"-h"}, 0, usage, ""},
        CommandCase{"Version", {"--version"}, 0, version, ""},
        CommandCase{"ShortVersion", {"-V"}, 0, version, ""},
        CommandCase{"HelpWithADisplayThatIsNotThere", {"--help"}, 0, usage, "", "not there"},
        // Qt's options and their values are passed over on the way.
        CommandCase{"VersionAfterQtsOptions",
                    {"-platform", "xcb", "-style=Fusion", "--style", "Fusion", "-reverse", "-V"},
                    0,
                    version,
                    ""},
        CommandCase{"UnknownOption",
                    {"--frobnicate"},
                    2,
                    "",
                    std::string("tarvokia: unknown option '--frobnicate'") + refusal},
        CommandCase{"UnknownShortOption",
                    {"-x"},
                    2,
                    "",
                    std::string("tarvokia: unknown option '-x'") + refusal},
        CommandCase{"UnknownOptionBeforeHelp",
                    {"--frobnicate", "--help"},
                    2,
                    "",
                    std::string("tarvokia: unknown option '--frobnicate'") + refusal},
        CommandCase{"Argument",
                    {"player.dat"},
                    2,
                    "",
                    std::string("tarvokia: unexpected argument 'player.dat'") + refusal},
        CommandCase{"QtOptionWithoutItsValue",
                    {"-platform"},
                    2,
                    "",
                    std::string("tarvokia: option '-platform' needs a value") + refusal},
        CommandCase{"GameWithNoDisplay",
                    {},
                    1,
                    "",
                    std::string(noWindow) +
                        "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n"},
        CommandCase{"GameWithADisplayThatIsNotThere", {}, 1, "", noWindow, "not there"},
        CommandCase{"GameOnAPlatformThatIsNotThere", {"-platform", "nosuch"}, 1, "", noWindow}),
    [](const testing::TestParamInfo<CommandCase>& c) { return c.param.name; });

// The help points to the manual page, and to its list of what can be set.
TEST(CommandLineHelp, PointsToTheManualPageAndWhatCanBeSet) {
    ScratchDir cwd;
    ChildRun r = runFor({command.string(), "--help"}, cwd.path(), noDisplay());
    for (const char* pointer : {"tarvokia(6)", "ENVIRONMENT", "QT_SCALE_FACTOR"}) {
        EXPECT_NE(r.output.find(pointer), std::string::npos) << pointer << " in " << r.output;
    }
}

// Qt's own options still reach Qt: without a display, the game's window
// opens on the platform the command line names.
TEST(CommandLineQtOptions, ChooseThePlatformAndStyle) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-platform", "offscreen", "-style", "Fusion"},
          std::vector<std::string>{"--platform", "offscreen", "-style=Fusion"}}) {
        std::vector<std::string> argv = {command.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        ScratchDir cwd;
        ChildRun r = runFor(argv, cwd.path(), noDisplay());
        expectFoundItsPictures(r);
        EXPECT_EQ(r.errorOutput.find(noWindow), std::string::npos) << r.errorOutput;
    }
}

} // namespace
} // namespace tarvokia::test
