// SPDX-License-Identifier: GPL-3.0-or-later
#include "storm/runner.h"

#include "play/startup.h"
#include "storm/checks.h"
#include "storm/events.h"
#include "storm/files.h"
#include "support/scripted_host.h"

#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace tarvokia::storm {

namespace fs = std::filesystem;

namespace {

// A name for the prompt, and what a save must make of it.
struct Name {
    std::string text;
    bool holdable = true; // every letter is in the save file's code page
};

std::string show(const Var& v) {
    return v.empty() ? std::string("empty") : dec(v.num());
}

class Storm;

// The scripted host, answering the name prompt at random and looking at the
// game while each message box is open.
class StormHost : public test::ScriptedHost {
  public:
    explicit StormHost(Storm& s) : storm_(s) {}
    void message(const std::string& text) override;
    std::string input(const std::string& prompt) override;

  private:
    Storm& storm_;
};

class Storm {
  public:
    explicit Storm(const Options& o) : opt_(o), random_(o.seed), host_(*this), g_(host_) {
        host_.dice = Dice(o.seed * 0x9e3779b97f4a7c15ULL + 1);
    }

    Result run();
    void inMessage(const std::string& text);
    std::string answerPrompt(const std::string& prompt);

  private:
    // What the host saw since the event began: its logs start afresh at
    // each event, so a run of millions of events keeps its size.
    Seen seen() const {
        Seen s{host_.messages, host_.prompts, host_.closes - closes_, std::nullopt};
        if (answer_)
            s.typed = answer_->text;
        return s;
    }

    void event(Ev e);
    void save();
    void load();
    void damage();
    std::string dump() const;

    Options opt_;
    Random random_;
    StormHost host_;
    Game g_;
    Checks checks_;

    long long index_ = 0;
    Ev current_ = Ev::Timer1;
    int closes_ = 0; // closes before the event
    std::deque<std::string> recent_;

    // What the name prompt answered last.
    std::optional<Name> answer_;
    // Whether the name now in the record fits the save file's code page.
    bool nameHoldable_ = true;
    bool nameTold_ = false; // a save said how it keeps the name entered last

    // The records as last saved, while the files still hold that save.
    std::optional<std::pair<Player, Items>> saved_;
    // Raw bytes of the texts of the last load, while the record keeps them.
    std::optional<std::pair<Bytes, Bytes>> loadedTexts_;
};

void StormHost::message(const std::string& text) {
    ScriptedHost::message(text);
    storm_.inMessage(text);
}

std::string StormHost::input(const std::string& prompt) {
    ++calls;
    prompts.push_back(prompt);
    return storm_.answerPrompt(prompt);
}

void Storm::inMessage(const std::string&) {
    // No message box ever opens with the hero off the world.
    const GameVars& v = g_.vars;
    if (!(v.mapy.num() >= 1 && v.mapy.num() <= 8 && v.mapx.num() >= 1 && v.mapx.num() <= 8))
        throw Broken("the position is inside the world while a message box is open");
}

std::string Storm::answerPrompt(const std::string&) {
    static const std::vector<std::string> plain = {
        "a", "b", "k", "z", "A", "Q", "0", "7", " ", "-", "'", "x", "R", "e",
    };
    static const std::vector<std::string> latin = {
        "\u00e9", "\u00fc", "\u00df", "\u00f1", "\u00c6", "\u00ff", "\u20ac",
        "\u201e", "\u2030", "\u0178", "\u0153", "\u2122", "\u00a0", "\u0081",
    };
    static const std::vector<std::string> foreign = {
        "\u0416", "\u03a9", "\u0142", "\u52c7", "\u8005", "\U0001F409", "\u0e01", "\u05d0",
    };
    Random& r = random_;
    Name n;
    switch (r.uniform(0, 9)) {
    case 0: // Cancel
        break;
    case 1:
    case 2:
    case 3: // a short plain name that a save can hold
        for (long long i = r.uniform(1, 4); i > 0; --i)
            n.text += r.any(plain);
        break;
    case 4: // letters of the code page beyond plain ones
        for (long long i = r.uniform(1, 5); i > 0; --i)
            n.text += r.any(r.chance(2) ? latin : plain);
        break;
    case 5: // long
        for (long long i = r.uniform(5, 80); i > 0; --i)
            n.text += r.any(plain);
        break;
    case 6: // very long
        n.text.assign(static_cast<std::size_t>(r.uniform(1000, 5000)), 'w');
        break;
    case 7:
    case 8: // letters that no saved game can hold
        for (long long i = r.uniform(1, 6); i > 0; --i)
            n.text += r.any(foreign);
        n.holdable = false;
        break;
    default: // a mixture
        for (long long i = r.uniform(1, 4); i > 0; --i) {
            const long long pool = r.uniform(0, 2);
            const auto& from = pool == 0 ? plain : pool == 1 ? latin : foreign;
            n.text += r.any(from);
            if (pool == 2)
                n.holdable = false;
        }
        break;
    }
    answer_ = n;
    return n.text;
}

void Storm::event(Ev e) {
    const Snapshot b = Snapshot::of(g_);
    if (e == Ev::NewGame)
        answer_.reset();
    send(g_, e);
    const Seen s = seen();
    checks_.always(b, g_, e, s);
    checks_.event(b, g_, e, s);
    if (e == Ev::NewGame) {
        nameHoldable_ = answer_ && answer_->holdable;
        nameTold_ = false;
        loadedTexts_.reset();
    }
}

void Storm::save() {
    const Snapshot b = Snapshot::of(g_);
    const auto pb = readBytes("player.dat");
    const auto ib = readBytes("items.dat");
    send(g_, Ev::Save);
    const auto pa = readBytes("player.dat");
    const auto ia = readBytes("items.dat");
    if (checks_.save(b, g_, seen(), pb, ib, pa, ia, nameHoldable_, nameTold_, loadedTexts_))
        saved_ = std::make_pair(g_.player, g_.items);
    else if (pa != pb || ia != ib)
        saved_.reset(); // saved with the name cut short, or its letters as "?"
}

void Storm::load() {
    const Snapshot b = Snapshot::of(g_);
    const auto pb = readBytes("player.dat");
    const auto ib = readBytes("items.dat");
    send(g_, Ev::Load);
    const auto pa = readBytes("player.dat");
    const auto ia = readBytes("items.dat");
    const Expected e = checks_.load(b, g_, seen(), pb, ib, pa, ia, saved_);
    if (e.kind == Expected::fine) {
        nameHoldable_ = true;
        loadedTexts_ = std::make_pair(e.name, e.sparetext);
    }
}

void Storm::damage() {
    const Snapshot b = Snapshot::of(g_);
    damageFiles(random_);
    saved_.reset();
    checks_.always(b, g_, Ev::DamageFiles, seen());
    checkUnchanged(b, g_, true);
}

std::string Storm::dump() const {
    const Player& p = g_.player;
    const GameVars& v = g_.vars;
    const Screen& s = g_.screen;
    std::ostringstream o;
    o << "  hero: hp " << p.hp << "/" << p.maxhp << " mp " << p.mp << "/" << p.maxmp << " lvl "
      << p.lvl << " exp " << p.exp << "/" << p.nextexp << " gold " << p.gold << " attack "
      << p.attack << " aim " << p.aim << " name of " << p.name.size() << " bytes\n"
      << "  monster: " << g_.monster.monname << " " << g_.monster.monhp << "/"
      << g_.monster.monmaxhp << "\n"
      << "  map " << show(v.mapy) << "," << show(v.mapx) << " sprite " << s.Picture1.left << ","
      << s.Picture1.top << " inbattle " << show(v.inbattle) << " turn " << show(v.turn)
      << " walkframe " << show(v.walkframe) << " Frame4 " << s.Frame4 << " Frame5 " << s.Frame5
      << " Command7 " << s.Command7 << "\n";
    return o.str();
}

Result Storm::run() {
    Result r;
    const fs::path before = fs::current_path();
    fs::create_directories(opt_.folder);
    fs::current_path(opt_.folder);
    fs::remove("player.dat");
    fs::remove("items.dat");
    try {
        Main1_Load(g_);
        for (index_ = 0; index_ < opt_.events; ++index_) {
            current_ = pick(random_, g_.screen, opt_.fileWeight);
            recent_.emplace_back(info(current_).name);
            if (recent_.size() > 24)
                recent_.pop_front();
            ++r.counts[info(current_).name];
            host_.clock += static_cast<std::uint64_t>(random_.uniform(0, 3));
            host_.messages.clear();
            host_.prompts.clear();
            host_.reads.clear();
            closes_ = host_.closes;

            switch (current_) {
            case Ev::Save:
                save();
                break;
            case Ev::Load:
                load();
                break;
            case Ev::DamageFiles:
                damage();
                break;
            default:
                event(current_);
                break;
            }
            if (opt_.progressEvery > 0 && (index_ + 1) % opt_.progressEvery == 0)
                std::cerr << "storm: " << index_ + 1 << " events, level " << g_.player.lvl
                          << ", gold " << g_.player.gold << "\n";
        }
        r.events = opt_.events;
        r.reached = checks_.reached();
    } catch (const Broken& f) {
        r.ok = false;
        r.events = index_ + 1;
        std::ostringstream o;
        o << "event " << index_ + 1 << " (" << info(current_).name << ") of the storm with seed "
          << opt_.seed << " broke: " << f.what() << "\n"
          << dump() << "  the last events:";
        for (const std::string& name : recent_)
            o << " " << name << ";";
        o << "\n  rerun with STORM_SEED=" << opt_.seed << " STORM_EVENTS=" << index_ + 1 << "\n";
        r.failure = o.str();
    }
    fs::current_path(before);
    return r;
}

} // namespace

std::vector<std::string> eventNames() {
    std::vector<std::string> names;
    names.reserve(std::size(events));
    for (const EvInfo& e : events)
        names.emplace_back(e.name);
    return names;
}

Result run(const Options& options) {
    auto storm = std::make_unique<Storm>(options);
    return storm->run();
}

void countAndSeedFromEnvironment(const char* countVariable, long long& count, std::uint64_t& seed) {
    if (const char* e = std::getenv(countVariable))
        count = std::atoll(e);
    if (const char* s = std::getenv("STORM_SEED"))
        seed = std::strtoull(s, nullptr, 10);
}

Options fromEnvironment(Options defaults) {
    countAndSeedFromEnvironment("STORM_EVENTS", defaults.events, defaults.seed);
    return defaults;
}

} // namespace tarvokia::storm
