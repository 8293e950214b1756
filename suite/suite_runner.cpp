#include "suite/suite_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "run/input_file.h"

namespace {

ProgramImage ReadProgram(const SuiteProgram& program) {
    ProgramImage image{program.name, program.path, {}, {}};
    std::string problem;
    if (std::optional<std::vector<uint8_t>> bytes = ReadInputFile(program.path, problem)) {
        image.bytes = std::move(*bytes);
    } else {
        image.readError = program.path + ": " + problem;
    }
    return image;
}

}  // namespace

SuiteResults RunSuite(const Suite& suite, unsigned jobs, const std::function<void(const CaseResult&)>& done) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<ProgramImage> images;
    images.reserve(suite.programs.size());
    for (const SuiteProgram& program : suite.programs) images.push_back(ReadProgram(program));
    const size_t programs = std::max<size_t>(images.size(), 1);
    const size_t total = programs * suite.cases.size();

    SuiteResults results;
    results.cases.resize(total);
    std::vector<char> finished(total, 0);
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<size_t> next{0};

    auto work = [&] {
        for (size_t index; (index = next.fetch_add(1)) < total;) {
            const SuiteCase& c = suite.cases[index % suite.cases.size()];
            const ProgramImage* image = images.empty() ? nullptr : &images[index / suite.cases.size()];
            // A case that starts from a snapshot loads no program; it still
            // runs once per program, so every program has all its cases.
            CaseResult result = RunCase(c, c.options.recallFile.empty() ? image : nullptr);
            if (image) result.program = image->name;
            std::lock_guard lock(mutex);
            results.cases[index] = std::move(result);
            finished[index] = 1;
            ready.notify_one();
        }
    };

    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    jobs = unsigned(std::min<size_t>(jobs, std::max<size_t>(total, 1)));
    std::vector<std::thread> pool;
    pool.reserve(jobs);
    for (unsigned i = 0; i < jobs; ++i) pool.emplace_back(work);
    for (size_t index = 0; index < total; ++index) {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return finished[index] != 0; });
        const CaseResult& result = results.cases[index];
        lock.unlock();
        // Written once and never again: safe to read without the lock.
        (result.passed ? results.passed : results.failed) += 1;
        if (done) done(result);
    }
    for (std::thread& thread : pool) thread.join();
    results.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return results;
}
