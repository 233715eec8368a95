/*
 * Supplies tests with settings read from the environment at each call, the kernel levels this
 * machine supports, and a temporary working directory with whole-file helpers. ScopedWorkDir
 * changes the current directory of the whole process, so relative paths used during its lifetime
 * resolve inside it, and nested objects must end in reverse order of their creation.
 */
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace wexal::test {

uint64_t TestSeed() {
    // A set but non-numeric value parses as 0, which is then the seed; no random one is drawn.
    if (const char* s = std::getenv("WEXAL_SEED")) return std::strtoull(s, nullptr, 10);
    std::random_device rd;
    // Two 32-bit draws fill the high and low halves.
    return (uint64_t(rd()) << 32) ^ rd();
}

int TestScale() {
    if (const char* s = std::getenv("WEXAL_TEST_SCALE")) {
        int v = std::atoi(s);
        // Zero, negative or non-numeric values fall back to 1, so loops never shrink to nothing.
        if (v > 0) return v;
    }
    return 1;
}

bool SlowTests() {
    const char* slow = std::getenv("WEXAL_SLOW_TESTS");
    return slow != nullptr && std::string(slow) == "1";
}

std::vector<KernelLevel> SupportedKernels() {
    std::vector<KernelLevel> kernels;
    for (KernelLevel k : kKernelLevels) {
        if (KernelLevelSupported(k)) kernels.push_back(k);
    }
    return kernels;
}

std::string LevelParamName(const testing::TestParamInfo<KernelLevel>& info) {
    return std::string(KernelLevelName(info.param));
}

std::string SeedTrace(uint64_t seed) {
    std::ostringstream out;
    out << "replay with WEXAL_SEED=" << seed;
    return out.str();
}

ScopedWorkDir::ScopedWorkDir() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "wexal-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    std::filesystem::current_path(dir_);
}

ScopedWorkDir::~ScopedWorkDir() {
    std::error_code ec;
    // The directory is left before it is removed; the error_code overloads report failures without
    // throwing out of the destructor.
    std::filesystem::current_path(previous_, ec);
    // A test may have made the directory read-only; give the owner write
    // permission back so that removal succeeds.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace wexal::test
