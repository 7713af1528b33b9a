// SPDX-License-Identifier: GPL-3.0-or-later
// A host for running the rules with no window: queued random draws (or the
// real generator on a scripted clock), scripted answers to the name prompt,
// and every message recorded in order.
#pragma once

#include "core/dice.h"
#include "core/game.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarvokia::test {

class FakeBitmap : public Bitmap {
  public:
    explicit FakeBitmap(std::string t) : tail(std::move(t)) {}
    int width() const override { return 25; }
    int height() const override { return 39; }
    std::string tail;
};

class ScriptedHost : public Host {
  public:
    // Messages shown, in order.
    std::vector<std::string> messages;
    // Prompts shown, and the answers to give (empty when none is left).
    std::vector<std::string> prompts;
    std::deque<std::string> answers;
    // Draws to hand out; when none is queued the real generator is used on
    // the scripted clock.
    std::deque<double> draws;
    int reseeds = 0;
    // Every use of the generator in order: 'R' a re-seed, 'd' a draw.
    std::string trace;
    std::uint64_t clock = 1000;
    Dice dice;
    // Pictures that cannot be read.
    std::set<std::string> missing;
    // Each picture file is decoded once, as the window's host does.
    std::map<std::string, std::shared_ptr<const Bitmap>> decoded;
    // Every picture file asked for, in order.
    std::vector<std::string> reads;
    int closes = 0;
    // Every message, prompt, draw and re-seed, counted: what a tick that
    // changed nothing never asks for.
    std::uint64_t calls = 0;
    // Called while a message box is open, to look at the game at that moment.
    std::function<void(const std::string&)> onMessage;
    // Called while the input prompt is open.
    std::function<void(const std::string&)> onPrompt;

    void message(const std::string& text) override {
        ++calls;
        messages.push_back(text);
        if (onMessage)
            onMessage(text);
    }
    std::string input(const std::string& prompt) override {
        ++calls;
        prompts.push_back(prompt);
        if (onPrompt)
            onPrompt(prompt);
        if (answers.empty())
            return {};
        std::string a = answers.front();
        answers.pop_front();
        return a;
    }
    void reseed() override {
        ++calls;
        ++reseeds;
        trace += 'R';
        dice.reseed(clock);
    }
    double draw() override {
        ++calls;
        trace += 'd';
        if (draws.empty())
            return dice.draw();
        double r = draws.front();
        draws.pop_front();
        return r;
    }
    std::shared_ptr<const Bitmap> readPicture(const std::string& tail) override {
        reads.push_back(tail);
        if (missing.contains(tail))
            return nullptr;
        auto& b = decoded[tail];
        if (!b)
            b = std::make_shared<FakeBitmap>(tail);
        return b;
    }
    void closeMain() override { ++closes; }
};

// The draw r that gives roll value v (1..n) of floor(n * r) + 1.
inline double rollOf(long long v, long long n) {
    return (static_cast<double>(v) - 0.5) / static_cast<double>(n);
}

} // namespace tarvokia::test
