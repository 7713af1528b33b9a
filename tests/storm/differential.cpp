// SPDX-License-Identifier: GPL-3.0-or-later
#include "storm/differential.h"

#include "core/clock.h"
#include "core/picturenames.h"
#include "pictures/picturefiles.h"
#include "play/startup.h"
#include "storm/checks.h"
#include "storm/events.h"
#include "storm/files.h"
#include "storm/runner.h"
#include "support/scripted_host.h"
#include "support/sim_clock.h"

#include <array>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace tarvokia::storm {

namespace fs = std::filesystem;

namespace {

// A picture as a game holds it: the bytes of its file. Both games take
// their images from one store, so that the same bytes are the very same
// image and their screens compare picture for picture.
class FileImage : public Bitmap {
  public:
    explicit FileImage(std::string b) : bytes(std::move(b)) {}
    int width() const override { return 1; }
    int height() const override { return 1; }
    const std::string bytes;
};

class Images {
  public:
    std::shared_ptr<const Bitmap> of(const std::string& bytes) {
        std::weak_ptr<const FileImage>& known = byBytes_[bytes];
        std::shared_ptr<const FileImage> image = known.lock();
        if (!image) {
            image = std::make_shared<const FileImage>(bytes);
            known = image;
        }
        return image;
    }

  private:
    std::map<std::string, std::weak_ptr<const FileImage>> byBytes_;
};

// The picture files on disk, in a folder of their own, changed as a player
// who edits the art would change them: written anew in place or through a
// new file renamed over the old one, removed, put back, or spoilt.
class Disk {
  public:
    explicit Disk(const fs::path& folder) : bmp_(folder / "bmp") {
        fs::remove_all(bmp_);
        fs::create_directories(bmp_);
        for (std::string_view t : pics::all)
            write(std::string(t), bitmap(), false);
    }

    void change(Random& r) {
        const std::string tail(r.any(pics::all));
        const bool there = !expected(tail).empty();
        if (there && r.chance(5)) {
            fs::remove(file(tail));
            bytes_[tail].clear();
        } else if (there && r.chance(8)) {
            write(tail, "BM, but no bitmap", false);
        } else {
            write(tail, bitmap(), r.chance(2)); // anew, or put back
        }
    }

    // What a box that loaded `tail` after the last change must hold: the
    // file's bytes, or nothing where no picture can be had.
    const std::string& expected(const std::string& tail) const {
        static const std::string none;
        const auto at = bytes_.find(tail);
        return at == bytes_.end() || at->second.size() != 58 ? none : at->second;
    }

  private:
    fs::path file(const std::string& tail) const {
        return bmp_ / tail.substr(tail.rfind('\\') + 1);
    }
    void write(const std::string& tail, const std::string& bytes, bool renamed) {
        const fs::path to = file(tail);
        const fs::path at = renamed ? fs::path(to.string() + ".new") : to;
        {
            std::ofstream out(at, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out)
                throw Broken("cannot write " + at.string());
        }
        if (renamed)
            fs::rename(at, to);
        bytes_[tail] = bytes;
    }
    // A bitmap of one pixel in a colour no earlier one had.
    std::string bitmap() {
        const std::uint64_t v = ++version_;
        std::string b(58, '\0');
        auto le32 = [&b](std::size_t at, std::uint64_t x) {
            for (std::size_t i = 0; i < 4; ++i)
                b[at + i] = static_cast<char>((x >> (8 * i)) & 0xFF);
        };
        b[0] = 'B';
        b[1] = 'M';
        le32(2, 58);  // the file's size
        le32(10, 54); // where the pixels start
        le32(14, 40); // the info header's size
        le32(18, 1);  // width
        le32(22, 1);  // height
        b[26] = 1;    // planes
        b[28] = 24;   // bits a pixel
        le32(34, 4);  // the pixels' size: one row padded to four bytes
        for (std::size_t i = 0; i < 3; ++i)
            b[54 + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return b;
    }

    fs::path bmp_;
    std::map<std::string, std::string> bytes_;
    std::uint64_t version_ = 0;
};

// The game's host, reading its pictures as the window does: the real files
// through the window's own file code (each opened once, watched, and looked
// at again only after a notice), each image kept while the game holds it.
// The notices are taken in at once after each change the run makes on
// disk, as the window's event loop takes them in as they come, and once a
// simulated second for what else may come (a mount elsewhere on the
// machine, which changes no picture of the run). Until a notice or a
// change on disk, a picture looked at again is what its last look found,
// as the file code would say without going to the disk: the file code is
// asked only for a picture not looked at since.
class DiskHost : public test::ScriptedHost {
  public:
    DiskHost(const fs::path& folder, Images& images) : files(folder.string()), images_(images) {}

    std::shared_ptr<const Bitmap> readPicture(const std::string& tail) override {
        reads.push_back(tail);
        std::weak_ptr<const Bitmap>& kept = kept_[tail];
        std::shared_ptr<const Bitmap> held = kept.lock();
        const bool read = files.state(tail) == PictureState::Read;
        if (looked_.contains(tail) && (held || !read))
            return read ? held : nullptr;
        looked_.insert(tail);
        PictureFiles::Look look = files.look(tail, held != nullptr);
        if (look.same)
            return look.state == PictureState::Read ? held : nullptr;
        kept.reset();
        if (look.state != PictureState::Read)
            return nullptr;
        held = images_.of(look.bytes);
        kept = held;
        return held;
    }

    // The picture files changed on disk: every picture is looked at again.
    void filesChanged() { looked_.clear(); }
    // Takes in the notices; true if a picture may have changed, and then
    // every picture is looked at again.
    bool takeNotices() {
        if (!files.takeNotices())
            return false;
        looked_.clear();
        return true;
    }
    // Where no notice can come, the files are looked at once a second;
    // true if one changed. The file code looks at such a picture anew at
    // its next look.
    bool lookAgain() {
        if (!files.needsLooking())
            return false;
        looked_.clear();
        return files.lookAgain();
    }

    PictureFiles files;

  private:
    Images& images_;
    std::map<std::string, std::weak_ptr<const Bitmap>> kept_;
    std::set<std::string> looked_; // since the last notice or change on disk
};

// A host that counts what a tick asks of it and shows nothing; pictures
// are read through the game's own host, as the files are now.
class CountingHost : public Host {
  public:
    explicit CountingHost(Host& real) : real_(real) {}
    void message(const std::string&) override { ++calls; }
    std::string input(const std::string&) override {
        ++calls;
        return {};
    }
    void reseed() override { ++calls; }
    double draw() override {
        ++calls;
        return 0.5;
    }
    std::shared_ptr<const Bitmap> readPicture(const std::string& tail) override {
        return real_.readPicture(tail);
    }
    void closeMain() override { ++calls; }

    std::uint64_t calls = 0;

  private:
    Host& real_;
};

// Whether timer n's tick, run for real on a copy of the game, changes
// anything: its data, or a message, prompt, draw, re-seed or close asked.
bool tickChangesOnACopy(const Game& g, int n) {
    CountingHost host(g.host);
    Game copy(host);
    copy.data() = g.data();
    const TickWitness before(copy, 0);
    timer(n).handler(copy);
    return before.changed(copy, host.calls);
}

// The look ahead's rule on ticks made for it: a tick that shows a message,
// asks, draws, re-seeds or closes the window changes something, though the
// game's data stay as they were; one that only reads a picture that has
// not changed changes nothing.
void lookAheadRule(Host& host) {
    struct Case {
        const char* what;
        void (*tick)(Game&);
        bool changes;
    };
    static const Case cases[] = {
        {"shows a message", [](Game& g) { g.host.message("a message"); }, true},
        {"asks for a name", [](Game& g) { (void)g.host.input("a name?"); }, true},
        {"draws", [](Game& g) { (void)g.host.draw(); }, true},
        {"re-seeds", [](Game& g) { g.host.reseed(); }, true},
        {"closes the window", [](Game& g) { g.host.closeMain(); }, true},
        {"reads the hero's picture",
         [](Game& g) { (void)g.host.readPicture(std::string(pics::hero1)); }, false},
        {"does nothing", [](Game&) {}, false},
    };
    Game g(host);
    for (const Case& c : cases)
        if (tickWouldChange(g, c.tick) != c.changes)
            throw Broken(std::string("the look ahead takes a tick that ") + c.what + " for " +
                         (c.changes ? "no change" : "a change"));
}

// One of the two games, with its host and its clock, as the window runs
// them: a tick that falls due while a dialog is open is dropped and changes
// nothing, and a dialog that closes wakes the timers.
struct Side {
    Side(bool sleeps, std::uint64_t seed, const fs::path& pictures, Images& images)
        : host(pictures, images), g(host), clock(make(sleeps)) {
        host.dice = Dice(seed);
        clock->onTime = [this](std::uint64_t t) { host.clock = 1000 + t; };
        host.onMessage = [this](const std::string&) { dialog(); };
        host.onPrompt = [this](const std::string&) { dialog(); };
    }

    // One tick of timer n as the window gives it. `tell`: whether the
    // clock asks if it changed anything, which only the sleeping one does;
    // the free-running one runs every tick anyway, and its game is not
    // copied for nothing.
    bool tick(int n, bool tell) {
        fired.emplace_back(clock->now(), n);
        if (dialogs > 0)
            return false; // dropped: no rule runs in the middle of another
        std::optional<TickWitness> before;
        if (tell)
            before.emplace(g, host.calls);
        inTick = true;
        timer(n).handler(g);
        inTick = false;
        ++ticks;
        if (n == 1)
            ++statusTicks;
        return before && before->changed(g, host.calls);
    }

    std::unique_ptr<test::SimClock> make(bool sleeps) {
        if (sleeps) {
            auto c = std::make_unique<test::SimClock>(
                g.screen, [this](int n) { return tick(n, true); }, test::SimClock::Sleeping{});
            // As the window does: no look ahead while ticks are dropped.
            c->wouldChange = [this](int n) {
                if (dialogs > 0)
                    return true;
                const bool changes = tickWouldChange(g, timer(n).handler);
                if (!changes) {
                    ++settledAhead;
                    if (tickChangesOnACopy(g, n))
                        throw Broken("the look ahead settled Timer" + std::to_string(n) +
                                     ", whose tick shows, asks, draws or changes something");
                }
                return changes;
            };
            return c;
        }
        return std::make_unique<test::SimClock>(g.screen, [this](int n) { tick(n, false); });
    }

    // A message box or the prompt is open: the clock runs on for as long as
    // the player takes (a dialog opened by a tick holds the clock, as the
    // window's does), then the dialog closes and wakes the timers.
    void dialog() {
        if (inTick || dialogs > 0 || holdFor == 0)
            return;
        ++dialogs;
        const std::size_t from = fired.size();
        clock->advance(holdFor);
        --dialogs;
        // Asleep, a dropped tick settles its timer: each fires once at most.
        if (clock->clock().sleeps()) {
            std::array<int, timerFields.size()> times{};
            for (std::size_t i = from; i < fired.size(); ++i)
                if (++times[static_cast<std::size_t>(fired[i].second - 1)] > 1)
                    throw Broken("Timer" + std::to_string(fired[i].second) +
                                 " ticked again and again asleep while a dialog was open");
        }
        clock->wake();
    }

    // An event from outside: the handler, then the clock takes note.
    void outside(Ev e) {
        send(g, e);
        clock->wake();
    }

    // The picture files changed: the window hears of it from its watches.
    void picturesChanged() {
        statusTicksAtChange = statusTicks;
        host.filesChanged();
        if (host.takeNotices()) {
            ++noticed;
            clock->wake();
        }
    }
    // The window takes in what notices came.
    void takeNotices() {
        if (host.takeNotices())
            clock->wake();
    }
    // Where no notice can come, the window looks at the files once a second.
    void lookAgain() {
        if (host.lookAgain())
            clock->wake();
    }
    // Once a status tick has run since the picture files changed, the hero
    // shows his picture as it is on disk now.
    void heroAsOnDisk(const Disk& disk) const {
        if (statusTicks == statusTicksAtChange)
            return;
        const Picture& p = g.screen.Picture1.picture;
        const auto* image = dynamic_cast<const FileImage*>(p.bitmap.get());
        const std::string& want = disk.expected(p.tail);
        if (image ? image->bytes != want : !want.empty())
            throw Broken(std::string(clock->clock().sleeps() ? "asleep" : "free-running") +
                         ", the hero does not show " + p.tail + " as it is on disk");
    }

    DiskHost host;
    Game g;
    std::unique_ptr<test::SimClock> clock;
    std::uint64_t ticks = 0;
    std::uint64_t statusTicks = 0;         // status ticks whose handler ran
    std::uint64_t statusTicksAtChange = 0; // as many at the last change of the files
    long long noticed = 0;                 // changes the watches told of
    std::uint64_t settledAhead = 0;        // timers settled by a look ahead
    std::uint64_t wakeupsSeen = 0;         // the clock's wake-ups at the last check
    // Every tick the clock gave since the last look, dropped ones too: when
    // and which timer.
    std::vector<std::pair<std::uint64_t, int>> fired;
    std::uint64_t holdFor = 0; // how long the next dialogs stay open, in ms
    int dialogs = 0;
    bool inTick = false;
};

// Every tick of the sleeping game comes at a moment at which the same
// timer ticks running free: asleep, a timer never fires off its schedule.
// And every wake-up of the sleeping clock runs a tick: it never wakes
// before one is due, to spin until it is.
void onSchedule(Side& free, Side& sleeping) {
    std::set<std::uint64_t> moments;
    for (const auto& fired : sleeping.fired)
        moments.insert(fired.first);
    const std::uint64_t woke = sleeping.clock->wakeups() - sleeping.wakeupsSeen;
    sleeping.wakeupsSeen = sleeping.clock->wakeups();
    if (woke > moments.size())
        throw Broken("the sleeping clock woke " + std::to_string(woke) + " times for ticks at " +
                     std::to_string(moments.size()) + " moments: a wake-up came before its tick");
    if (!sleeping.fired.empty()) {
        std::set<std::pair<std::uint64_t, int>> due(free.fired.begin(), free.fired.end());
        for (const auto& [t, n] : sleeping.fired)
            if (!due.contains({t, n}))
                throw Broken("Timer" + std::to_string(n) + " fired at " + std::to_string(t) +
                             " ms asleep, off its schedule");
    }
    free.fired.clear();
    sleeping.fired.clear();
}

std::string compare(const Side& a, const Side& b) {
    if (std::string d = gameDiff(a.g, b.g); !d.empty())
        return d;
    if (a.host.messages != b.host.messages)
        return "the messages";
    if (a.host.prompts != b.host.prompts)
        return "the prompts";
    if (a.host.trace != b.host.trace)
        return "the draws and re-seeds";
    if (a.host.closes != b.host.closes)
        return "the closes";
    return {};
}

std::string answer(Random& r) {
    static const std::array<std::string, 8> names = {
        "", "a", "Yorl", "\u00e9t\u00e9", "\u52c7\u8005", "wwwwwwwwwwww", " ", "Q",
    };
    return r.any(names);
}

} // namespace

DifferentialResult runDifferential(const DifferentialOptions& o) {
    DifferentialResult res;
    const fs::path before = fs::current_path();
    fs::create_directories(o.folder);
    // The game's folder, with the bmp folder in it.
    const fs::path pictures = fs::absolute(o.folder) / "game";
    fs::current_path(o.folder);
    fs::remove("player.dat");
    fs::remove("items.dat");

    Random r(o.seed);
    Disk disk(pictures);
    Images images;
    const std::uint64_t seed = o.seed * 0x9e3779b97f4a7c15ULL + 1;
    auto free = std::make_unique<Side>(false, seed, pictures, images);
    auto sleeping = std::make_unique<Side>(true, seed, pictures, images);
    std::vector<std::string> recent;
    long long i = 0;
    std::string what = "start-up";
    try {
        // The start-up, and after the first status tick the window's message
        // that names the missing pictures, held open a while.
        for (Side* s : {free.get(), sleeping.get()}) {
            Main1_Load(s->g);
            s->clock->wake();
            s->clock->advance(2);
            s->holdFor = 30;
            s->host.message("Some pictures are missing");
        }
        lookAheadRule(sleeping->host);
        auto check = [&] {
            onSchedule(*free, *sleeping);
            if (std::string d = compare(*free, *sleeping); !d.empty())
                throw Broken("the sleeping game differs from the free-running one in " + d);
            for (Side* s : {free.get(), sleeping.get()}) {
                s->heroAsOnDisk(disk);
                s->host.messages.clear();
                s->host.prompts.clear();
                s->host.trace.clear();
                s->host.reads.clear();
            }
        };
        check();
        for (i = 0; i < o.events; ++i) {
            // The clock runs a while: mostly a few milliseconds between two
            // clicks, sometimes long enough for the poison tick.
            const long long wait = r.chance(200) ? r.uniform(1000, 12000) : r.uniform(0, 12);
            what = "the clock running " + std::to_string(wait) + " ms";
            for (long long ms = 0; ms < wait; ++ms) {
                free->clock->advance(1);
                sleeping->clock->advance(1);
                if (free->clock->now() % 1000 == 0)
                    for (Side* s : {free.get(), sleeping.get()}) {
                        s->takeNotices();
                        s->lookAgain();
                    }
                check();
            }

            // Now and then the player takes a while over a dialog.
            const std::uint64_t hold =
                r.chance(4) ? static_cast<std::uint64_t>(r.uniform(1, 40)) : 0;
            for (Side* s : {free.get(), sleeping.get()})
                s->holdFor = hold;

            Ev e = pick(r, free->g.screen, 4);
            if (timerOf(e) != 0 && r.chance(16)) {
                // A message of the window's own, not of the rules: the
                // save-slot dialog's, or the start-up one that names missing
                // pictures. No click follows it; only its closing wakes the
                // timers.
                what = "a message of the window's own held open " + std::to_string(hold) + " ms";
                const char* text = r.chance(2) ? "Slot - 1" : "Some pictures are missing";
                for (Side* s : {free.get(), sleeping.get()})
                    s->host.message(text);
            } else if (timerOf(e) != 0 && !r.chance(8)) {
                what = "the clock running on"; // ticks come from the clock alone
            } else if (timerOf(e) != 0) {
                what = "a picture file changed";
                disk.change(r);
                ++res.pictureChanges;
                for (Side* s : {free.get(), sleeping.get()})
                    s->picturesChanged();
            } else if (e == Ev::DamageFiles) {
                what = info(e).name;
                damageFiles(r);
            } else {
                what = info(e).name;
                const std::string name = answer(r);
                for (Side* s : {free.get(), sleeping.get()}) {
                    s->host.answers = {name};
                    s->outside(e);
                }
                if (!free->host.messages.empty() || !free->host.prompts.empty())
                    what += ", its dialog held open " + std::to_string(hold) + " ms";
            }
            recent.push_back(what);
            if (recent.size() > 16)
                recent.erase(recent.begin());
            check();
            if (o.progressEvery > 0 && (i + 1) % o.progressEvery == 0)
                std::cerr << "differential: " << i + 1 << " events, " << free->ticks
                          << " ticks free-running, " << sleeping->ticks << " sleeping\n";
        }
        res.events = o.events;
    } catch (const Broken& b) {
        res.ok = false;
        res.events = i + 1;
        std::ostringstream m;
        m << "event " << i + 1 << " (" << what << ") of the differential run with seed " << o.seed
          << ": " << b.what() << "\n  the last events:";
        for (const std::string& w : recent)
            m << " " << w << ";";
        m << "\n  rerun with STORM_SEED=" << o.seed << " DIFFERENTIAL_EVENTS=" << i + 1 << "\n";
        res.failure = m.str();
    }
    res.milliseconds = free->clock->now();
    res.picturesNoticed = sleeping->noticed;
    res.freeTicks = free->ticks;
    res.sleepingTicks = sleeping->ticks;
    res.freeWakeups = free->clock->wakeups();
    res.sleepingWakeups = sleeping->clock->wakeups();
    res.settledAhead = sleeping->settledAhead;
    fs::current_path(before);
    return res;
}

DifferentialOptions differentialFromEnvironment(DifferentialOptions defaults) {
    countAndSeedFromEnvironment("DIFFERENTIAL_EVENTS", defaults.events, defaults.seed);
    return defaults;
}

} // namespace tarvokia::storm
