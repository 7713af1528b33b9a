#include "persist/saveload.h"

#include "persist/records.h"
#include "save_folder.h"
#include "saved_games.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarvokia {
namespace {

using namespace test;
using Clock = std::chrono::steady_clock;

class KilledSave : public SaveFolder {};

// The game may be killed at any moment of a save (the power fails, the
// system ends it). Whatever moment that is, each file must hold a whole
// record, the one of the save before or of the save under way, and the
// next save must go through.
TEST_F(KilledSave, EveryFileHoldsAWholeRecordAfterEachKill) {
    Session first, second;
    first.game.player = hero();
    first.game.items = startingItems();
    second.game.player = veteran();
    second.game.items = fullPack();
    SaveGame_Click(first.game);
    ASSERT_TRUE(first.host.messages.empty());

    // How long one save takes here, to spread the kills over a few saves.
    auto t0 = Clock::now();
    for (int i = 0; i < 10; ++i)
        SaveGame_Click(second.game);
    // On a busy machine the kills come no further apart than on a quiet one.
    auto oneSave = std::clamp<long long>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count() / 10, 50,
        1500);

    unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<long long> wait(0, 4 * oneSave);

    const int kills = 250;
    int firstSeen = 0, secondSeen = 0;
    for (int k = 0; k < kills; ++k) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                SaveGame_Click(first.game);
                SaveGame_Click(second.game);
                if (!first.host.messages.empty() || !second.host.messages.empty())
                    ::_exit(3);
            }
        }
        // Now and then the game gets through a good many saves first.
        long long us = k % 10 == 9 ? 20 * oneSave : wait(rng);
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "a save failed in the saving game, kill " << k;

        std::string hero = readFile("player.dat"), items = readFile("items.dat");
        ASSERT_EQ(hero.size(), playerRecordSize) << "kill " << k;
        ASSERT_EQ(items.size(), itemsRecordSize) << "kill " << k;
        auto p = decodePlayer(hero);
        auto it = decodeItems(items);
        ASSERT_TRUE(p && (*p == first.game.player || *p == second.game.player)) << "kill " << k;
        ASSERT_TRUE(it && (*it == first.game.items || *it == second.game.items)) << "kill " << k;
        (*p == first.game.player ? firstSeen : secondSeen)++;

        Session check;
        LoadGame_Click(check.game);
        ASSERT_TRUE(check.host.messages.empty()) << "kill " << k;
        ASSERT_EQ(check.game.player, *p);
    }
    // The kills fell at different moments of the loop.
    EXPECT_GT(firstSeen, 0);
    EXPECT_GT(secondSeen, 0);

    // Whatever the killed saves left behind, the next save and load work.
    Session third;
    third.game.player = veteran();
    third.game.player.name = "Last";
    third.game.items = startingItems();
    SaveGame_Click(third.game);
    ASSERT_TRUE(third.host.messages.empty());
    Session back;
    LoadGame_Click(back.game);
    EXPECT_TRUE(back.host.messages.empty());
    EXPECT_EQ(back.game.player, third.game.player);
    EXPECT_EQ(back.game.items, third.game.items);
    // And what they left is cleared away.
    EXPECT_EQ(snapshot().size(), 2u);
}

} // namespace
} // namespace tarvokia
