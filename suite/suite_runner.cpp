#include "suite/suite_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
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

// FNV-1a, 64 bits: fixed by its definition, unlike std::hash.
uint64_t IdHash(const std::string& id) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : id) {
        hash ^= uint8_t(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

}  // namespace

size_t ClassSize(const Suite& suite) { return std::max<size_t>(suite.students.size(), 1); }

std::vector<size_t> ShardStudents(const Suite& suite, unsigned k, unsigned n) {
    std::vector<size_t> places;
    for (size_t i = 0; i < ClassSize(suite); ++i) {
        const std::string id = i < suite.students.size() ? suite.students[i].id : std::string();
        if (IdHash(id) % n == k - 1) places.push_back(i);
    }
    return places;
}

SuiteResults RunSuite(const Suite& suite, unsigned jobs, const std::function<void(const CaseResult&)>& done,
                      const SuiteRunControl& control) {
    const auto start = std::chrono::steady_clock::now();
    SuiteResults results;
    results.classSize = ClassSize(suite);
    results.students = control.students;
    if (results.students.empty()) {
        results.students.resize(results.classSize);
        std::iota(results.students.begin(), results.students.end(), size_t(0));
    }
    // Each program read once, by the first case of its student.
    std::vector<std::optional<ProgramImage>> images(results.students.size());
    std::vector<std::once_flag> read(results.students.size());
    const size_t perStudent = suite.cases.size();
    const size_t total = results.students.size() * perStudent;

    std::vector<std::optional<CaseResult>> slots(total);
    std::vector<char> finished(total, 0);
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<size_t> next{0};
    const auto cancelled = [&] { return control.cancel && control.cancel->load(); };

    auto work = [&] {
        for (size_t index; !cancelled() && (index = next.fetch_add(1)) < total;) {
            const size_t which = index / perStudent;
            const size_t place = results.students[which];
            const SuiteCase& c = suite.cases[index % perStudent];
            const SuiteStudent* student = place < suite.students.size() ? &suite.students[place] : nullptr;
            CaseResult result;
            if (student && !student->program) {
                result = MissingSubmission(c, student->missing);
            } else {
                const ProgramImage* image = nullptr;
                if (student) {
                    std::call_once(read[which], [&] { images[which] = ReadProgram(*student->program); });
                    image = &*images[which];
                }
                // A case that starts from a snapshot loads no program; it
                // still runs once per student, so every student has all
                // the cases.
                result = RunCase(c, c.options.recallFile.empty() ? image : nullptr, control.cancel);
                if (image) result.program = image->name;
            }
            if (student) result.student = student->id;
            result.position = place;
            result.caseIndex = index % perStudent;
            std::lock_guard lock(mutex);
            slots[index] = std::move(result);
            finished[index] = 1;
            ready.notify_one();
        }
        std::lock_guard lock(mutex);
        ready.notify_one();
    };

    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    jobs = unsigned(std::min<size_t>(jobs, std::max<size_t>(total, 1)));
    std::vector<std::thread> pool;
    pool.reserve(jobs);
    for (unsigned i = 0; i < jobs; ++i) pool.emplace_back(work);
    const auto deliver = [&](CaseResult& result) {
        (result.passed ? results.passed : results.failed) += 1;
        if (done) done(result);
        results.cases.push_back(std::move(result));
        if (control.tick) control.tick();
    };
    size_t index = 0;
    for (; index < total; ++index) {
        std::unique_lock lock(mutex);
        while (!finished[index] && !cancelled()) {
            if (ready.wait_for(lock, std::chrono::milliseconds(200)) == std::cv_status::timeout && control.tick) {
                lock.unlock();
                control.tick();
                lock.lock();
            }
        }
        if (!finished[index]) break;
        lock.unlock();
        // Written once and never again: safe to read without the lock.
        deliver(*slots[index]);
    }
    for (std::thread& thread : pool) thread.join();
    if (index < total) {
        // What ended before the interrupt, less the runs it stopped.
        results.complete = false;
        for (; index < total; ++index) {
            if (finished[index] && !slots[index]->interrupted) deliver(*slots[index]);
        }
    }
    results.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return results;
}
