// The fixture every test of the module starts from: the one host of the
// process, a fresh stand-in journal, and the check at the end that the test
// gave back all it took: host memory, object references and the blocks of the
// module's own heap.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "testhost/ControlLibrary.h"
#include "testhost/Host.h"
#include "records/RecordBuilder.h"

namespace testhost {

// Lets failure messages show values as Int32(5), String("ab"), ...
void PrintTo(const Value& value, std::ostream* out);

}  // namespace testhost

using records::RecordBuilder;

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    testhost::Host& host();

    // The stand-in's journal: every line, the lines from entry `from` on, and
    // the lines of one object ("ctrl#1", "play#1", "ivs#1").
    std::vector<std::string> journal() const;
    std::vector<std::string> journalSince(size_t from) const;
    std::vector<std::string> journalOf(const std::string& object) const;

    // The serial of the control started on the instance's window (0 if none).
    int controlOf(const testhost::Instance& instance) const;
    // Has the instance's control post WM_PLUGIN_NOTIFY with `code` and a copy
    // of `bytes`, tracks the copy as a record and pumps. Answers the copy
    // (null for an empty record); fails the test when nothing could be posted.
    void* postNotify(const testhost::Instance& instance, unsigned code, const std::vector<uint8_t>& bytes = {});

    // For tests that misuse the host functions on purpose: the misuse lines
    // since the last look, which then no longer fail the test.
    std::vector<std::string> takeMisuses();

private:
    bool ready_ = false;
    int baselineAllocations_ = 0;
    int baselineReferences_ = 0;
    int baselineModuleBlocks_ = 0;
    size_t baselineMisuses_ = 0;
};
