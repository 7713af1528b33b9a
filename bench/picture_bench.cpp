// SPDX-License-Identifier: GPL-3.0-or-later
// What reading a picture costs, beside a plain Qt load of the same file in
// the same run: the time to read and decode a small picture (8 by 8) and a
// large one, what a notice about one of nineteen pictures costs, and the
// memory a 4096 by 4096 picture holds once read and shown as a sprite,
// against its own pixels. Prints one line a measure;
// scripts/bench-pictures runs it and checks the goals.
//
//   build/picture_bench [FOLDER]   # FOLDER: where to put the pictures
#include "bench/median.h"
#include "ui/picturecache.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void save(const QString& path, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         (x * 7 + y * 13) % 5 == 0
                             ? 0xFFFF00FFu
                             : 0xFF000000u | static_cast<unsigned>(x * 31 + y));
    img.save(path, "BMP");
}

// The median of `rounds` runs of `f`, in milliseconds.
template <class F> double timed(int rounds, F f) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return tarvokia::bench::medianOf(std::move(ms));
}

// Resident memory now, in bytes.
long long resident() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, rss = 0;
    statm >> pages >> rss;
    return rss * 4096;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QDir::tempPath() + QStringLiteral("/picture-bench");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/bmp"));
    save(folder + QStringLiteral("/bmp/small.bmp"), 8, 8);
    save(folder + QStringLiteral("/bmp/large.bmp"), 4096, 4096);
    const std::string bytes = QFile::encodeName(folder).toStdString();

    // Read and decoded anew each time: nothing holds the last image, so the
    // cache must read the file again.
    auto viaCache = [&](const char* tail, int rounds) {
        tarvokia::PictureCache cache(bytes);
        (void)cache.read(tail); // the first read walks the way and watches it
        return timed(rounds, [&] {
            if (!cache.read(tail))
                std::abort();
        });
    };
    // Written to on disk before each read, as a player who edits the
    // picture would: the notice, the read and the decode.
    auto changed = [&](const char* tail, const char* name, int rounds) {
        tarvokia::PictureCache cache(bytes);
        auto shown = cache.read(tail);
        const QString path = folder + QStringLiteral("/bmp/") + QLatin1String(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            std::abort();
        std::vector<double> ms;
        for (int i = 0; i < rounds; ++i) {
            file.seek(54);
            file.write(QByteArray(1, static_cast<char>(i)));
            file.flush();
            const auto start = Clock::now();
            (void)cache.files().takeNotices();
            shown = cache.read(tail);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (!shown)
                std::abort();
        }
        return tarvokia::bench::medianOf(std::move(ms));
    };
    auto plain = [&](const char* name, int rounds) {
        const QString path = folder + QStringLiteral("/bmp/") + QLatin1String(name);
        return timed(rounds, [&] {
            if (QImage(path).isNull())
                std::abort();
        });
    };
    // A new cache's first read (the way walked and watched), and then what
    // letting the cache go costs: the kernel ends the watches.
    auto firstRead = [&](const char* tail, int rounds, double& teardown) {
        std::vector<double> reads, ends;
        for (int i = 0; i < rounds; ++i) {
            const auto start = Clock::now();
            auto cache = std::make_unique<tarvokia::PictureCache>(bytes);
            if (!cache->read(tail))
                std::abort();
            const auto read = Clock::now();
            cache.reset();
            reads.push_back(std::chrono::duration<double, std::milli>(read - start).count());
            ends.push_back(std::chrono::duration<double, std::milli>(Clock::now() - read).count());
        }
        teardown = tarvokia::bench::medianOf(std::move(ends));
        return tarvokia::bench::medianOf(std::move(reads));
    };
    for (int pass = 0; pass < 2; ++pass) { // the first warms the caches
        const double qtSmall = plain("small.bmp", 2001);
        const double cacheSmall = viaCache("\\bmp\\small.bmp", 2001);
        double teardown = 0;
        const double firstSmall = firstRead("\\bmp\\small.bmp", 201, teardown);
        const double changedSmall = changed("\\bmp\\small.bmp", "small.bmp", 2001);
        const double qtLarge = plain("large.bmp", 11);
        const double cacheLarge = viaCache("\\bmp\\large.bmp", 11);
        if (pass == 0)
            continue;
        std::printf("small picture (8 x 8), read and decoded: %.4f ms; plain Qt load: %.4f ms; "
                    "ratio %.2f\n",
                    cacheSmall, qtSmall, cacheSmall / qtSmall);
        std::printf(
            "small picture written to on disk, noticed and read again: %.4f ms; ratio %.2f\n",
            changedSmall, changedSmall / qtSmall);
        std::printf("small picture, first read of a new cache (walk and watch): %.4f ms; "
                    "letting that cache go: %.4f ms\n",
                    firstSmall, teardown);
        std::printf("large picture (4096 x 4096), read and decoded: %.1f ms; plain Qt load: %.1f "
                    "ms; ratio %.2f\n",
                    cacheLarge, qtLarge, cacheLarge / qtLarge);
    }

    // A notice about one of the nineteen pictures (its file replaced, as an
    // editor saves it): the notice taken and every picture looked at again,
    // as the next status tick does, where the way to the game's folder runs
    // through 30 linked folders and where it is flat.
    auto oneNotice = [&](const QString& game, int rounds) {
        QDir().mkpath(game + QStringLiteral("/bmp"));
        std::vector<std::string> tails;
        for (int i = 0; i < 19; ++i) {
            const QString name = QStringLiteral("p%1.bmp").arg(i);
            QFile::copy(folder + QStringLiteral("/bmp/small.bmp"),
                        game + QStringLiteral("/bmp/") + name);
            tails.push_back("\\bmp\\" + name.toStdString());
        }
        tarvokia::PictureFiles files(QFile::encodeName(game).toStdString());
        for (const std::string& t : tails)
            (void)files.look(t, false);
        const QString spare = game + QStringLiteral("/bmp/spare");
        const QString seventh = game + QStringLiteral("/bmp/p7.bmp");
        std::vector<double> ms;
        for (int i = 0; i < rounds; ++i) {
            QFile::copy(seventh, spare);
            ::rename(QFile::encodeName(spare).constData(), QFile::encodeName(seventh).constData());
            pollfd p{.fd = files.noticeFd(), .events = POLLIN, .revents = 0};
            (void)::poll(&p, 1, 1000);
            const auto start = Clock::now();
            (void)files.takeNotices();
            for (const std::string& t : tails)
                (void)files.look(t, true);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        return tarvokia::bench::medianOf(std::move(ms));
    };
    {
        QString linked = folder + QStringLiteral("/linked");
        QDir().mkpath(linked);
        QString way = linked;
        for (int i = 0; i < 30; ++i) {
            const QString real = linked + QStringLiteral("/r%1").arg(i);
            QDir().mkpath(real);
            const QString link = way + QStringLiteral("/l%1").arg(i);
            QFile::link(real, link);
            way = link;
        }
        const double throughLinks = oneNotice(way, 201);
        const double flat = oneNotice(folder + QStringLiteral("/flat"), 201);
        std::printf("a notice about one of 19 pictures, taken and all looked at again: %.4f ms "
                    "through 30 linked folders, %.4f ms on a flat way\n",
                    throughLinks, flat);
    }

    // What the large picture holds once shown as a sprite, as the hero's
    // sprite is.
    const long long pixels = 4096LL * 4096 * 4;
    const long long before = resident();
    {
        tarvokia::PictureCache cache(bytes);
        auto shown = cache.read("\\bmp\\large.bmp");
        (void)shown->sprite();
        const long long held = resident() - before;
        std::printf("large picture held as a sprite: %.1f MB for %.1f MB of pixels; ratio %.2f\n",
                    static_cast<double>(held) / 1e6, static_cast<double>(pixels) / 1e6,
                    static_cast<double>(held) / static_cast<double>(pixels));
    }
    QDir(folder).removeRecursively();
    return 0;
}
