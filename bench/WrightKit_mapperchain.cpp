// Maps 1,000,000 texts through an array, a case and a replacement mapper; the reported
// items_per_second is values per second.
#include "WrightKit/ValueMapperChain/valuemapperchain.h"

#include <benchmark/benchmark.h>

using namespace WrightKit;

namespace {

constexpr int valuesPerRun = 1000000;

QList<FieldValue> inputs()
{
    QList<FieldValue> out;
    out.reserve(valuesPerRun);
    for (int i = 0; i < valuesPerRun; ++i)
        out.append(FieldValue(QStringLiteral("shot %1, studio b, look %2").arg(i).arg(i % 7)));
    return out;
}

void mapChain(benchmark::State &state, bool regex)
{
    const ValueMapperChain chain(
        {ArrayMapper(QStringLiteral(", ")),
         StringCaseMapper(StringCaseMapper::Transformation::capitalize),
         regex ? StringReplacementMapper(QStringLiteral("(\\d+)"), QStringLiteral("#$1"), true)
               : StringReplacementMapper(QStringLiteral("Look"), QStringLiteral("Set"), false)});
    const QList<FieldValue> values = inputs();
    for (auto _ : state) {
        for (const FieldValue &value : values)
            benchmark::DoNotOptimize(chain.applied(value));
    }
    state.SetItemsProcessed(state.iterations() * valuesPerRun);
}

} // namespace

BENCHMARK_CAPTURE(mapChain, literal, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(mapChain, regex, true)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
