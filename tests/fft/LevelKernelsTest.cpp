// The kernel tables (kernels/LevelKernels.h): the table of every level this
// CPU runs has every entry filled, and KernelsOf gives the level asked for,
// or the best one below it the CPU runs. An empty entry would crash only the
// first run that reaches it, at its level, and no comparison with the scalar
// level would run it before.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "exec/Exec.h"
#include "kernels/LevelKernels.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using detail::LevelKernels;
using test::SupportedKernels;

struct Entry {
    std::string name;
    size_t offset;
    size_t size;
    bool filled;
    const void* function;  // for the entries that are functions
};

bool Filled(KernelLevel) {
    return true;
}
bool Filled(bool) {
    return true;
}
bool Filled(int count) {
    return count > 0;
}
template <class R, class... A>
bool Filled(R (*function)(A...)) {
    return function != nullptr;
}

template <class T>
const void* FunctionOf(const T&) {
    return nullptr;
}
template <class R, class... A>
const void* FunctionOf(R (*function)(A...)) {
    return reinterpret_cast<const void*>(function);
}

template <class T>
Entry EntryOf(std::string name, const LevelKernels& table, const T& member) {
    const auto offset =
        size_t(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&table));
    return {std::move(name), offset, sizeof(T), Filled(member), FunctionOf(member)};
}

// Every entry of a table, by name.
std::vector<Entry> EntriesOf(const LevelKernels& k) {
    std::vector<Entry> e = {
        EntryOf("level", k, k.level),
        EntryOf("bitReversedProducts", k, k.bitReversedProducts),
        EntryOf("fft.middleSets", k, k.fft.middleSets),
        EntryOf("fft.finalSets", k, k.fft.finalSets),
        EntryOf("fft.middleSetsT", k, k.fft.middleSetsT),
        EntryOf("fft.finalSetsT", k, k.fft.finalSetsT),
        EntryOf("fft.halfSetsT", k, k.fft.halfSetsT),
        EntryOf("fft.firstSets", k, k.fft.firstSets),
        EntryOf("fft.firstSetsT", k, k.fft.firstSetsT),
        EntryOf("fft.width", k, k.fft.width),
        EntryOf("split.couples", k, k.split.couples),
        EntryOf("gather.carryBlocks", k, k.gather.carryBlocks),
        EntryOf("spread.chunk", k, k.spread.chunk),
        EntryOf("add.add", k, k.add.add),
        EntryOf("add.sub", k, k.add.sub),
    };
    for (int form = 0; form < detail::kSplitForms; ++form) {
        e.push_back(EntryOf("split.loops[" + std::to_string(form) + "]", k, k.split.loops[form]));
    }
    return e;
}

TEST(LevelKernels, EveryUsableLevelHasEveryEntryFilled) {
    for (KernelLevel level : SupportedKernels()) {
        SCOPED_TRACE(KernelLevelName(level));
        const LevelKernels& table = KernelsOf(level);
        EXPECT_EQ(table.level, level);
        const Exec exec{nullptr, level};
        EXPECT_EQ(&exec.kernels(), &table);
        const std::vector<Entry> entries = EntriesOf(table);
        for (const Entry& entry : entries) {
            EXPECT_TRUE(entry.filled) << entry.name << " is empty";
        }
        // The list above names every entry: every word of the table holds
        // part of one (the words are pointer-sized, and only an int's
        // padding is left out), so an entry added to the table and not to
        // the list fails here.
        std::vector<bool> named(sizeof(LevelKernels) / sizeof(void*), false);
        for (const Entry& entry : entries) {
            for (size_t byte = entry.offset; byte < entry.offset + entry.size; ++byte) {
                named[byte / sizeof(void*)] = true;
            }
        }
        for (size_t word = 0; word < named.size(); ++word) {
            EXPECT_TRUE(named[word]) << "word " << word << " of the table is in no entry";
        }
    }
}

// A vector level's kernels are its own, compiled for its instruction set:
// an entry copied from another level's table would pass every comparison
// with the scalar level and only lose the speed.
TEST(LevelKernels, EveryLevelHasItsOwnKernels) {
    const std::vector<KernelLevel> levels = SupportedKernels();
    for (size_t i = 0; i < levels.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            const std::vector<Entry> a = EntriesOf(KernelsOf(levels[i]));
            const std::vector<Entry> b = EntriesOf(KernelsOf(levels[j]));
            for (size_t e = 0; e < a.size(); ++e) {
                if (a[e].function == nullptr) continue;
                EXPECT_NE(a[e].function, b[e].function)
                    << a[e].name << " of " << KernelLevelName(levels[i]) << " is that of "
                    << KernelLevelName(levels[j]);
            }
        }
    }
}

}  // namespace
}  // namespace wexal
