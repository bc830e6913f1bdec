// Loads the same Cyrillic shoot list of about 50 MB twice per round: as windows-1251, which is
// told by its bytes, and as UTF-8. Reports each load's median time and the median of the
// rounds' own ratios (target: windows-1251 at most twice the UTF-8 time).
#include "WrightKit/csvdatasource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <unicode/ucnv.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace WrightKit;

namespace {

constexpr qsizetype targetBytes = 50 * 1024 * 1024; // of the windows-1251 file

QString listText()
{
    const QStringList places = {
        QStringLiteral("Москва, Красная площадь"),
        QStringLiteral("Санкт-Петербург, Невский проспект"), QStringLiteral("Казань, Кремль"),
        QStringLiteral("Новосибирск, Оперный театр"), QStringLiteral("Екатеринбург, Плотинка")};
    const QStringList people = {QStringLiteral("Иван Петров"), QStringLiteral("Анна Смирнова"),
                                QStringLiteral("Дмитрий Козлов"), QStringLiteral("Ольга Новикова")};
    QString text = QStringLiteral("Кадр,Подпись,Место,Фотограф,Ключевые слова,Дата\r\n");
    for (int r = 0; text.size() < targetBytes; ++r) {
        text += QStringLiteral(
                    "IMG_%1,\"Съёмка №%2 — «%3»\",\"%4\",%5,\"весна, улица, город\",%6.03.2021\r\n")
                    .arg(r, 7, 10, QLatin1Char('0'))
                    .arg(r)
                    .arg(people.at(r % people.size()), places.at(r % places.size()),
                         people.at((r / 3) % people.size()))
                    .arg(r % 28 + 1);
    }
    return text;
}

QByteArray inCodePage(const char *codePage, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out(utf8.size() + 16, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_convert(codePage, "UTF-8", out.data(), int32_t(out.size()),
                                        utf8.constData(), int32_t(utf8.size()), &status);
    if (U_FAILURE(status))
        return {};
    out.truncate(length);
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

double loadMs(const QUrl &url, qsizetype expectedRecords, bool &ok)
{
    QElapsedTimer timer;
    timer.start();
    CSVDataSource source;
    ok = source.loadCSV(url).has_value() && source.csvData()->recordCount() == expectedRecords &&
         source.loadWarning().isEmpty();
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void windows1251BesideUtf8(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString text = listText();
    const QByteArray cp1251 = inCodePage("windows-1251", text);
    const QString utf8Path = dir.filePath(QStringLiteral("utf8.csv"));
    const QString cp1251Path = dir.filePath(QStringLiteral("cp1251.csv"));
    if (cp1251.isEmpty() || !writeFile(utf8Path, text.toUtf8()) || !writeFile(cp1251Path, cp1251)) {
        state.SkipWithError("cannot write the lists");
        return;
    }
    const qsizetype records = text.count(QLatin1String("\r\n")) - 1;
    std::vector<double> utf8Times, cp1251Times, ratios;
    bool first = true;
    for (auto _ : state) {
        bool okUtf8 = false, okCp1251 = false;
        double utf8Ms, cp1251Ms;
        // The order alternates, so neither load always finds the caches warmed by the other.
        if (first) {
            utf8Ms = loadMs(QUrl::fromLocalFile(utf8Path), records, okUtf8);
            cp1251Ms = loadMs(QUrl::fromLocalFile(cp1251Path), records, okCp1251);
        } else {
            cp1251Ms = loadMs(QUrl::fromLocalFile(cp1251Path), records, okCp1251);
            utf8Ms = loadMs(QUrl::fromLocalFile(utf8Path), records, okUtf8);
        }
        first = !first;
        if (!okUtf8 || !okCp1251) {
            state.SkipWithError("a list did not read as written");
            return;
        }
        utf8Times.push_back(utf8Ms);
        cp1251Times.push_back(cp1251Ms);
        ratios.push_back(cp1251Ms / utf8Ms);
    }
    state.counters["cp1251_MB"] = double(cp1251.size()) / (1024.0 * 1024.0);
    state.counters["utf8_ms"] = median(utf8Times);
    state.counters["cp1251_ms"] = median(cp1251Times);
    state.counters["ratio"] = median(ratios);
    state.counters["target"] = 2.0;
}

} // namespace

BENCHMARK(windows1251BesideUtf8)->Unit(benchmark::kMillisecond)->Iterations(7);

BENCHMARK_MAIN();
