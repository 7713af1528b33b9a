// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/saveload.h"

#include "persist/records.h"
#include "persist/savefiles.h"
#include "save_folder.h"
#include "saved_games.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarvokia {
namespace {

using namespace test;
using Clock = std::chrono::steady_clock;

class KilledSave : public SaveFolder {};

// How many times the saving game is killed; TARVOKIA_KILLS asks for more.
int killCount() {
    const char* asked = std::getenv("TARVOKIA_KILLS");
    return asked ? std::max(1, std::atoi(asked)) : 300;
}

// The game may be killed at any moment of a save (the power fails, the
// system ends it). Whatever moment that is, the next load must give the
// hero and the items of one and the same save, the one before or the one
// under way, and the next save must go through. A load that finishes a
// save cut short may itself be killed.
TEST_F(KilledSave, EveryLoadAfterAKillGivesOneWholeSave) {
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
        20000);

    unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<long long> wait(0, 4 * oneSave);

    // On a slow machine (or under the sanitizers) the ordinary run stops
    // after a while, but only once it has had a few hundred kills.
    const int asked = killCount();
    const auto until = Clock::now() + std::chrono::seconds(asked > 300 ? 3600 : 30);
    int kills = 0;
    int firstSeen = 0, secondSeen = 0, mixedFiles = 0, notes = 0, mixed = 0, damaged = 0,
        killedLoads = 0;
    for (int k = 0; k < asked && (k < 200 || Clock::now() < until); ++k, ++kills) {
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

        // What the kill left, file by file: the two may be of different saves.
        auto p = decodePlayer(readFile("player.dat"));
        auto it = decodeItems(readFile("items.dat"));
        bool pFirst = p && *p == first.game.player, iFirst = it && *it == first.game.items;
        mixedFiles += pFirst != iFirst;
        notes += journalIs(false);

        // The load that finishes such a save may be killed as well; the
        // next one finishes it all the same.
        if (journalIs(false) && k % 2 == 0) {
            pid_t loader = ::fork();
            ASSERT_GE(loader, 0);
            if (loader == 0) {
                Session l;
                LoadGame_Click(l.game);
                ::_exit(0);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(wait(rng) / 4));
            ::kill(loader, SIGKILL);
            ASSERT_EQ(::waitpid(loader, &status, 0), loader);
            ++killedLoads;
        }

        Session check;
        LoadGame_Click(check.game);
        const Game& g = check.game;
        if (!check.host.messages.empty()) {
            ++damaged;
            ADD_FAILURE() << "kill " << k << ": " << check.host.messages[0];
            continue;
        }
        bool isFirst = g.player == first.game.player && g.items == first.game.items;
        bool isSecond = g.player == second.game.player && g.items == second.game.items;
        if (!isFirst && !isSecond) {
            ++mixed;
            ADD_FAILURE() << "kill " << k << ": the load mixed two saves";
        }
        (isFirst ? firstSeen : secondSeen)++;
        // The load finished the save: the files now hold that pair too.
        EXPECT_EQ(decodePlayer(readFile("player.dat")), g.player) << "kill " << k;
        EXPECT_EQ(decodeItems(readFile("items.dat")), g.items) << "kill " << k;
        // And its journal is no longer under way.
        EXPECT_FALSE(journalIs(false)) << "kill " << k;
    }
    std::cout << kills << " kills: " << mixed << " mixed loads, " << damaged
              << " damaged loads; the kill left the two files of different saves " << mixedFiles
              << " times and a note " << notes << " times (" << killedLoads
              << " loads finishing it killed too); " << firstSeen << " loads of the first save, "
              << secondSeen << " of the second\n";
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(damaged, 0);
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
    // And nothing is left beside the two files but the journal, done.
    EXPECT_EQ(snapshot().size(), 3u);
    EXPECT_TRUE(journalIs(true));
}

} // namespace
} // namespace tarvokia
