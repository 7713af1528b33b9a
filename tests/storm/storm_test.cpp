#include "storm/storm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarvokia {
namespace {

namespace fs = std::filesystem;

// A scratch folder under /tmp that is removed again.
class Scratch {
  public:
    Scratch() {
        std::string name = (fs::temp_directory_path() / "tarvokia-storm-XXXXXX").string();
        if (!::mkdtemp(name.data()))
            throw std::runtime_error("no scratch folder");
        path = name;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

TEST(Storm, RulesHoldThroughARandomEventStorm) {
    Scratch scratch;
    storm::Options o;
    o.seed = 20240611;
    o.events = 200000;
    o.folder = scratch.path;
    o = storm::fromEnvironment(o);

    const storm::Result r = storm::run(o);
    ASSERT_TRUE(r.ok) << r.failure;
    EXPECT_EQ(r.events, o.events);

    if (o.events < 200000)
        return;
    // A storm that never reached a state proves nothing about it.
    for (const std::string& name : storm::eventNames())
        EXPECT_GT(r.counts.count(name) ? r.counts.at(name) : 0, 0) << name << " never ran";
    for (const char* state :
         {"battles", "victories", "flights", "defeats", "screen changes",
          "steps refused at the edge", "saves", "saves refused", "loads", "loads of the last save",
          "loads of damaged files", "loads with no saved game", "status ticks at the top level",
          "victories with gold at the top"})
        EXPECT_GT(r.reached.count(state) ? r.reached.at(state) : 0, 0)
            << "the storm never got to " << state;
}

} // namespace
} // namespace tarvokia
