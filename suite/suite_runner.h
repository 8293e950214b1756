// Runs every case of a suite for every student of its class, on a pool of
// threads, each case on a fresh machine of its own.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "suite/case_runner.h"
#include "suite/suite.h"

struct SuiteResults {
    // Student by student, each with its cases in the suite's order: the
    // same order whatever the number of threads.
    std::vector<CaseResult> cases;
    size_t passed = 0;
    size_t failed = 0;
    double seconds = 0;
    // The class's size, and the places in it of the students this run
    // graded (all of them, or one shard's).
    size_t classSize = 0;
    std::vector<size_t> students;
    // False when an interrupt ended the run before every case had run.
    bool complete = true;
};

struct SuiteRunControl {
    std::vector<size_t> students;  // the places of the students to grade; empty: the whole class
    // Set from elsewhere (a signal): no case starts after it, the running
    // ones stop, and the results hold what had ended.
    const std::atomic<bool>* cancel = nullptr;
    // Called on the calling thread between results, a few times a second.
    std::function<void()> tick;
};

// The K-th of N parts of the class (K from 1), split by a hash of each
// student's id that is the same on every machine and every run.
std::vector<size_t> ShardStudents(const Suite& suite, unsigned k, unsigned n);

// The number of students the suite grades: its class, or one run of the
// cases when every case starts from a snapshot.
size_t ClassSize(const Suite& suite);

// jobs 0: one thread per core. done is called on the calling thread for
// each result in order, as soon as it and all before it are there.
SuiteResults RunSuite(const Suite& suite, unsigned jobs, const std::function<void(const CaseResult&)>& done = {},
                      const SuiteRunControl& control = {});
