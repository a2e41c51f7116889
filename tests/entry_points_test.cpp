// The module's three entry points as a browser calls them: the gate table it
// hands out, the host table it takes, and the identifiers it asks for.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/PluginTest.h"

namespace {

constexpr unsigned char kUntouched = 0xA5;

class EntryPointsTest : public PluginTest {};

void writeSize(unsigned char* table, uint16_t size) {
    std::memcpy(table, &size, sizeof size);
}

template <typename T>
T readAt(const unsigned char* table, size_t offset) {
    T value;
    std::memcpy(&value, table + offset, sizeof value);
    return value;
}

TEST_F(EntryPointsTest, GetEntryPointsRefusesANullOrShortTableAndWritesNothing) {
    EXPECT_EQ(NPERR_INVALID_FUNCTABLE_ERROR, host().entryGetEntryPoints()(nullptr));

    for (uint16_t size : {0, 1, 60, 79}) {
        SCOPED_TRACE("size " + std::to_string(size));
        unsigned char table[sizeof(NPPluginFuncs)];
        std::memset(table, kUntouched, sizeof table);
        writeSize(table, size);
        unsigned char before[sizeof table];
        std::memcpy(before, table, sizeof table);

        EXPECT_EQ(NPERR_INVALID_FUNCTABLE_ERROR,
                  host().entryGetEntryPoints()(reinterpret_cast<NPPluginFuncs*>(table)));
        EXPECT_EQ(0, std::memcmp(before, table, sizeof table));
    }
}

TEST_F(EntryPointsTest, GetEntryPointsFillsTheThirteenGatesAndNothingBehindThem) {
    const size_t gatesEnd = offsetof(NPPluginFuncs, setvalue) + sizeof(void*);
    for (uint16_t size : {80, 81, 236, 0xFFFF}) {
        SCOPED_TRACE("size " + std::to_string(size));
        // Room beyond the declared table: a host may pass a larger one.
        unsigned char table[512];
        std::memset(table, kUntouched, sizeof table);
        writeSize(table, size);

        ASSERT_EQ(NPERR_NO_ERROR, host().entryGetEntryPoints()(reinterpret_cast<NPPluginFuncs*>(table)));

        EXPECT_EQ(size, readAt<uint16_t>(table, offsetof(NPPluginFuncs, size)));
        EXPECT_EQ(27, readAt<uint16_t>(table, offsetof(NPPluginFuncs, version)));
        EXPECT_EQ(nullptr, readAt<void*>(table, offsetof(NPPluginFuncs, javaClass)));
        for (size_t offset = gatesEnd; offset < sizeof table; ++offset) {
            ASSERT_EQ(kUntouched, table[offset]) << "byte " << offset << " behind setvalue was written";
        }

        // The same gates the host got at load, each a function of its own.
        const NPPluginFuncs& loaded = host().pluginFuncs();
        const std::vector<std::pair<size_t, void*>> gates = {
            {offsetof(NPPluginFuncs, newp), reinterpret_cast<void*>(loaded.newp)},
            {offsetof(NPPluginFuncs, destroy), reinterpret_cast<void*>(loaded.destroy)},
            {offsetof(NPPluginFuncs, setwindow), reinterpret_cast<void*>(loaded.setwindow)},
            {offsetof(NPPluginFuncs, newstream), reinterpret_cast<void*>(loaded.newstream)},
            {offsetof(NPPluginFuncs, destroystream), reinterpret_cast<void*>(loaded.destroystream)},
            {offsetof(NPPluginFuncs, asfile), reinterpret_cast<void*>(loaded.asfile)},
            {offsetof(NPPluginFuncs, writeready), reinterpret_cast<void*>(loaded.writeready)},
            {offsetof(NPPluginFuncs, write), reinterpret_cast<void*>(loaded.write)},
            {offsetof(NPPluginFuncs, print), reinterpret_cast<void*>(loaded.print)},
            {offsetof(NPPluginFuncs, event), reinterpret_cast<void*>(loaded.event)},
            {offsetof(NPPluginFuncs, urlnotify), reinterpret_cast<void*>(loaded.urlnotify)},
            {offsetof(NPPluginFuncs, getvalue), reinterpret_cast<void*>(loaded.getvalue)},
            {offsetof(NPPluginFuncs, setvalue), reinterpret_cast<void*>(loaded.setvalue)},
        };
        std::set<void*> distinct;
        for (const auto& gate : gates) {
            void* filled = readAt<void*>(table, gate.first);
            EXPECT_NE(nullptr, filled) << "offset " << gate.first;
            EXPECT_EQ(gate.second, filled) << "offset " << gate.first;
            distinct.insert(filled);
        }
        EXPECT_EQ(gates.size(), distinct.size());
    }
}

TEST_F(EntryPointsTest, ShutdownAnswersNoErrorAndLeavesTheModuleUsable) {
    EXPECT_EQ(NPERR_NO_ERROR, host().entryShutdown()());

    // Identifiers and host functions are kept: a script call still finds its row.
    testhost::Instance& instance = host().create();
    NPObject* script = host().scriptObject(instance);
    ASSERT_NE(nullptr, script);
    EXPECT_TRUE(host().hasMethod(script, "AddEventListener"));
    host().release(script);
}

// ---- NP_Initialize ------------------------------------------------------------

// The host's identifier function, seen: every name the module asks for, then the
// host's own answer (or none, when `answerNull` is set).
std::vector<std::string> requestedNames;
bool answerNull = false;
NPN_GetStringIdentifierProcPtr realIdentifier = nullptr;

NPIdentifier recordingIdentifier(const NPUTF8* name) {
    requestedNames.push_back(name ? name : "<null>");
    return answerNull ? nullptr : realIdentifier(name);
}

class InitializeTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        requestedNames.clear();
        answerNull = false;
        realIdentifier = host().hostTable().getstringidentifier;
    }
    void TearDown() override {
        // Whatever a test handed over, the module goes on with the host's own table.
        host().entryInitialize()(&host().hostTable());
        PluginTest::TearDown();
    }

    NPNetscapeFuncs recordingTable(uint16_t version) {
        NPNetscapeFuncs table = host().hostTable();
        table.version = version;
        table.getstringidentifier = recordingIdentifier;
        return table;
    }
};

TEST_F(InitializeTest, RefusesANullTable) {
    EXPECT_EQ(NPERR_INVALID_FUNCTABLE_ERROR, host().entryInitialize()(nullptr));
}

TEST_F(InitializeTest, AcceptsOnlyHostsOfMajorVersionZero) {
    struct Case {
        uint16_t version;
        NPError answer;
    };
    const Case cases[] = {
        {0x0100, NPERR_INCOMPATIBLE_VERSION_ERROR},
        {0x01FF, NPERR_INCOMPATIBLE_VERSION_ERROR},
        {0xFF00, NPERR_INCOMPATIBLE_VERSION_ERROR},
        {0x00FF, NPERR_NO_ERROR},
        {0x001B, NPERR_NO_ERROR},
        {0x0000, NPERR_NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        requestedNames.clear();
        NPNetscapeFuncs table = recordingTable(c.version);
        EXPECT_EQ(c.answer, host().entryInitialize()(&table));
        // A refused table is not used at all.
        if (c.answer == NPERR_NO_ERROR) {
            EXPECT_FALSE(requestedNames.empty());
        } else {
            EXPECT_TRUE(requestedNames.empty());
        }
    }
}

TEST_F(InitializeTest, AsksTheHostForTheIdentifierOfEveryScriptName) {
    NPNetscapeFuncs table = recordingTable(27);
    ASSERT_EQ(NPERR_NO_ERROR, host().entryInitialize()(&table));

    ASSERT_EQ(108u, requestedNames.size());
    EXPECT_EQ("AddEventListener", requestedNames.front());
    EXPECT_EQ(requestedNames.size(), std::set<std::string>(requestedNames.begin(), requestedNames.end()).size());
    const std::set<std::string> names(requestedNames.begin(), requestedNames.end());
    for (const char* name : {"LoginDeviceEx", "ConnectAllChannle", "SetFuntionInfo", "lVideoWindNum", "setLangUrl",
                             "DelDetectRegionShape"}) {
        EXPECT_EQ(1u, names.count(name)) << name;
    }
}

TEST_F(InitializeTest, KeepsWhatTheHostAnswersForEachName) {
    testhost::Instance& instance = host().create();
    NPObject* script = host().scriptObject(instance);
    ASSERT_NE(nullptr, script);
    ASSERT_TRUE(host().hasMethod(script, "AddEventListener"));

    // A host that knows none of the names leaves every row unreachable ...
    answerNull = true;
    NPNetscapeFuncs table = recordingTable(27);
    ASSERT_EQ(NPERR_NO_ERROR, host().entryInitialize()(&table));
    EXPECT_FALSE(host().hasMethod(script, "AddEventListener"));
    EXPECT_FALSE(host().hasMethod(script, "LoginDevice"));

    // ... and the host's own answers make them reachable again.
    ASSERT_EQ(NPERR_NO_ERROR, host().entryInitialize()(&host().hostTable()));
    EXPECT_TRUE(host().hasMethod(script, "AddEventListener"));
    EXPECT_TRUE(host().hasMethod(script, "LoginDevice"));
    host().release(script);
}

// Two names that the host answers with one identifier: the first row of the
// table that has it is served, as a scan of the rows in order finds it.
NPIdentifier aliasingIdentifier(const NPUTF8* name) {
    if (name && std::strcmp(name, "SetVolume") == 0) return realIdentifier("GetVolume");
    return realIdentifier(name);
}

TEST_F(InitializeTest, AnIdentifierSharedByTwoRowsReachesTheFirstOfThem) {
    NPNetscapeFuncs table = host().hostTable();
    table.getstringidentifier = aliasingIdentifier;
    ASSERT_EQ(NPERR_NO_ERROR, host().entryInitialize()(&table));
    testhost::Instance& instance = host().embed();
    ASSERT_NE(0, controlOf(instance));
    NPObject* script = host().scriptObject(instance);
    const size_t before = journal().size();

    bool served = false;
    host().call(script, "GetVolume", {testhost::intValue(7)}, &served);
    EXPECT_TRUE(served);
    EXPECT_EQ(std::vector<std::string>({"ctrl#1 SetVolume(7)"}), journalSince(before));
    host().release(script);
}

// An identifier whose bits, mixed with its row's kind, equal those of another
// row's identifier and kind meets that row in every slot the index could give
// it: the rows then share slots, and every name is still found.
NPIdentifier meetingIdentifier(const NPUTF8* name) {
    if (name && std::strcmp(name, "lVideoWindNum") == 0) {
        // Kind 4 row; "SetVolume" is a kind 2 row: (id ^ 2) == ((id ^ 6) ^ 4).
        return reinterpret_cast<NPIdentifier>(reinterpret_cast<uintptr_t>(realIdentifier("SetVolume")) ^ 6);
    }
    return realIdentifier(name);
}

TEST_F(InitializeTest, RowsWhoseIdentifiersMeetInEverySlotAreAllStillFound) {
    NPNetscapeFuncs table = host().hostTable();
    table.getstringidentifier = meetingIdentifier;
    ASSERT_EQ(NPERR_NO_ERROR, host().entryInitialize()(&table));
    testhost::Instance& instance = host().embed();
    NPObject* script = host().scriptObject(instance);
    ASSERT_NE(nullptr, script);
    const NPIdentifier met = meetingIdentifier("lVideoWindNum");

    EXPECT_TRUE(script->_class->hasProperty(script, met));
    EXPECT_FALSE(script->_class->hasMethod(script, met));
    EXPECT_TRUE(host().hasMethod(script, "SetVolume"));
    EXPECT_FALSE(host().hasProperty(script, "SetVolume"));
    for (const char* name : {"AddEventListener", "GetVolume", "SetCommonCfg", "ConnectAllChannle"}) {
        EXPECT_TRUE(host().hasMethod(script, name)) << name;
    }
    EXPECT_TRUE(host().hasProperty(script, "IsShowPreviewBtn"));
    EXPECT_FALSE(host().hasMethod(script, "NoSuchMethod"));
    bool served = false;
    host().call(script, "SetVolume", {testhost::intValue(9)}, &served);
    EXPECT_TRUE(served);
    host().release(script);
}

// ---- A host table that ends early ---------------------------------------------

// Members the table's size does not cover are not the host's: the module must not
// call them, and behaves as if such a call had failed.
class ShortHostTableTest : public InitializeTest {
protected:
    void initializeWithSize(size_t size) {
        NPNetscapeFuncs table = host().hostTable();
        table.size = static_cast<uint16_t>(size);
        ASSERT_EQ(NPERR_NO_ERROR, host().entryInitialize()(&table));
    }

    // An attached instance with a "RecordDiskFull" listener, then that
    // notification (it carries no record).
    void deliverRecordDiskFull(testhost::Listener& listener) {
        testhost::Instance& instance = host().embed();
        ASSERT_EQ(NPERR_NO_ERROR, instance.newResult);
        NPObject* script = host().scriptObject(instance);
        ASSERT_NE(nullptr, script);
        bool served = false;
        host().call(script, "AddEventListener",
                    {testhost::stringValue("RecordDiskFull"), testhost::objectValue(listener.object)}, &served);
        ASSERT_TRUE(served);
        host().release(script);

        invokeCallsBefore = host().invokeDefaultCalls();
        releaseCallsBefore = host().releaseVariantCalls();
        postNotify(instance, 2035);
    }

    int invokeCallsBefore = 0;
    int releaseCallsBefore = 0;
};

TEST_F(ShortHostTableTest, TableEndingBeforeInvokeDefaultCallsNoListener) {
    testhost::Listener& listener = host().makeListener();
    initializeWithSize(offsetof(NPNetscapeFuncs, invokeDefault));
    deliverRecordDiskFull(listener);

    EXPECT_EQ(invokeCallsBefore, host().invokeDefaultCalls());
    EXPECT_EQ(releaseCallsBefore, host().releaseVariantCalls());
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(ShortHostTableTest, TableEndingBeforeReleaseVariantValueCallsTheListenerOnly) {
    testhost::Listener& listener = host().makeListener();
    initializeWithSize(offsetof(NPNetscapeFuncs, releasevariantvalue));
    deliverRecordDiskFull(listener);

    EXPECT_EQ(invokeCallsBefore + 1, host().invokeDefaultCalls());
    EXPECT_EQ(1u, listener.calls.size());
    EXPECT_EQ(releaseCallsBefore, host().releaseVariantCalls());
}

TEST_F(ShortHostTableTest, TableEndingBeforeCreateObjectGivesNoScriptObject) {
    initializeWithSize(offsetof(NPNetscapeFuncs, createobject));
    const int referencesBefore = host().liveObjectReferences();
    testhost::Instance& instance = host().embed();
    ASSERT_EQ(NPERR_NO_ERROR, instance.newResult);

    EXPECT_EQ(nullptr, host().scriptObject(instance));
    EXPECT_EQ(referencesBefore, host().liveObjectReferences());
    EXPECT_EQ(NPERR_NO_ERROR, host().destroy(instance));
}

TEST_F(ShortHostTableTest, EmptyTableStillLetsAnInstanceLiveAndGo) {
    initializeWithSize(0);
    testhost::Instance& instance = host().create({{"videowindbarcolor", "#203040"}});
    ASSERT_EQ(NPERR_NO_ERROR, instance.newResult);
    EXPECT_EQ(NPERR_NO_ERROR, host().attach(instance));
    EXPECT_NE(0, controlOf(instance));

    EXPECT_EQ(nullptr, host().scriptObject(instance));
    EXPECT_EQ(NPERR_NO_ERROR, host().destroy(instance));
    EXPECT_EQ(0, KvsLiveControls());
}

}  // namespace
