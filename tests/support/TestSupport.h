// Helpers shared by the test programs: reproducible random seeds, the scale
// of the randomized loops, the kernel levels to test, and a temporary
// working directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec/KernelLevel.h"

namespace wexal::test {

// The seed of this test's random cases: WEXAL_SEED when set, otherwise a
// fresh one. Printed on failure through the returned trace text.
uint64_t TestSeed();

// Multiplier for the number of random cases: WEXAL_TEST_SCALE (default 1).
// A long soak runs with, say, WEXAL_TEST_SCALE=100.
int TestScale();

// Whether the tests of minutes and gigabytes run: WEXAL_SLOW_TESTS=1.
bool SlowTests();

// The kernel levels this machine can run, the scalar reference first.
std::vector<KernelLevel> SupportedKernels();
// The name of a test instance over SupportedKernels() (INSTANTIATE_TEST_SUITE_P):
// the level's name, such as "avx2".
std::string LevelParamName(const testing::TestParamInfo<KernelLevel>& info);

// Text to put into SCOPED_TRACE so that a failing case names its seed.
std::string SeedTrace(uint64_t seed);

// A fresh temporary directory that becomes the working directory for the
// object's lifetime; the previous working directory is restored and the
// directory removed afterwards.
class ScopedWorkDir {
  public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir&) = delete;
    ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;
    const std::filesystem::path& path() const { return dir_; }

  private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

// Reads a whole file as bytes; an empty string when it cannot be opened.
std::string ReadFileBytes(const std::filesystem::path& path);
// Writes bytes to a file, replacing it.
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace wexal::test
