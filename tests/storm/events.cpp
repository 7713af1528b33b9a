#include "storm/events.h"

#include "battle/combat.h"
#include "battle/encounters.h"
#include "core/devcontrols.h"
#include "core/newgame.h"
#include "core/startup.h"
#include "core/statustick.h"
#include "items/items.h"
#include "persist/saveload.h"
#include "world/walking.h"

namespace tarvokia::storm {

bool available(const Screen& s, Ev e) {
    // The items panel lies over the battle panel, so the battle buttons are
    // covered while it is shown.
    const bool battlePanel = s.Frame4 && !s.Frame5;
    auto ticks = [](const TimerState& t) { return t.running && t.interval > 0; };
    switch (e) {
    case Ev::Timer1:
        return ticks(s.Timer1);
    case Ev::Timer2:
        return ticks(s.Timer2);
    case Ev::Timer3:
        return ticks(s.Timer3);
    case Ev::Timer4:
        return ticks(s.Timer4);
    case Ev::Timer5:
        return ticks(s.Timer5);
    case Ev::Timer6:
        return ticks(s.Timer6);
    case Ev::Atack:
        return battlePanel && s.Command7;
    case Ev::BattleItems:
    case Ev::Run:
        return battlePanel;
    case Ev::Herb:
    case Ev::Antidote:
    case Ev::Elixer:
    case Ev::Either:
    case Ev::Back:
        return s.Frame5;
    case Ev::Tent:
        return s.Frame5 && s.Command12;
    default:
        return true;
    }
}

Ev pick(Random& r, const Screen& s, int fileWeight) {
    std::array<long long, eventCount> upTo{};
    long long total = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Ev e = static_cast<Ev>(i);
        const int w = events[i].weight < 0 ? fileWeight : events[i].weight;
        if (available(s, e))
            total += w;
        upTo[i] = total;
    }
    const long long at = r.uniform(0, total - 1);
    for (std::size_t i = 0; i < events.size(); ++i)
        if (at < upTo[i])
            return static_cast<Ev>(i);
    return Ev::Timer1;
}

void send(Game& g, Ev e) {
    switch (e) {
    case Ev::Timer1:
        Timer1_Timer(g);
        break;
    case Ev::Timer2:
        Timer2_Timer(g);
        break;
    case Ev::Timer3:
        Timer3_Timer(g);
        break;
    case Ev::Timer4:
        Timer4_Timer(g);
        break;
    case Ev::Timer5:
        Timer5_Timer(g);
        break;
    case Ev::Timer6:
        Timer6_Timer(g);
        break;
    case Ev::North:
        Command1_Click(g);
        break;
    case Ev::South:
        Command2_Click(g);
        break;
    case Ev::West:
        Command3_Click(g);
        break;
    case Ev::East:
        Command4_Click(g);
        break;
    case Ev::FightNow:
        Command6_Click(g);
        break;
    case Ev::Atack:
        Command7_Click(g);
        break;
    case Ev::BattleItems:
        Command8_Click(g, 0);
        break;
    case Ev::Run:
        Command9_Click(g);
        break;
    case Ev::Items:
        Command8_Click(g, 1);
        break;
    case Ev::Herb:
        Command11_Click(g);
        break;
    case Ev::Antidote:
        Command13_Click(g);
        break;
    case Ev::Elixer:
        Command14_Click(g);
        break;
    case Ev::Either:
        Command15_Click(g);
        break;
    case Ev::Tent:
        Command12_Click(g);
        break;
    case Ev::Back:
        Command16_Click(g);
        break;
    case Ev::ExpUp:
        Command10_Click(g);
        break;
    case Ev::HpUp:
        Command17_Click(g);
        break;
    case Ev::Command18: // opens the save-slot dialog, which belongs to the window alone
        break;
    case Ev::Exit:
        Command5_Click(g);
        break;
    case Ev::NewGame:
        newgame_Click(g);
        break;
    case Ev::Quit:
        Quit_Click(g);
        break;
    case Ev::Save:
        SaveGame_Click(g);
        break;
    case Ev::Load:
        LoadGame_Click(g);
        break;
    case Ev::DamageFiles: // not the game's event: the files are damaged from outside
    case Ev::count:
        break;
    }
}

} // namespace tarvokia::storm
