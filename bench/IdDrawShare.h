#pragma once

// The share of a reading benchmark's time that goes into drawing item identifiers, printed after
// the benchmarks have run. Beside each reading benchmark, two more draw as many identifiers as
// it makes: with the generator the readers use (ItemUuid), and from the system source one at a
// time as QUuid::createUuid draws them, which is what a reader drawing its identifiers there
// would pay. Where the CPU's random instruction is slow (many virtual machines) the second is
// many times the reading itself.
#include "core/ItemUuid.h"

#include <benchmark/benchmark.h>

#include <QUuid>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace idshare {

inline std::string generatorName(long long count) { return "Ids/item-generator/" + std::to_string(count); }
inline std::string systemName(long long count) { return "Ids/system-source/" + std::to_string(count); }

// Registers the two identifier benchmarks for `count` identifiers.
inline void registerDraws(long long count)
{
    benchmark::RegisterBenchmark(generatorName(count).c_str(), [count](benchmark::State& state) {
        std::vector<QUuid> ids(static_cast<size_t>(count));
        for (auto _ : state) {
            ItemUuid::fill(ids.data(), count);
            benchmark::DoNotOptimize(ids.data());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(systemName(count).c_str(), [count](benchmark::State& state) {
        std::vector<QUuid> ids(static_cast<size_t>(count));
        for (auto _ : state) {
            for (QUuid& id : ids)
                id = QUuid::createUuid();
            benchmark::DoNotOptimize(ids.data());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2);
}

// The console output as usual, and each run's mean real time in seconds kept by name.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                // Keyed by the name registered, without the settings the full name appends.
                Sum& s = m_seconds[run.run_name.function_name];
                s.seconds += run.real_accumulated_time;
                s.iterations += double(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // One line per reading benchmark named in `reads` (name -> identifiers it makes) whose
    // identifier benchmarks ran too.
    void printShares(const std::map<std::string, long long>& reads) const
    {
        bool header = false;
        for (const auto& [name, count] : reads) {
            const double read = seconds(name);
            const double generator = seconds(generatorName(count));
            const double system = seconds(systemName(count));
            if (read <= 0 || generator <= 0)
                continue;
            if (!header) {
                std::printf("\nIdentifiers drawn per reading (one thread; the reading itself may spread them over several):\n");
                header = true;
            }
            std::printf("  %s: %lld ids, %.3f ms with the item generator = %.1f %% of its %.1f ms", name.c_str(), count,
                        generator * 1e3, 100 * generator / read, read * 1e3);
            if (system > 0)
                std::printf("; from the system source %.1f ms = %.1f %% of such a reading (%.2fx its time)", system * 1e3,
                            100 * system / (read - generator + system), (read - generator + system) / read);
            std::printf("\n");
        }
    }

private:
    struct Sum {
        double seconds = 0;
        double iterations = 0;
    };

    double seconds(const std::string& name) const
    {
        const auto it = m_seconds.find(name);
        return it == m_seconds.end() || it->second.iterations == 0 ? 0 : it->second.seconds / it->second.iterations;
    }

    std::map<std::string, Sum> m_seconds;
};

} // namespace idshare
