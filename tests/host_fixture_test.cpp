// The test host itself: what the module and the other tests rely on it for.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/PluginTest.h"

using namespace testhost;

namespace {

using HostTest = PluginTest;

// Class callbacks receive no context of the test's own, so the count has to be global. A test that
// reads it sets it to 0 first.
int deallocations = 0;

// Larger than a bare NPObject, so it stands for a class that needs its own allocate and deallocate
// functions.
struct CountedObject : NPObject {
    int payload;
};

// The parentheses zero the whole object. Its class and its first reference are left for the host
// to fill in, which the reference test checks after createobject.
NPObject* allocateCounted(NPP, NPClass*) {
    return new CountedObject();
}

// Must match the new in allocateCounted. The cast back matters because NPObject has no virtual
// destructor, so deleting through the base pointer would be undefined.
void deallocateCounted(NPObject* object) {
    ++deallocations;
    delete static_cast<CountedObject*>(object);
}

// All callbacks other than the two given stay null because of the empty braces. Passing null for
// both leaves the making and freeing of the object to the host.
NPClass makeClass(NPAllocateFunctionPtr allocate, NPDeallocateFunctionPtr deallocate) {
    NPClass objectClass{};
    objectClass.structVersion = 3;
    objectClass.allocate = allocate;
    objectClass.deallocate = deallocate;
    return objectClass;
}

// Each object keeps a pointer to its class, so both classes live for the whole program and outlast
// every object made from them.
NPClass countedClass = makeClass(allocateCounted, deallocateCounted);
NPClass plainClass = makeClass(nullptr, nullptr);

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The second name is assembled at run time and so lies at a different address than the literal.
// Equal identifiers therefore prove that the text is compared and not the pointer. Case matters,
// and a null name gives a null identifier.
TEST_F(HostTest, IdentifiersAreInternedByTheirBytes) {
    NPNetscapeFuncs& table = host().hostTable();
    std::string built = "Login";
    built += "Device";
    const NPIdentifier first = table.getstringidentifier("LoginDevice");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(table.getstringidentifier(built.c_str()), first);
    EXPECT_EQ(host().identifier("LoginDevice"), first);
    EXPECT_NE(table.getstringidentifier("logindevice"), first);
    EXPECT_EQ(table.getstringidentifier(nullptr), nullptr);
}

// A block of zero bytes is still a block: it has its own address, counts as one allocation and
// must be freed. Freeing null changes nothing, so the count goes from before + 2 to before + 1 and
// back to before.
TEST_F(HostTest, AllocationsCountUntilFreed) {
    NPNetscapeFuncs& table = host().hostTable();
    const int before = host().liveAllocations();
    void* block = table.memalloc(16);
    void* empty = table.memalloc(0);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(block, empty);
    EXPECT_EQ(host().liveAllocations(), before + 2);
    table.memfree(block);
    EXPECT_EQ(host().liveAllocations(), before + 1);
    table.memfree(empty);
    table.memfree(nullptr);
    EXPECT_EQ(host().liveAllocations(), before);
}

// With 2 armed, the first allocation succeeds, the second returns null and the third succeeds
// again, so the failure happens once and then disarms itself. Arming 1 and then setting 0 cancels
// it, which is why the fourth succeeds. The second is left out of the cleanup because it is null.
TEST_F(HostTest, FailAllocationFailsOnlyTheNthAllocationFromNow) {
    NPNetscapeFuncs& table = host().hostTable();
    host().failAllocation(2);
    void* first = table.memalloc(8);
    void* second = table.memalloc(8);
    void* third = table.memalloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    host().failAllocation(1);
    host().failAllocation(0);
    void* fourth = table.memalloc(8);
    EXPECT_NE(fourth, nullptr);
    for (void* block : {first, third, fourth}) table.memfree(block);
}

// Two misuses are expected: the address of a stack array, and the second free of a block. The test
// allocates nothing between the two frees, so the address has not become a live block again.
TEST_F(HostTest, FreeOfABlockTheHostDidNotHandOutIsReportedAndNotDone) {
    NPNetscapeFuncs& table = host().hostTable();
    char foreign[8];
    table.memfree(foreign);
    void* block = table.memalloc(4);
    table.memfree(block);
    table.memfree(block);
    EXPECT_EQ(takeMisuses().size(), 2u);
}

// The count goes 1, 2, 1, 0. The object's own counter and the host's books are checked side by
// side, and deallocateCounted must run at the last release and not at the one before it.
TEST_F(HostTest, ObjectsAreDeallocatedWhenTheLastReferenceGoes) {
    NPNetscapeFuncs& table = host().hostTable();
    const int references = host().liveObjectReferences();
    deallocations = 0;
    NPObject* object = table.createobject(nullptr, &countedClass);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->_class, &countedClass);
    EXPECT_EQ(object->referenceCount, 1u);
    EXPECT_EQ(table.retainobject(object), object);
    EXPECT_EQ(object->referenceCount, 2u);
    EXPECT_EQ(host().objectReferences(object), 2);
    EXPECT_EQ(host().liveObjectReferences(), references + 2);
    table.releaseobject(object);
    EXPECT_TRUE(host().isLiveObject(object));
    EXPECT_EQ(deallocations, 0);
    table.releaseobject(object);
    EXPECT_FALSE(host().isLiveObject(object));
    EXPECT_EQ(deallocations, 1);
    EXPECT_EQ(host().liveObjectReferences(), references);
}

// The first release drops the only reference, so the host frees the object. The second one is
// recorded as a misuse and goes no further.
TEST_F(HostTest, ObjectsOfAClassWithoutAllocateArePlainAndFreedByTheHost) {
    NPNetscapeFuncs& table = host().hostTable();
    NPObject* object = table.createobject(nullptr, &plainClass);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->_class, &plainClass);
    EXPECT_EQ(host().objectReferences(object), 1);
    table.releaseobject(object);
    EXPECT_FALSE(host().isLiveObject(object));
    table.releaseobject(object);
    EXPECT_EQ(takeMisuses().size(), 1u) << "a release of an object that is gone";
}

TEST_F(HostTest, ReleaseVariantValueGivesBackItsContentAndLeavesVoid) {
    NPNetscapeFuncs& table = host().hostTable();
    const int allocations = host().liveAllocations();
    const int calls = host().releaseVariantCalls();

    // Three characters without a terminator, as an NPString carries its own length. The variant
    // takes the block over, so releasing it must bring the allocation count back to where it
    // began.
    char* characters = static_cast<char*>(table.memalloc(3));
    std::memcpy(characters, "abc", 3);
    NPVariant text{};
    text.type = NPVariantType_String;
    text.value.stringValue = {characters, 3};
    table.releasevariantvalue(&text);
    EXPECT_EQ(text.type, NPVariantType_Void);
    EXPECT_EQ(host().liveAllocations(), allocations);

    NPObject* object = table.createobject(nullptr, &plainClass);
    // The variant takes over the single reference from createobject. One release is then enough to
    // end the object, which the check below confirms.
    NPVariant held = objectValue(object);
    table.releasevariantvalue(&held);
    EXPECT_EQ(held.type, NPVariantType_Void);
    EXPECT_FALSE(host().isLiveObject(object));

    // A number owns nothing, yet releasing it still sets the variant to void and still counts as a
    // call, which makes three in total.
    NPVariant number = intValue(7);
    table.releasevariantvalue(&number);
    EXPECT_EQ(number.type, NPVariantType_Void);
    EXPECT_EQ(host().releaseVariantCalls(), calls + 3);
}

TEST_F(HostTest, ListenersRecordTheirArgumentsAndAnswerVoid) {
    NPNetscapeFuncs& table = host().hostTable();
    Listener& listener = host().makeListener();
    ASSERT_TRUE(host().isLiveObject(listener.object));
    size_t seen = 0;
    listener.onCall = [&](const std::vector<Value>& args) { seen = args.size(); };
    // The explicit length keeps the zero byte and the b after it; built from the literal alone,
    // the string would end after the a. Both the recorded argument and its printed form must keep
    // all three characters.
    const std::string withZero("a\0b", 3);
    const NPVariant args[] = {intValue(5), stringValue(withZero), doubleValue(0.5)};
    // Starts as an integer so that the void type checked below has to come from the call.
    NPVariant result = intValue(99);

    EXPECT_TRUE(table.invokeDefault(nullptr, listener.object, args, 3, &result));
    EXPECT_EQ(result.type, NPVariantType_Void);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0], (std::vector<Value>{Int(5), Str(withZero), Dbl(0.5)}));
    EXPECT_EQ(seen, 3u);
    EXPECT_EQ(host().invokeDefaultCalls(), 1);
    EXPECT_EQ(Str(withZero).describe(), "String(\"a\\x00b\")");
}

TEST_F(HostTest, VersionResourceIsReadFromTheBrowsersBlock) {
    const std::string path = host().modulePath();
    std::string value;
    ASSERT_TRUE(Host::versionString(path, "MIMEType", &value));
    EXPECT_EQ(value, kMimeType);
    // Tells an empty value apart from an absent key: the call must succeed and replace this text
    // with an empty string, whereas an unknown key or a missing module returns false.
    value = "not read";
    EXPECT_TRUE(Host::versionString(path, "FileExtents", &value)) << "a key with an empty value is present";
    EXPECT_EQ(value, "");
    EXPECT_FALSE(Host::versionString(path, "NoSuchKey", &value));
    EXPECT_FALSE(Host::versionString(host().programFolder() + "\\no-such-module.dll", "MIMEType", &value));
}

// There are two procedures, 0 and 1, and asking for number 2 gives null. Their answers differ, so
// a caller can tell from the result which one ran. CallWindowProcA calls them directly, so the
// message is recorded by the time it returns and no pumping is needed.
TEST_F(HostTest, HostProceduresRecordAndAnswerByTheirNumber) {
    EXPECT_EQ(Host::hostProcedureAnswer(0), 0x100);
    EXPECT_EQ(Host::hostProcedureAnswer(1), 0x200);
    EXPECT_EQ(host().hostProcedure(2), nullptr);
    for (int procedure : {0, 1}) {
        const LRESULT answer = CallWindowProcA(host().hostProcedure(procedure), host().frame(), WM_USER + 7, 3, 4);
        EXPECT_EQ(answer, Host::hostProcedureAnswer(procedure));
        ASSERT_FALSE(host().windowMessages().empty());
        const Host::WindowMessage& seen = host().windowMessages().back();
        EXPECT_EQ(seen.hwnd, host().frame());
        EXPECT_EQ(seen.message, static_cast<UINT>(WM_USER + 7));
        EXPECT_EQ(seen.wParam, 3u);
        EXPECT_EQ(seen.lParam, 4);
        EXPECT_EQ(seen.procedure, procedure);
    }
}

// Checks that the module's debug output really passes through the host. Other tests count these
// init and shut lines, and a count of zero would mean nothing if the lines never arrived.
TEST_F(HostTest, TheModulesOwnCallsReachTheHostsBooks) {
    Instance& instance = host().embed();
    ASSERT_EQ(instance.newResult, NPERR_NO_ERROR);
    ASSERT_NE(instance.hwnd, nullptr);
    EXPECT_TRUE(contains(host().debugLines(), "Plugin::init()"));
    EXPECT_EQ(host().destroy(instance), NPERR_NO_ERROR);
    EXPECT_TRUE(contains(host().debugLines(), "Plugin::shut()"));
    EXPECT_FALSE(IsWindow(instance.hwnd)) << "destroy() also destroys the host's window";
}

TEST_F(HostTest, RecordsHandedToTheModuleAreSeenFreed) {
    Instance& instance = host().embed();
    ASSERT_NE(controlOf(instance), 0);
    void* record = postNotify(instance, 0, RecordBuilder(2152).i32(76, 99));
    ASSERT_NE(record, nullptr);
    // By now the module has freed the block, so the pointer serves only as a key into the host's
    // books and must not be read through.
    EXPECT_EQ(host().recordFrees(record), 1);
    EXPECT_TRUE(host().allRecordsFreedOnce());
}

// The heap hands a freed record's address out again; when the module frees that
// new block, it is not a second free of the record.
TEST_F(HostTest, ARecordsAddressHandedOutAgainIsANewBlock) {
    const unsigned kResolutionChange = 2033;  // reads 8 bytes, with or without a listener
    const size_t size = 36;
    Instance& instance = host().embed();
    void* record = postNotify(instance, kResolutionChange, std::vector<uint8_t>(size, 0));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(host().recordFrees(record), 1);

    // Asking for the same size right after the free makes it likely that the heap returns the same
    // address. It gives no promise of that, so a different address is given back and the test is
    // skipped, as it could prove nothing.
    void* again = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
    ASSERT_NE(again, nullptr);
    if (again != record) {
        HeapFree(GetProcessHeap(), 0, again);
        GTEST_SKIP() << "the heap did not hand the record's address out again";
    }
    // Posted the way the control library posts, but not tracked as a record.
    ASSERT_TRUE(PostMessageA(instance.hwnd, WM_USER + 1, kResolutionChange, reinterpret_cast<LPARAM>(again)));
    host().pump();

    // The same address has now been freed twice, once as the record and once as the new block, yet
    // the record's own count must stay at 1.
    EXPECT_EQ(host().recordFrees(record), 1);
    EXPECT_TRUE(host().allRecordsFreedOnce());
    // A block the heap still considered allocated would validate. The failing check shows that the
    // module's free was carried out and not held back as a repeated free of the record.
    EXPECT_FALSE(HeapValidate(GetProcessHeap(), 0, again)) << "the new block was kept from the heap";
}

// A second free of a record itself is counted and kept from the heap.
TEST_F(HostTest, ASecondFreeOfARecordIsCounted) {
    if (Host::heapKeepsFreedBlocksValid()) {
        GTEST_SKIP() << "the heap checks frees itself: a freed record still validates, and the heap reports a "
                        "second free on its own";
    }
    Instance& instance = host().embed();
    void* record = postNotify(instance, 2033, std::vector<uint8_t>(36, 0));
    ASSERT_NE(record, nullptr);
    // Posts the address of the already freed record once more, so the module frees it a second
    // time. The books then show 2 frees of the record, one of them beyond the tracked one.
    ASSERT_TRUE(PostMessageA(instance.hwnd, WM_USER + 1, 2033, reinterpret_cast<LPARAM>(record)));
    host().pump();

    EXPECT_EQ(host().recordFrees(record), 2);
    EXPECT_EQ(host().untrackedFreesOfTrackedRecords(), 1);
    EXPECT_FALSE(host().allRecordsFreedOnce());
    host().reset();  // the books of this deliberate double free are not the fixture's to judge
}

// The text is a fresh allocation that belongs to the caller, so the live count rises by one until
// memfree. A null identifier yields null and allocates nothing.
TEST_F(HostTest, TextOfAnIdentifierIsAHostBlockWithTheName) {
    const int before = host().liveAllocations();
    NPUTF8* text = Host::utf8FromIdentifier(host().identifier("SetVolume"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "SetVolume");
    EXPECT_EQ(host().liveAllocations(), before + 1) << "the caller frees it with NPN_MemFree";
    host().hostTable().memfree(text);
    EXPECT_EQ(Host::utf8FromIdentifier(nullptr), nullptr);
}

// A long run keeps no calls and forgets the records it checked, while the
// frees of records are still counted.
TEST_F(HostTest, CallsNeedNotBeKeptWhileRecordFreesStillCount) {
    Instance& instance = host().embed();
    host().clearWin32Calls();
    // Must come after the clear, so that the list is empty and stays empty. Record frees are
    // counted separately and go on being counted.
    host().keepWin32Calls(false);
    void* record = postNotify(instance, 2033, std::vector<uint8_t>(36, 0));
    EXPECT_TRUE(host().win32Calls().empty());
    EXPECT_EQ(host().recordFrees(record), 1);
    EXPECT_EQ(host().trackedRecords(), 1);
    // The free count has to be read before this, because forgetting drops the record from the
    // books.
    host().forgetRecords();
    EXPECT_EQ(host().trackedRecords(), 0);

    host().reset();
    EXPECT_TRUE(host().win32Calls().empty());
    host().embed();
    EXPECT_FALSE(host().win32Calls().empty()) << "reset() keeps the calls again";
}

TEST_F(HostTest, WindowMessagesCanBeForgotten) {
    Instance& instance = host().create();
    ASSERT_EQ(host().attach(instance), NPERR_NO_ERROR);
    // SendMessageA returns only after the window procedure has handled the message, so the host
    // has recorded it without any pumping.
    SendMessageA(instance.hwnd, WM_USER + 7, 0, 0);
    ASSERT_FALSE(host().windowMessages().empty());
    host().clearWindowMessages();
    EXPECT_TRUE(host().windowMessages().empty());
}

// Switched off, the stand-in journals nothing and still answers; KvsReset
// switches it on again.
TEST_F(HostTest, TheStandInJournalCanBeSwitchedOff) {
    Instance& instance = host().embed();
    NPObject* script = host().scriptObject(instance);
    KvsSetAnswer("GetVolume", 64);
    KvsSetJournalEnabled(0);
    // Read once the journal is off. The next call must be answered with 64 and still leave this
    // number unchanged.
    const int calls = KvsCallCount();
    bool served = false;
    EXPECT_EQ(host().call(script, "GetVolume", {}, &served), Int(64));
    EXPECT_TRUE(served);
    EXPECT_EQ(KvsCallCount(), calls);

    KvsSetJournalEnabled(1);
    host().call(script, "GetVolume", {});
    EXPECT_EQ(KvsCallCount(), calls + 1);
    KvsSetJournalEnabled(0);
    // Does two things that the final check sees together: the count starts again from zero and the
    // journal is switched on. The one call after it therefore gives exactly 1.
    KvsReset();
    host().call(script, "GetVolume", {});
    EXPECT_EQ(KvsCallCount(), 1);
    host().release(script);
}

TEST_F(HostTest, ResetGivesBackWhatTheTestHeldAndClearsTheBooks) {
    const int references = host().liveObjectReferences();
    Instance& instance = host().embed();
    NPObject* script = host().scriptObject(instance);
    ASSERT_NE(script, nullptr);
    NPObject* listener = host().makeListener().object;
    bool served = false;
    host().call(script, "AddEventListener", {stringValue("StateChanged"), objectValue(listener)}, &served);
    EXPECT_TRUE(served);
    // One reference is held for the test by the host and at least one more by the plug-in that
    // registered the listener. reset() has to drop both kinds before the listener can be gone.
    EXPECT_GE(host().objectReferences(listener), 2);

    host().reset();
    EXPECT_FALSE(host().isLiveObject(listener));
    // The test never releases the script object or the listener itself. The count returning to its
    // starting value shows that reset() gave back those references along with the ones the plug-in
    // held.
    EXPECT_EQ(host().liveObjectReferences(), references);
    EXPECT_TRUE(host().win32Calls().empty());
    EXPECT_TRUE(host().windowMessages().empty());
    EXPECT_EQ(host().invokeDefaultCalls(), 0);
}

}  // namespace
