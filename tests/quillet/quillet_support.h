// Helpers for the quillet tests: runs of the program in-process, over the
// sprite files' helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../sprites/sprite_files.h"
#include "quillet/act_tuning.h"

namespace varnol {

struct RunResult {
    int status;
    std::string output;
};

// Runs runQuillet with these arguments (the program name is added) and
// captures what it prints.
inline RunResult runInProcess(const std::vector<std::string>& arguments) {
    std::vector<std::string> storage = {"quillet"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    const int status = runQuillet(static_cast<int>(storage.size()), argv.data());
    std::fflush(stdout);
    return {status, ::testing::internal::GetCapturedStdout()};
}

}  // namespace varnol
