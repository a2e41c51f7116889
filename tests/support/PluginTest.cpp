#include "tests/support/PluginTest.h"

#include <algorithm>
#include <string>

#include "standins/korvessa/KorvessaTestApi.h"

namespace testhost {

void PrintTo(const Value& value, std::ostream* out) {
    *out << value.describe();
}

}  // namespace testhost

namespace {

// A browser ends its use of the module with NP_Shutdown, after every instance
// is gone; so does each test program.
class ModuleShutdown : public ::testing::Environment {
public:
    void TearDown() override {
        testhost::Host& host = testhost::Host::get();
        if (host.loaded()) {
            EXPECT_EQ(NPERR_NO_ERROR, host.shutdown());
        }
    }
};

::testing::Environment* const moduleShutdown = ::testing::AddGlobalTestEnvironment(new ModuleShutdown);

// The first C++ exception on a thread makes the runtime's blocks for handling
// it (the thread's exception record, the unwinder's sorted frame tables and
// their locks), which live as long as the thread and the module. A failed
// NPP_New makes them before the books are opened, once per process; what the
// failure itself takes and gives back is the fault-recovery tests' business.
bool warmUpTheFailurePath(testhost::Host& host, std::string* reason) {
    static bool done = false;
    if (done) return true;
    host.failModuleAllocation(1);
    const NPError answer = host.create().newResult;
    const bool failed = host.moduleAllocationFailurePending() == 0;
    host.failModuleAllocation(0);
    if (!failed || answer != NPERR_OUT_OF_MEMORY_ERROR) {
        *reason = "NPP_New with its first allocation failing answered " + std::to_string(answer);
        return false;
    }
    done = true;
    return true;
}

}  // namespace

void PluginTest::SetUp() {
    testhost::Host& h = host();
    if (!h.loaded()) {
        std::string reason;
        h.load(std::string(), &reason);
        FAIL() << "the host could not load the module: " << reason;
    }
    std::string reason;
    if (!warmUpTheFailurePath(h, &reason)) FAIL() << "the module's failure path could not be warmed up: " << reason;
    h.reset();  // the first test of a process would otherwise see what loading did
    KvsReset();
    baselineAllocations_ = h.liveAllocations();
    baselineReferences_ = h.liveObjectReferences();
    baselineModuleBlocks_ = h.liveModuleBlocks();
    baselineMisuses_ = h.misuses().size();
    ready_ = true;
}

void PluginTest::TearDown() {
    if (!ready_) return;
    testhost::Host& h = host();
    // Before reset(), which forgets the records.
    EXPECT_TRUE(h.allRecordsFreedOnce()) << "a notification record was not freed exactly once ("
                                         << h.untrackedFreesOfTrackedRecords() << " frees too many)";
    h.reset();
    EXPECT_EQ(h.liveAllocations(), baselineAllocations_) << "host memory blocks left unfreed";
    EXPECT_EQ(h.liveObjectReferences(), baselineReferences_) << "object references left unreleased";
    EXPECT_EQ(h.liveModuleBlocks(), baselineModuleBlocks_) << "blocks of the module's own heap left unfreed";
    for (const std::string& line : takeMisuses()) ADD_FAILURE() << line;
}

testhost::Host& PluginTest::host() {
    return testhost::Host::get();
}

std::vector<std::string> PluginTest::journal() const {
    return testhost::journalLines();
}

std::vector<std::string> PluginTest::journalSince(size_t from) const {
    return testhost::journalLines(from);
}

std::vector<std::string> PluginTest::journalOf(const std::string& object) const {
    const std::string prefix = object + " ";
    std::vector<std::string> lines;
    for (const std::string& line : journal()) {
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    }
    return lines;
}

int PluginTest::controlOf(const testhost::Instance& instance) const {
    return testhost::controlOf(instance);
}

void* PluginTest::postNotify(const testhost::Instance& instance, unsigned code, const std::vector<uint8_t>& bytes) {
    void* record = nullptr;
    if (!testhost::postNotify(host(), instance, code, bytes, &record)) {
        ADD_FAILURE() << "no notification " << code << " could be posted: the instance has no started control";
    }
    return record;
}

std::vector<std::string> PluginTest::takeMisuses() {
    const std::vector<std::string>& all = host().misuses();
    std::vector<std::string> recent(all.begin() + static_cast<std::ptrdiff_t>(std::min(baselineMisuses_, all.size())),
                                    all.end());
    baselineMisuses_ = all.size();
    return recent;
}
