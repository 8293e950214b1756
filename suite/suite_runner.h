// Runs every case of a suite on every program, on a pool of threads, each
// case on a fresh machine of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "suite/case_runner.h"
#include "suite/suite.h"

struct SuiteResults {
    // Program by program, each with its cases in the suite's order: the
    // same order whatever the number of threads.
    std::vector<CaseResult> cases;
    size_t passed = 0;
    size_t failed = 0;
    double seconds = 0;
};

// jobs 0: one thread per core. done is called on the calling thread for
// each result in order, as soon as it and all before it are there.
SuiteResults RunSuite(const Suite& suite, unsigned jobs, const std::function<void(const CaseResult&)>& done = {});
