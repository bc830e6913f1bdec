// A big mapping document in its window: opening a package of 1,000 mappings until every row is
// shown (target: under 1 s), and one edit of a row, stored with its undo step and shown again
// (target: under 50 ms), as well as its undo. Two shapes of job: a shot list of 50 columns with
// 20 mappings on each, and one of 1,000 columns with a mapping on each (every row's field menu
// then offers 1,000 fields), and 250 and 4,000 mappings to see that the cost follows the rows.
// Runs offscreen; the system-log lines go nowhere unless BENCH_REAL_LOG is set.
#include "Shotwright/documentcontroller.h"
#include "Shotwright/documentwindow.h"
#include "Shotwright/mainwindow/viewcontroller.h"
#include "Shotwright/mappingsdoc.h"
#include "Shotwright/ruleeditor/ruleeditor.h"

#include "Platform/log.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUndoStack>

#include <benchmark/benchmark.h>

using namespace Shotwright;

namespace {

QJsonObject mapper(const char *type, const QJsonObject &attributes)
{
    return {{"type", QString::fromLatin1(type)}, {"attributes", attributes}};
}

// A job folder with "shots.csv" (`columns` columns besides the key) and "Big.shotwright" holding
// `mappings` mappings spread over those columns, with every kind of conversion the editor shows.
QString writeJob(const QString &folder, int columns, int mappings)
{
    QStringList headers{QStringLiteral("Shot")};
    for (int c = 0; c < columns; ++c)
        headers << QStringLiteral("Field %1").arg(c, 4, 10, QLatin1Char('0'));
    QByteArray csv = headers.join(QLatin1Char(',')).toUtf8() + '\n';
    for (int row = 0; row < 20; ++row) {
        QStringList values{QStringLiteral("A_%1").arg(row, 2, 10, QLatin1Char('0'))};
        for (int c = 0; c < columns; ++c)
            values << QStringLiteral("v%1").arg(c);
        csv += values.join(QLatin1Char(',')).toUtf8() + '\n';
    }
    QFile csvFile(folder + QStringLiteral("/shots.csv"));
    if (!csvFile.open(QIODevice::WriteOnly))
        return {};
    csvFile.write(csv);
    csvFile.close();

    const QStringList tags{"XMP:Description", "XMP:Title", "XMP:Headline",
                           "XMP:Subject",     "XMP:City",  "XMP:Creator"};
    QJsonArray rows;
    for (int i = 0; i < mappings; ++i) {
        QJsonArray chain;
        QString tag = tags.at(i % tags.size());
        switch (i % 5) {
        case 1:
            chain.append(mapper("array", {{"delimiter", ";"}}));
            tag = QStringLiteral("XMP:Subject");
            break;
        case 2:
            chain.append(mapper("stringCase", {{"transformation", "uppercase"}}));
            break;
        case 3:
            chain.append(mapper("stringReplacement",
                                {{"target", "\\s+"}, {"replacement", " "}, {"isRegex", true}}));
            break;
        case 4:
            chain.append(mapper("date", {{"format", "dd.MM.yyyy"}}));
            break;
        default:
            break;
        }
        rows.append(QJsonObject{{"keyName", headers.at(1 + i % columns)},
                                {"destTag", tag},
                                {"actions", QJsonObject{{"mappers", chain}}}});
    }
    const QString package = folder + QStringLiteral("/Big.shotwright");
    QDir().mkpath(package + QStringLiteral("/datasource"));
    QFile mapping(package + QStringLiteral("/mapping.json"));
    QFile settings(package + QStringLiteral("/datasource/csv.json"));
    if (!mapping.open(QIODevice::WriteOnly) || !settings.open(QIODevice::WriteOnly))
        return {};
    mapping.write(QJsonDocument(QJsonObject{{"version", 2},
                                            {"mappings", rows},
                                            {"isEditable", true},
                                            {"datasource", "csvsource"}})
                      .toJson());
    settings.write(QJsonDocument(QJsonObject{{"keyNames", QJsonArray::fromStringList(headers)},
                                             {"selectedMatchStyle", 2},
                                             {"selectedHeader", "Shot"},
                                             {"currentURL", folder + QStringLiteral("/shots.csv")}})
                       .toJson());
    return package;
}

RuleEditor *editorOf(MappingsDoc *doc)
{
    auto *window = qobject_cast<DocumentWindow *>(doc->windowControllers().value(0));
    auto *view = window ? qobject_cast<ViewController *>(window->contentView()) : nullptr;
    return view ? view->ruleEditor() : nullptr;
}

void closeAll()
{
    DocumentController::shared().closeAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Opens the package and waits until its window shows every row and has handled what that
// brought (layout, painting).
MappingsDoc *openShown(const QString &package, int rows)
{
    auto opened = DocumentController::shared().openDocument(package);
    if (!opened)
        return nullptr;
    for (int guard = 0; guard < 100000; ++guard) {
        RuleEditor *editor = editorOf(*opened);
        if (editor && editor->numberOfRows() == rows) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            return *opened;
        }
        QCoreApplication::processEvents();
    }
    return nullptr;
}

void BM_OpenDocument(benchmark::State &state)
{
    const int columns = int(state.range(0));
    const int mappings = int(state.range(1));
    QTemporaryDir dir;
    const QString package = writeJob(dir.path(), columns, mappings);
    for (auto _ : state) {
        MappingsDoc *doc = openShown(package, mappings);
        if (!doc) {
            state.SkipWithError("the document did not show its rows");
            break;
        }
        state.PauseTiming();
        closeAll();
        state.ResumeTiming();
    }
}

// One edit as the user makes it: another destination chosen in a middle row; the store, its
// undo step and the rebuild of the rows are all part of it. Then the same edit undone.
void BM_EditAndUndo(benchmark::State &state)
{
    const int columns = int(state.range(0));
    const int mappings = int(state.range(1));
    QTemporaryDir dir;
    const QString package = writeJob(dir.path(), columns, mappings);
    MappingsDoc *doc = openShown(package, mappings);
    RuleEditor *editor = doc ? editorOf(doc) : nullptr;
    if (!editor) {
        state.SkipWithError("the document did not show its rows");
        return;
    }
    const int row = mappings / 2;
    double editSeconds = 0;
    double undoSeconds = 0;
    int rounds = 0;
    for (auto _ : state) {
        // Row `row` uses "use source value": its destination is at level 2.
        const CriterionList path = editor->criteria(row);
        const CriterionList choices = path.value(1)->children();
        const CriterionPtr other = choices.value(choices.indexOf(path.value(2)) == 1 ? 2 : 1);
        QElapsedTimer timer;
        timer.start();
        editor->choose(row, 2, other);
        QCoreApplication::processEvents();
        editSeconds += timer.nsecsElapsed() / 1e9;
        timer.restart();
        doc->undoManager()->undo();
        QCoreApplication::processEvents();
        undoSeconds += timer.nsecsElapsed() / 1e9;
        ++rounds;
    }
    state.counters["edit_ms"] = 1000 * editSeconds / std::max(rounds, 1);
    state.counters["undo_ms"] = 1000 * undoSeconds / std::max(rounds, 1);
    closeAll();
}

} // namespace

// Mapping 0 of every five uses "use source value", so the middle row (500) has its destination
// at level 2.
BENCHMARK(BM_OpenDocument)
    ->Args({50, 250})
    ->Args({50, 1000})
    ->Args({50, 4000})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_EditAndUndo)
    ->Args({50, 250})
    ->Args({50, 1000})
    ->Args({50, 4000})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The rows' log lines go nowhere: they are not what is measured.
    if (qEnvironmentVariableIsEmpty("BENCH_REAL_LOG"))
        Platform::setSystemLogSink([](const QString &) {});
    Platform::setPrintSink([](const QString &) {});
    DocumentController::shared().askToSave = [](MappingsDoc *, QWidget *) {
        return DocumentController::SaveChoice::DontSave;
    };
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
