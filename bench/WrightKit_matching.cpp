// metadataForImage for 20,000 images against 50,000 rows under each matching style that has
// an index, and the same work done by testing every image against every row. The brute-force
// figure is measured on a sample of the images and scaled to all of them (counter
// brute_force_s); the benchmark's own time is the indexed run, index building included.
#include "WrightKit/filenamedatasource.h"
#include "WrightKit/textutil.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace WrightKit;
using Style = FileNameDataSource::MatchingStyle;

namespace {

constexpr int rowCount = 50000;
constexpr int imageCount = 20000;
constexpr int bruteSample = 200;

// Two families of keys: unpadded ("A_0" ... "A_24999", keys of many lengths, where prefix and
// contains find several rows per image) and padded ("SHOT_00000" ...).
const RowDictionary &rows()
{
    static const RowDictionary table = [] {
        RowDictionary result;
        result.reserve(rowCount);
        for (int i = 0; i < rowCount; ++i) {
            const QString key = i % 2
                                    ? QStringLiteral("A_%1").arg(i / 2)
                                    : QStringLiteral("SHOT_%1").arg(i / 2, 5, 10, QLatin1Char('0'));
            FieldDictionary row;
            row.insert(QStringLiteral("Shot"), key);
            for (int f = 1; f < 20; ++f)
                row.insert(QStringLiteral("Field %1").arg(f), QStringLiteral("v%1").arg(i + f));
            result.insert(key, row);
        }
        return result;
    }();
    return table;
}

// Every fourth image is named after a shot exactly, begins with one, ends with one, or holds
// one inside, so that each style finds rows.
const QList<QUrl> &images()
{
    static const QList<QUrl> list = [] {
        QList<QUrl> result;
        result.reserve(imageCount);
        for (int i = 0; i < imageCount; ++i) {
            const int shot = (i * 7919) % 25000;
            const QString key = i % 2
                                    ? QStringLiteral("A_%1").arg(shot)
                                    : QStringLiteral("SHOT_%1").arg(shot, 5, 10, QLatin1Char('0'));
            QString name;
            switch ((i / 2) % 4) {
            case 0:
                name = key + QStringLiteral(".jpg");
                break;
            case 1:
                name = key + QStringLiteral("_%1.CR3").arg(i % 3);
                break;
            case 2:
                name = QStringLiteral("Day1_") + key + QStringLiteral(".CR3");
                break;
            default:
                name = QStringLiteral("x") + key + QStringLiteral("_y.tif");
                break;
            }
            result.append(QUrl::fromLocalFile(QStringLiteral("/Volumes/Shoot/Day1/") + name));
        }
        return result;
    }();
    return list;
}

bool plainMatch(Style style, const QString &name, const QString &key)
{
    switch (style) {
    case Style::contains:
        return name.contains(key);
    case Style::equals:
        return name == key;
    case Style::prefix:
        return name.startsWith(key);
    case Style::suffix:
        return name.endsWith(key);
    case Style::regex:
        return false;
    }
    return false;
}

// Seconds that testing every image against every row would take for all images.
double bruteForceSeconds(Style style)
{
    const RowDictionary &table = rows();
    QStringList keys;
    QList<const FieldDictionary *> rowList;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        keys.append(nfc(it.key()));
        rowList.append(&it.value());
    }
    const auto start = std::chrono::steady_clock::now();
    size_t fields = 0;
    for (int i = 0; i < bruteSample; ++i) {
        const QString name = nfc(baseFileName(images().at(i)));
        FieldDictionary merged;
        for (qsizetype k = 0; k < keys.size(); ++k) {
            if (plainMatch(style, name, keys.at(k))) {
                for (auto f = rowList.at(k)->cbegin(); f != rowList.at(k)->cend(); ++f) {
                    if (!merged.contains(f.key()))
                        merged.insert(f.key(), f.value());
                }
            }
        }
        fields += size_t(merged.size());
    }
    benchmark::DoNotOptimize(fields);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() * double(imageCount) / double(bruteSample);
}

void metadataForImages(benchmark::State &state, Style style)
{
    const RowDictionary &table = rows();
    const QList<QUrl> &list = images();
    size_t matched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto source = std::make_unique<FileNameDataSource>(table);
        source->setMatchingStyle(style);
        state.ResumeTiming();
        for (const QUrl &image : list)
            matched += source->metadataForImage(image).isEmpty() ? 0 : 1;
        state.PauseTiming();
        source.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(matched);
    state.counters["images_with_rows"] = double(matched) / double(state.iterations());
    state.counters["brute_force_s"] = bruteForceSeconds(style);
}

} // namespace

BENCHMARK_CAPTURE(metadataForImages, equals, Style::equals)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(metadataForImages, prefix, Style::prefix)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(metadataForImages, suffix, Style::suffix)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(metadataForImages, contains, Style::contains)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
