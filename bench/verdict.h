#pragma once

// The verdicts of a benchmark's targets. Each target gets one word: PASS, FAIL or NOT MEASURED. A
// figure that a run did not produce (the run failed, timed out, a child process gave nothing, the
// photo never arrived) is NOT MEASURED, never a pass, whatever number stands in its place. The
// benchmark ends with every target and its verdict, and its exit status is 0 only when every
// target was measured and met.
//
//   bench::Verdicts verdicts;
//   verdicts.expect("export, one product");      // NOT MEASURED unless checked before the end
//   std::printf("... %s\n", verdicts.at_most("export, one product", ratio, 1.5));
//   return verdicts.finish();

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bench {

enum class Verdict { Pass, Fail, NotMeasured };

inline const char *word_of(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass: return "PASS";
    case Verdict::Fail: return "FAIL";
    case Verdict::NotMeasured: break;
    }
    return "NOT MEASURED";
}

// Whether `value` is a figure a measurement produced: finite and not negative. The benchmarks
// mark a missing figure with -1 (or leave NaN after dividing by one).
inline bool is_figure(double value)
{
    return std::isfinite(value) && value >= 0;
}

class Verdicts
{
public:
    // Names a target that must be checked before finish(); one that is not is NOT MEASURED there
    // (a benchmark that stopped early, or a loop that never reached it).
    void expect(const std::string &target)
    {
        if (find(target) == nullptr)
            entries.push_back({ target, Verdict::NotMeasured, false });
    }

    // Records the verdict of `target` and returns its word, for the line that prints the figure.
    // `measured` false makes it NOT MEASURED whatever `met` says. Checking a target again keeps the
    // worse verdict.
    const char *check(const std::string &target, bool measured, bool met)
    {
        const Verdict verdict
                = !measured ? Verdict::NotMeasured : (met ? Verdict::Pass : Verdict::Fail);
        Entry *entry = find(target);
        if (entry == nullptr) {
            entries.push_back({ target, verdict, true });
        } else if (!entry->checked || rank(verdict) > rank(entry->verdict)) {
            entry->verdict = verdict;
            entry->checked = true;
        }
        return word_of(verdict);
    }
    // `value` <= `limit`; NOT MEASURED when `value` is no figure.
    const char *at_most(const std::string &target, double value, double limit)
    {
        return check(target, is_figure(value), value <= limit);
    }
    // `value` >= `limit`; NOT MEASURED when `value` is no figure.
    const char *at_least(const std::string &target, double value, double limit)
    {
        return check(target, is_figure(value), value >= limit);
    }

    [[nodiscard]] bool all_passed() const
    {
        for (const Entry &entry : entries) {
            if (entry.verdict != Verdict::Pass)
                return false;
        }
        return !entries.empty();
    }

    // Prints every target with its verdict and returns the exit status: 0 when every target was
    // measured and met, 1 otherwise (also when there was no target at all).
    int finish() const
    {
        int failed = 0;
        int missing = 0;
        std::printf("\nVerdicts:\n");
        for (const Entry &entry : entries) {
            std::printf("  %-13s %s\n", word_of(entry.verdict), entry.target.c_str());
            failed += entry.verdict == Verdict::Fail ? 1 : 0;
            missing += entry.verdict == Verdict::NotMeasured ? 1 : 0;
        }
        if (entries.empty())
            std::printf("  no target was checked\n");
        const int passed = int(entries.size()) - failed - missing;
        std::printf("%d of %zu targets met, %d missed, %d not measured\n", passed, entries.size(),
                    failed, missing);
        std::fflush(stdout);
        return all_passed() ? 0 : 1;
    }

private:
    struct Entry
    {
        std::string target;
        Verdict verdict;
        bool checked;
    };

    static int rank(Verdict verdict)
    {
        return verdict == Verdict::Pass ? 0 : (verdict == Verdict::Fail ? 1 : 2);
    }
    Entry *find(const std::string &target)
    {
        for (Entry &entry : entries) {
            if (entry.target == target)
                return &entry;
        }
        return nullptr;
    }

    std::vector<Entry> entries;
};

} // namespace bench
