// Pages against the real module and the stand-in's simulated device: the
// page's listeners as a browser keeps them, and the cleanup after a page.
#include <string>

#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/ConsoleSessionTest.h"
#include "vantorhost/console/PageObjects.h"
#include "vantorhost/console/PluginObjects.h"
#include "vantorhost/console/Session.h"

namespace {

// Runs short page scripts in a console session against a simulated device, then checks from C++
// what the session left behind. The fixture loads the device before it starts the session, and the
// preamble gives every script check() and login(). A script reports a wrong result by throwing
// from check(), and the test expects run() to return true. Most tests then call finish()
// themselves to check the exit code, and the live-object counters are read before or after it,
// depending on whether the script or the session's end has to do the cleanup.
const char kDevice[] = R"({
  "address": "198.51.100.7", "port": 8000,
  "users": [{"name": "operator", "password": "pages-test-secret"}],
  "channels": 2
})";

// Assertions for the pages, and the login every page makes.
const char kPreamble[] =
    "function check(condition, what) { if (!condition) throw new Error('check failed: ' + what); }\n"
    "function login(plugin) {\n"
    "  return plugin.LoginDeviceEx('198.51.100.7', 8000, 'operator', 'pages-test-secret', 0);\n"
    "}\n";

class ConsolePagesTest : public ConsoleSessionTest {
protected:
    ConsolePagesTest() : ConsoleSessionTest(kPreamble) {}

    // The base comes first and the session last, so the device is already loaded when a page can
    // log in. A failed load returns from here at the ASSERT, before startSession(), and googletest
    // then skips the test body but still runs TearDown.
    void SetUp() override {
        ConsoleSessionTest::SetUp();
        char error[256] = {};
        ASSERT_EQ(KvsDeviceLoad(kDevice, error, sizeof error), 1) << error;
        startSession();
    }

    // The session has to end while the device is still loaded, so finish() precedes
    // KvsDeviceUnload(). The guard covers tests that have already finished and a SetUp that
    // stopped before the session existed.
    void TearDown() override {
        if (session) finish();
        KvsDeviceUnload();
        ConsoleSessionTest::TearDown();
    }
};

// The label exists only in the call to watch(), which has returned by the time events arrive, so
// 'first' in the result shows that the closure was kept whole. With a login id of 1 the list reads
// 'first:1/1' after the login and 'first:1/1,first:1/0' after the logout. The script pumps before
// each look at the list.
TEST_F(ConsolePagesTest, AClosureListenerSeesThePageStateItWasMadeIn) {
    EXPECT_TRUE(run("var p = vantor.embed({});\n"
                    "var states = [];\n"
                    "function watch(label) { p.AddEventListener('StateChanged', function (id, state) {\n"
                    "  states.push(label + ':' + id + '/' + state); }); }\n"
                    "watch('first');\n"
                    "var id = login(p);\n"
                    "check(id > 0, 'login ' + id);\n"
                    "vantor.pump(50);\n"
                    "check(states.join() === 'first:' + id + '/1', states.join());\n"
                    "p.LogoutDevice();\n"
                    "vantor.pump(50);\n"
                    "check(states.join() === 'first:' + id + '/1,first:' + id + '/0', states.join());\n"
                    "vantor.destroy(p);"));
    EXPECT_EQ(finish(), console::kExitOk);
}

// The instance goes away while its own listener is still being called. The method is saved
// beforehand because the name can't be looked up on the object afterwards. The second destroy has
// to throw too: if it didn't, message would still hold the NPObject text and the last pattern
// would not match.
TEST_F(ConsolePagesTest, AListenerMayDestroyItsInstance) {
    EXPECT_TRUE(run("var p = vantor.embed({});\n"
                    "var calls = 0;\n"
                    "p.AddEventListener('DeviceDisconnected', function () { calls++; vantor.destroy(p); });\n"
                    "login(p);\n"
                    "var saved = p.GetLoginID;\n"
                    "vantor.device.disconnect();\n"
                    "vantor.pump(50);\n"
                    "check(calls === 1, 'calls ' + calls);\n"
                    "// As in a browser: the object's names are gone, a saved method throws.\n"
                    "check(p.GetLoginID === undefined, 'names after destroy');\n"
                    "var message;\n"
                    "try { saved.call(p); } catch (e) { message = e.message; }\n"
                    "check(message === 'Bad NPObject as private data!', message);\n"
                    "try { vantor.destroy(p); } catch (e) { message = e.message; }\n"
                    "check(/not the object of a live embedded plug-in/.test(message), message);"));
    // Read before finish(), so the zero is owed to the script's own destroy and not to the cleanup
    // at the end of the session.
    EXPECT_EQ(KvsLiveControls(), 0);
    EXPECT_EQ(finish(), console::kExitOk);
}

// The listener is made inside a function that returns at once, leaving the page no reference to
// it. The collections run before the login, so a listener held by nobody would be gone by then and
// seen would stay 0. Duktape may need a second pass to free objects that have finalizers, hence
// two calls.
TEST_F(ConsolePagesTest, AListenerDroppedByThePageIsKeptByThePlugin) {
    EXPECT_TRUE(run("var p = vantor.embed({});\n"
                    "var seen = 0;\n"
                    "(function () { p.AddEventListener('StateChanged', function () { seen++; }); })();\n"
                    "Duktape.gc(); Duktape.gc();\n"
                    "login(p);\n"
                    "vantor.pump(50);\n"
                    "check(seen === 1, 'seen ' + seen);\n"
                    "vantor.destroy(p);"));
    // The instance let go of its listener: the host object is gone.
    EXPECT_EQ(console::livePageObjects(), 0);
    EXPECT_EQ(finish(), console::kExitOk);
}

TEST_F(ConsolePagesTest, APageThatEndsWithoutDestroyingItsObjectsIsCleanedUp) {
    // Taken before the page makes anything, as the baseline for the comparisons below; the host
    // may hold references of its own, so the count is not assumed to start at zero.
    const int references = host().liveObjectReferences();
    EXPECT_TRUE(run("var a = vantor.embed({});\n"
                    "var b = vantor.embed({videowindbarcolor: '#102030'}, {width: 320, height: 240});\n"
                    "a.AddEventListener('StateChanged', function () {});\n"
                    "b('Talk', function () {});\n"
                    "login(a);\n"
                    "a.ConnectRealVideo(1, 0);\n"
                    "vantor.pump(20);"));
    // Both instances must still be live here, with a login and a video left open on the first.
    // Without this check and the next, the zeros after finish() would also pass for a page that
    // had created nothing.
    EXPECT_EQ(KvsLiveControls(), 2);
    EXPECT_GT(host().liveObjectReferences(), references);
    EXPECT_EQ(finish(), console::kExitOk);
    EXPECT_EQ(KvsLiveControls(), 0);
    EXPECT_EQ(console::livePluginObjects(), 0);
    EXPECT_EQ(console::livePageObjects(), 0);
    EXPECT_EQ(host().liveObjectReferences(), references);
}

// Each refused call adds one entry, so a call that wrongly succeeds shortens the list to
// 'true,true', and an error of another type puts a 'false' in it. The accepted call has a numeric
// parameter value, a name the other tests don't use and a width without a height.
TEST_F(ConsolePagesTest, EmbedTakesParametersAndASizeAndRefusesWrongOnes) {
    EXPECT_TRUE(run("var errors = [];\n"
                    "[function () { vantor.embed({}, {width: 0}); },\n"
                    " function () { vantor.embed({}, {height: 'tall'}); },\n"
                    " function () { vantor.embed(5); }].forEach(function (wrong) {\n"
                    "  try { wrong(); } catch (e) { errors.push(e instanceof TypeError); } });\n"
                    "check(errors.join() === 'true,true,true', errors.join());\n"
                    "var p = vantor.embed({videowindbarcolor: '#112233', extra: 7}, {width: 320});\n"
                    "check(typeof p === 'function' && window.vantor === vantor, 'the object and window');"));
    // One control for the one valid call: the three refused ones must not leave any behind.
    EXPECT_EQ(KvsLiveControls(), 1);
    EXPECT_EQ(finish(), console::kExitOk);
}

// Three of the names are assigned a number and the rest a string. The read must then throw a
// TypeError that carries the name, for example 'Error getting property on NPObject! SetLanguage
// can only be assigned'. The other outcomes are turned into a message as well, so a failure shows
// what the read gave.
TEST_F(ConsolePagesTest, EveryPropertyOfThePluginIsAssignedButAReadThrows) {
    EXPECT_TRUE(run("var p = vantor.embed({});\n"
                    "var names = ['lVideoWindNum', 'SetLanguage', 'SetHostPort', 'SetLangFromIP', 'VideoWindBarColor',\n"
                    "             'VideoWindTextColor', 'IsShowPreviewBtn'];\n"
                    "names.forEach(function (name) {\n"
                    "  p[name] = name === 'lVideoWindNum' || name === 'SetHostPort' || name === 'IsShowPreviewBtn' ? 1 : 'x';\n"
                    "  var message = 'no error';\n"
                    "  try { var value = p[name]; message = 'read ' + value; } catch (e) {\n"
                    "    message = e instanceof TypeError ? e.message : 'not a TypeError: ' + e; }\n"
                    "  check(message === 'Error getting property on NPObject! ' + name + ' can only be assigned', message);\n"
                    "});\n"
                    "vantor.destroy(p);"));
    EXPECT_EQ(finish(), console::kExitOk);
}

// Both errors share one variable: if the second call didn't throw, the text from the first would
// remain and fail the second pattern. The password is searched for in the whole serialised
// description, so it would be found under any key or nesting. The session is left for TearDown to
// finish.
TEST_F(ConsolePagesTest, TheDeviceObjectRefusesAnUnknownEventWithAnError) {
    EXPECT_TRUE(run("var message;\n"
                    "try { vantor.device.trigger('meltdown'); } catch (e) { message = e.message; }\n"
                    "check(/refused/.test(message), message);\n"
                    "try { vantor.device.talk(5); } catch (e) { message = e.message; }\n"
                    "check(/must be an object/.test(message), message);\n"
                    "var described = vantor.device.describe();\n"
                    "check(described.address === '198.51.100.7', JSON.stringify(described));\n"
                    "check(JSON.stringify(described).indexOf('pages-test-secret') < 0, 'no password');"));
}

}  // namespace
