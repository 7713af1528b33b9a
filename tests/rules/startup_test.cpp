/*
 * Runs Main1_Load on a new game over a scripted host and samples hit points, the picture and
 * Timer2.
 */
#include "core/startup.h"
#include "support/scripted_host.h"

#include <gtest/gtest.h>

namespace tarvokia {
namespace {

TEST(Startup, NewGameValuesAndFirstScreen) {
    test::ScriptedHost host;
    Game g(host);
    Main1_Load(g);
    EXPECT_EQ(g.player.hp, 40);
    EXPECT_EQ(g.screen.picture2.tail, "\\bmp\\n.bmp");
    EXPECT_FALSE(g.screen.Timer2.running);
}

} // namespace
} // namespace tarvokia
