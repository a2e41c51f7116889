// Registering page listeners with "AddEventListener": which registrations are
// served and stored, replacement, and the references held until teardown.
#include <windows.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/PluginTest.h"

namespace {

using testhost::Int;
using testhost::Listener;
using testhost::Value;

// The highest field postStatus fills starts at 2148 and takes 4 bytes, so the record ends exactly
// at 2152; a field at a higher offset needs a larger size here.
constexpr size_t kStatusRecordSize = 2152;
// Sub code that postStatus writes at offset 76 to have the record handled as a StateChanged event.
constexpr int32_t kStateChangedSubCode = 1;
constexpr int32_t kTalkSubCode = 5;

class ListenersTest : public PluginTest {
protected:
    // A fatal assertion in the base SetUp leaves just that function, so its outcome is checked
    // here before host() is used to embed an instance.
    void SetUp() override {
        PluginTest::SetUp();
        if (HasFatalFailure()) return;
        embedPage();
    }

    // Sets both instance and page, so after host().destroy() a second call gives the test a fresh
    // pair. The control is checked first: without one, the script object would belong to an
    // instance that never attached.
    void embedPage() {
        instance = &host().embed();
        ASSERT_NE(controlOf(*instance), 0) << "the instance did not attach";
        page = host().scriptObject(*instance);
        ASSERT_NE(page, nullptr);
    }

    // Returns whether the call was served, which is not the same as stored: an unknown event name
    // is served too. Tests that need to know about storage look at the reference count or post an
    // event. The answer is copied out even for a call that was not served.
    bool add(const std::vector<NPVariant>& args, Value* answer = nullptr) {
        bool served = false;
        const Value value = host().call(page, "AddEventListener", args, &served);
        if (answer) *answer = value;
        return served;
    }

    // The usual well-formed registration, a string followed by an object. It goes through the
    // other overload, so both make the same script call.
    bool add(const std::string& name, Listener& listener) {
        return add({testhost::stringValue(name), testhost::objectValue(listener.object)});
    }

    // A status record whose StateChanged and Talk arguments are all 7.
    void postStatus(int32_t subCode) {
        // Offset 76 picks the event. The remaining fields carry the same 7, so a test can tell
        // from the number of values which event reached a listener, but not which field a value
        // came from.
        postNotify(*instance, 0,
                   RecordBuilder(kStatusRecordSize).i32(76, subCode).i32(68, 7).i32(72, 7).i32(2136, 7)
                       .i32(2144, 7).i32(2148, 7));
    }

    void postTalk() { postStatus(kTalkSubCode); }

    // Replaced by embedPage, as is page. After a destroy, neither may be used until embedPage has
    // run again.
    testhost::Instance* instance = nullptr;
    NPObject* page = nullptr;
};

// ---- Which registrations are served and stored ---------------------------------

struct RegistrationCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table capture nothing. The arguments are
    // built when the case runs, because the listener they refer to does not exist until then.
    std::vector<NPVariant> (*args)(NPObject* listener);
    bool served;
    // Whether the listener ends up as the one for Talk. It can be false while served is true,
    // which is the outcome for a name that matches no event.
    bool storedUnderTalk;
};

// The length is passed separately so that a zero byte inside the name survives: "Talk\0more" is 4
// + 1 + 4 = 9 characters, where a plain C string would stop after 4.
std::vector<NPVariant> nameThenListener(const char* name, size_t length, NPObject* listener) {
    return {testhost::stringValue(std::string(name, length)), testhost::objectValue(listener)};
}

// A call is served when it has at least a string followed by a non-null object. Whether the string
// names an event decides storage alone, so the misspelled names are served but not stored, while
// the wrongly typed calls are neither.
const RegistrationCase kRegistrations[] = {
    {"name and listener", [](NPObject* l) { return nameThenListener("Talk", 4, l); }, true, true},
    {"further arguments are ignored",
     [](NPObject* l) {
         std::vector<NPVariant> args = nameThenListener("Talk", 4, l);
         args.push_back(testhost::intValue(3));
         return args;
     },
     true, true},
    {"the name ends at its first zero byte", [](NPObject* l) { return nameThenListener("Talk\0more", 9, l); }, true,
     true},
    {"a name that differs in case", [](NPObject* l) { return nameThenListener("talk", 4, l); }, true, false},
    {"an unknown name", [](NPObject* l) { return nameThenListener("Talks", 5, l); }, true, false},
    {"an empty name", [](NPObject* l) { return nameThenListener("", 0, l); }, true, false},
    {"no arguments", [](NPObject*) { return std::vector<NPVariant>{}; }, false, false},
    {"only a name", [](NPObject*) { return std::vector<NPVariant>{testhost::stringValue("Talk")}; }, false, false},
    {"a number as the name",
     [](NPObject* l) { return std::vector<NPVariant>{testhost::intValue(5), testhost::objectValue(l)}; }, false,
     false},
    {"a number as the listener",
     [](NPObject*) { return std::vector<NPVariant>{testhost::stringValue("Talk"), testhost::intValue(1)}; }, false,
     false},
    {"a null object as the listener",
     [](NPObject*) { return std::vector<NPVariant>{testhost::stringValue("Talk"), testhost::objectValue(nullptr)}; },
     false, false},
    {"listener and name swapped",
     [](NPObject* l) { return std::vector<NPVariant>{testhost::objectValue(l), testhost::stringValue("Talk")}; },
     false, false},
};

TEST_F(ListenersTest, RegistrationsAreServedAndStoredByExactName) {
    // The cases share one test body, so each one starts with a new listener and ends with a new
    // instance. Otherwise a Talk listener stored by one row would still be there for the next.
    for (const RegistrationCase& registration : kRegistrations) {
        SCOPED_TRACE(registration.what);
        Listener& listener = host().makeListener();

        // Starts as void, so the check for false below cannot pass on a value the call left
        // untouched.
        Value answer = testhost::Void();
        EXPECT_EQ(add(registration.args(listener.object), &answer), registration.served);
        // The method never writes its result: the page sees the preset.
        if (registration.served) {
            EXPECT_EQ(answer, testhost::Bool(false));
        }

        // The test holds one reference from makeListener, and a stored entry adds the instance's
        // own, which makes 2.
        EXPECT_EQ(host().objectReferences(listener.object), registration.storedUnderTalk ? 2 : 1);
        // Both events are posted, so a misspelled name that was stored under StateChanged instead
        // would show up as an extra call.
        postTalk();
        postStatus(kStateChangedSubCode);
        const std::vector<std::vector<Value>> expected =
            registration.storedUnderTalk ? std::vector<std::vector<Value>>{{Int(7), Int(7)}}
                                         : std::vector<std::vector<Value>>{};
        EXPECT_EQ(listener.calls, expected);

        // Destroying the instance drops its reference, bringing a stored listener from 2 back to
        // 1; a listener that was not stored stays at 1.
        host().destroy(*instance);
        EXPECT_EQ(host().objectReferences(listener.object), 1);
        embedPage();
    }
}

TEST_F(ListenersTest, ANameDifferingInCaseLeavesTheEventWithoutListener) {
    Listener& listener = host().makeListener();
    ASSERT_TRUE(add("stateChanged", listener));
    // The count is compared before and after the event, which shows that no default call is made
    // on any object, not just on this listener.
    const int calls = host().invokeDefaultCalls();
    postStatus(kStateChangedSubCode);
    EXPECT_EQ(host().invokeDefaultCalls(), calls);
}

TEST_F(ListenersTest, CallingTheObjectItselfRegisters) {
    Listener& listener = host().makeListener();
    bool served = false;
    // Invokes the script object as a function, without a method name, using the same two arguments
    // as AddEventListener.
    host().callDefault(page, {testhost::stringValue("Talk"), testhost::objectValue(listener.object)}, &served);
    EXPECT_TRUE(served);
    postTalk();
    EXPECT_EQ(listener.calls.size(), 1u);
}

TEST_F(ListenersTest, AFailedNameCopyStoresNothing) {
    Listener& listener = host().makeListener();
    // The failure is armed around the registration alone and switched off before the event is
    // posted, so the missing call can be put down to the registration.
    host().failAllocation(1);
    EXPECT_FALSE(add("Talk", listener));
    host().failAllocation(0);
    EXPECT_EQ(host().objectReferences(listener.object), 1);
    postTalk();
    EXPECT_TRUE(listener.calls.empty());
}

// ---- Replacement and references -------------------------------------------------

TEST_F(ListenersTest, ASecondListenerReplacesTheFirst) {
    Listener& first = host().makeListener();
    Listener& second = host().makeListener();
    ASSERT_TRUE(add("Talk", first));
    ASSERT_TRUE(add("Talk", second));

    // The first listener falls from 2 to 1 at the moment of replacement, not at teardown.
    EXPECT_EQ(host().objectReferences(first.object), 1);
    EXPECT_EQ(host().objectReferences(second.object), 2);
    postTalk();
    EXPECT_TRUE(first.calls.empty());
    EXPECT_EQ(second.calls.size(), 1u);
}

TEST_F(ListenersTest, TheSameListenerRegisteredTwiceKeepsOneReference) {
    Listener& listener = host().makeListener();
    ASSERT_TRUE(add("Talk", listener));
    ASSERT_TRUE(add("Talk", listener));
    // Two registrations leave one entry: 1 reference of the test plus 1 of the instance. A count
    // of 3 would mean the earlier entry was not released.
    EXPECT_EQ(host().objectReferences(listener.object), 2);
    postTalk();
    EXPECT_EQ(listener.calls.size(), 1u);
}

TEST_F(ListenersTest, AWrongSecondArgumentLeavesTheEntryAsItWas) {
    Listener& listener = host().makeListener();
    ASSERT_TRUE(add("Talk", listener));
    // The argument is rejected before the stored entry is touched, so the old listener keeps its
    // reference and still gets the event.
    EXPECT_FALSE(add({testhost::stringValue("Talk"), testhost::doubleValue(2.0)}));
    EXPECT_EQ(host().objectReferences(listener.object), 2);
    postTalk();
    EXPECT_EQ(listener.calls.size(), 1u);
}

// The only reference left on a listener the page dropped is the instance's:
// registering it again must not free it on the way.
TEST_F(ListenersTest, ReRegisteringAListenerOnlyTheInstanceHoldsKeepsItAlive) {
    Listener& listener = host().makeListener();
    ASSERT_TRUE(add("Talk", listener));
    // Takes the count from 2 to 1. Registering again from here must take the new reference before
    // dropping the old one, since the opposite order would pass through 0.
    host().release(listener.object);
    ASSERT_TRUE(host().isLiveObject(listener.object));

    ASSERT_TRUE(add("Talk", listener));
    ASSERT_TRUE(host().isLiveObject(listener.object));
    EXPECT_EQ(host().objectReferences(listener.object), 1);
    postTalk();
    EXPECT_EQ(listener.calls.size(), 1u);

    host().destroy(*instance);
    // The instance held the last reference, so teardown frees the object. From then on its address
    // serves just for this lookup.
    EXPECT_FALSE(host().isLiveObject(listener.object));
}

TEST_F(ListenersTest, TeardownReleasesEveryStoredListenerOnce) {
    Listener& talk = host().makeListener();
    Listener& config = host().makeListener();
    Listener& replaced = host().makeListener();
    Listener& state = host().makeListener();
    ASSERT_TRUE(add("Talk", talk));
    ASSERT_TRUE(add("ConfigJScript", config));
    ASSERT_TRUE(add("StateChanged", replaced));
    ASSERT_TRUE(add("StateChanged", state));
    // No event reveals a ConfigJScript listener, so the reference count is what proves that it was
    // stored.
    ASSERT_EQ(host().objectReferences(config.object), 2);

    postTalk();
    postStatus(kStateChangedSubCode);
    host().destroy(*instance);

    // A count of 2 would mean a reference was kept, and 0 that one was released twice. The
    // replaced listener is the delicate one, because it had already been released when the second
    // StateChanged listener took its place.
    for (Listener* listener : {&talk, &config, &replaced, &state}) {
        EXPECT_EQ(host().objectReferences(listener->object), 1);
    }
    // A stored "ConfigJScript" listener is never called.
    EXPECT_TRUE(config.calls.empty());
    EXPECT_EQ(talk.calls.size(), 1u);
    EXPECT_EQ(state.calls.size(), 1u);
}

}  // namespace
