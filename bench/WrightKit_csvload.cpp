// Loads a CSV file of 50,000 records by 20 columns and keys it by its first column, as the
// CSV panel does. Reports the time per load and the process's peak resident memory.
#include "WrightKit/csvdatasource.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace WrightKit;

namespace {

constexpr int recordCount = 50000;
constexpr int columnCount = 20;

double peakResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QString writeCsv(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("shots.csv"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    QByteArray line;
    for (int c = 0; c < columnCount; ++c)
        line += (c ? "," : "") + QByteArray("Field ") + QByteArray::number(c);
    out.write(line + "\r\n");
    for (int r = 0; r < recordCount; ++r) {
        line = "SHOT_" + QByteArray::number(r).rightJustified(5, '0');
        for (int c = 1; c < columnCount; ++c) {
            if (c % 7 == 0)
                line += ",\"Caption " + QByteArray::number(r) + ", take " + QByteArray::number(c) +
                        " \"\"quoted\"\"\"";
            else
                line += ",value " + QByteArray::number(r * columnCount + c);
        }
        out.write(line + "\r\n");
    }
    return path;
}

void loadCsv(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeCsv(dir);
    const QUrl url = QUrl::fromLocalFile(path);
    const double before = peakResidentMB();
    for (auto _ : state) {
        CSVDataSource source;
        if (!source.loadCSV(url)) {
            state.SkipWithError("load failed");
            break;
        }
        source.selectKeyColumn(QStringLiteral("Field 0"));
        if (source.rowCount() != recordCount) {
            state.SkipWithError("wrong row count");
            break;
        }
        benchmark::DoNotOptimize(source.rowCount());
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = peakResidentMB();
    state.counters["rss_before_MB"] = before;
}

} // namespace

BENCHMARK(loadCsv)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
