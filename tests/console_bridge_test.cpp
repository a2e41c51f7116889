// The page console's bridge: page JavaScript against a plug-in object, value
// conversion both ways, the errors a browser throws, listeners and cleanup.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/ConsoleSessionTest.h"
#include "vantorhost/console/PluginObjects.h"
#include "vantorhost/console/Session.h"
#include "vantorhost/console/ValuePrinter.h"

using testhost::Value;

namespace {

// ---- A plug-in object of the test's own that shows what the bridge does ----

struct Echo : NPObject {
    std::vector<std::string> calls;           // "invoke Name", "invokeDefault", "hasProperty prop", ...
    std::vector<std::vector<NPVariant>> args;  // arguments of every invoke, shallow copies (read during the call)
    std::vector<Value> received;               // the first argument of each invoke, as a Value
    NPVariant answer{};                        // what a served invoke answers (copied for each call)
    // The characters of a String answer. copyForHost takes a string's bytes and length from here
    // and not from `answer`, which supplies the type.
    std::string answerText;
    // Int32 at the start so that a read of prop works; echoGetProperty answers false as soon as
    // this holds another type.
    Value property = testhost::Int(9);
    // Set to false, it makes setProperty refuse a property that hasProperty has just admitted,
    // which is a different page error from assigning to an unknown name.
    bool acceptAssignment = true;
};

// The cast holds because echoClass allocates its objects through allocateEcho, so each NPObject
// that reaches these callbacks is the base of an Echo.
Echo* echoOf(NPObject* object) {
    return static_cast<Echo*>(object);
}

std::string nameOf(NPIdentifier id) {
    return testhost::Host::identifierName(id);
}

// A copy the bridge may give back: strings in host memory, objects retained.
NPVariant copyForHost(const NPVariant& value, const std::string& text) {
    // The receiver of an invoke's result owns it and releases it later, so a string has to come
    // from the host's own allocator and an object has to carry a reference of its own.
    NPNetscapeFuncs& host = testhost::Host::get().hostTable();
    if (value.type == NPVariantType_String) {
        char* bytes = static_cast<char*>(host.memalloc(static_cast<uint32_t>(text.size() + 1)));
        std::memcpy(bytes, text.data(), text.size());
        // The terminator is extra room and is not counted in UTF8Length. For "a\0b" four bytes are
        // allocated and the length is 3, so the zero byte inside the text survives.
        bytes[text.size()] = '\0';
        NPVariant copy = value;
        copy.value.stringValue.UTF8Characters = bytes;
        copy.value.stringValue.UTF8Length = static_cast<uint32_t>(text.size());
        return copy;
    }
    // Without this reference the receiver's release would take away one that belongs to somebody
    // else. The remaining types hold their value in the variant itself and are returned as they
    // are.
    if (value.type == NPVariantType_Object) host.retainobject(value.value.objectValue);
    return value;
}

NPObject* allocateEcho(NPP, NPClass*) {
    return new Echo();
}

// Called when the last reference goes. An object left in `answer` counts as owned here and is
// released, so a test that puts a borrowed object there has to clear the field before the echo
// dies.
void deallocateEcho(NPObject* object) {
    Echo* echo = echoOf(object);
    if (echo->answer.type == NPVariantType_Object) testhost::Host::get().release(echo->answer.value.objectValue);
    delete echo;
}

// Every name except prop is a method, even one like unknownProperty. Together with
// echoHasProperty, which admits prop alone, this makes each name exactly one of the two.
bool echoHasMethod(NPObject* object, NPIdentifier name) {
    echoOf(object)->calls.push_back("hasMethod " + nameOf(name));
    return nameOf(name) != "prop";
}

// Records the call first and then acts by method name: fail answers false, keep holds on to an
// object argument, callBack calls its argument, and any other name answers with a copy of
// `answer`. The keep method also goes on to give that answer.
bool echoInvoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count, NPVariant* result) {
    Echo* echo = echoOf(object);
    const std::string method = nameOf(name);
    echo->calls.push_back("invoke " + method);
    // A call without arguments is recorded as Void, so `received` gains one entry per call and its
    // indexes match the order of the calls.
    echo->received.push_back(count ? Value::from(args[0]) : testhost::Void());
    if (method == "fail") return false;
    if (method == "keep" && count >= 1 && args[0].type == NPVariantType_Object) {
        testhost::Host::get().hostTable().retainobject(args[0].value.objectValue);  // never given back
    }
    if (method == "callBack" && count >= 1 && args[0].type == NPVariantType_Object) {
        // As the module calls a listener: NPN_InvokeDefault, the result is the caller's.
        const NPVariant callArgs[] = {testhost::intValue(7), testhost::stringValue("x")};
        // The function's outcome becomes this method's own outcome: its result is written straight
        // into the page call's result, and a false from a throwing function makes echo.callBack
        // fail for the page as well.
        return testhost::Host::get().hostTable().invokeDefault(nullptr, args[0].value.objectValue, callArgs, 2,
                                                               result);
    }
    *result = copyForHost(echo->answer, echo->answerText);
    return true;
}

// Reached when the page calls the object itself, as in echo(1). The fixed 42 lets a test tell this
// path from a named invoke, which gives `answer`.
bool echoInvokeDefault(NPObject* object, const NPVariant* args, uint32_t count, NPVariant* result) {
    Echo* echo = echoOf(object);
    echo->calls.push_back("invokeDefault");
    echo->received.push_back(count ? Value::from(args[0]) : testhost::Void());
    *result = testhost::intValue(42);
    return true;
}

bool echoHasProperty(NPObject* object, NPIdentifier name) {
    echoOf(object)->calls.push_back("hasProperty " + nameOf(name));
    return nameOf(name) == "prop";
}

bool echoGetProperty(NPObject* object, NPIdentifier name, NPVariant* result) {
    Echo* echo = echoOf(object);
    echo->calls.push_back("getProperty " + nameOf(name));
    // A property that is not an Int32 cannot be read back, and that is how a test gets a failing
    // read: it stores Void, hasProperty still says yes, and this answers false.
    if (echo->property.type != NPVariantType_Int32) return false;
    *result = testhost::intValue(echo->property.integer);
    return true;
}

bool echoSetProperty(NPObject* object, NPIdentifier name, const NPVariant* value) {
    Echo* echo = echoOf(object);
    echo->calls.push_back("setProperty " + nameOf(name));
    // Refuses after the call has been logged and before the property changes, so the old value
    // stays in place.
    if (!echo->acceptAssignment) return false;
    echo->property = Value::from(*value);
    return true;
}

// The members stand in NPClass order, starting with the structure's version. The last one,
// construct, is null, which is why `new echo()` on the page has to fail with the error about a
// missing constructor.
NPClass echoClass = {
    3, allocateEcho, deallocateEcho, nullptr, echoHasMethod, echoInvoke, echoInvokeDefault, echoHasProperty,
    echoGetProperty, echoSetProperty, nullptr, nullptr, nullptr,
};

// Assertions for the pages: a failed one is an uncaught error.
const char kPreamble[] =
    "function check(condition, what) { if (!condition) throw new Error('check failed: ' + what); }\n";

// Gives every test a running session with a fresh Echo as the page's global `echo`. Tests drive it
// from page script through run() and then look at what the echo recorded, or set its answer fields
// first and let the script check what arrives.
class ConsoleBridgeTest : public ConsoleSessionTest {
protected:
    ConsoleBridgeTest() : ConsoleSessionTest(kPreamble) {}

    void SetUp() override {
        ConsoleSessionTest::SetUp();
        startSession();
        echo = echoOf(host().hostTable().createobject(nullptr, &echoClass));
        duk_context* context = session->engine().context();
        // The reference from createobject passes to the page value, so the fixture has nothing to
        // release. Releasing `echo` in a TearDown would give the same reference back twice.
        console::pushPluginObject(context, echo, 0);  // the page value takes the reference
        duk_put_global_string(context, "echo");
    }

    // Borrowed: it stays valid as long as the page value holds its reference.
    Echo* echo = nullptr;
};

// ---- Page values reaching the plug-in ----------------------------------------------------------

struct ToPluginCase {
    const char* expression;
    NPVariantType type;
    // Bool cases use this too, with 1 for true and 0 for false.
    double number;      // Int32 and Double cases: compared bit for bit
    const char* bytes;  // String cases
    // Given explicitly because a case's text may contain a zero byte, where strlen would stop
    // early: "a\0b" has length 3.
    size_t length;
};

// A page number travels as Int32 when it is integral and fits, however it was written, so 3.0 and
// 1e3 are Int32. 2147483647 is the last that fits and 2147483648 goes as Double. -0 also goes as
// Double, since an integer would lose its sign.
TEST_F(ConsoleBridgeTest, PageValuesReachThePluginAsABrowserConvertsThem) {
    const ToPluginCase cases[] = {
        {"3", NPVariantType_Int32, 3, nullptr, 0},
        {"3.0", NPVariantType_Int32, 3, nullptr, 0},
        {"1e3", NPVariantType_Int32, 1000, nullptr, 0},
        {"-7", NPVariantType_Int32, -7, nullptr, 0},
        {"2147483647", NPVariantType_Int32, 2147483647.0, nullptr, 0},
        {"-2147483648", NPVariantType_Int32, -2147483648.0, nullptr, 0},
        {"2147483648", NPVariantType_Double, 2147483648.0, nullptr, 0},
        {"-2147483649", NPVariantType_Double, -2147483649.0, nullptr, 0},
        {"2.5", NPVariantType_Double, 2.5, nullptr, 0},
        {"-0", NPVariantType_Double, -0.0, nullptr, 0},
        {"Infinity", NPVariantType_Double, INFINITY, nullptr, 0},
        {"NaN", NPVariantType_Double, NAN, nullptr, 0},
        {"'ab'", NPVariantType_String, 0, "ab", 2},
        {"''", NPVariantType_String, 0, "", 0},
        {"'\\u00e9'", NPVariantType_String, 0, "\xC3\xA9", 2},
        {"'a\\u0000b'", NPVariantType_String, 0, "a\0b", 3},
        {"true", NPVariantType_Bool, 1, nullptr, 0},
        {"false", NPVariantType_Bool, 0, nullptr, 0},
        {"null", NPVariantType_Null, 0, nullptr, 0},
        {"undefined", NPVariantType_Void, 0, nullptr, 0},
    };
    for (const ToPluginCase& c : cases) {
        SCOPED_TRACE(c.expression);
        echo->received.clear();
        // Asserted, as are the count and the type below, because the checks that follow read
        // received[0] and the field that belongs to its type.
        ASSERT_TRUE(run(std::string("echo.take(") + c.expression + ");"));
        ASSERT_EQ(echo->received.size(), 1u);
        const Value& got = echo->received[0];
        ASSERT_EQ(got.type, c.type);
        if (c.type == NPVariantType_Int32) {
            EXPECT_EQ(got.integer, static_cast<int32_t>(c.number));
        }
        if (c.type == NPVariantType_Double) {
            // NaN is unequal to itself and has many bit patterns, so it is tested as a class of
            // values and kept out of the bitwise comparison.
            if (std::isnan(c.number)) {
                EXPECT_TRUE(std::isnan(got.number));
            } else {
                // Compares the bytes because == treats -0.0 and 0.0 as equal and would let a lost
                // sign through.
                EXPECT_EQ(std::memcmp(&got.number, &c.number, sizeof c.number), 0) << got.number;
            }
        }
        if (c.type == NPVariantType_String) {
            EXPECT_EQ(got.text, std::string(c.bytes, c.length));
        }
        if (c.type == NPVariantType_Bool) {
            EXPECT_EQ(got.boolean, c.number != 0);
        }
    }
}

TEST_F(ConsoleBridgeTest, APluginObjectGoesBackAsItselfAndAFunctionAsAHostObject) {
    ASSERT_TRUE(run("echo.take(echo); echo.take(function () {});"));
    ASSERT_EQ(echo->received.size(), 2u);
    EXPECT_EQ(echo->received[0].type, NPVariantType_Object);
    // The very same pointer has to arrive; a wrapper around the echo would break plug-ins that
    // compare objects.
    EXPECT_EQ(echo->received[0].object, static_cast<NPObject*>(echo));
    EXPECT_EQ(echo->received[1].type, NPVariantType_Object);
    EXPECT_NE(echo->received[1].object, static_cast<NPObject*>(echo));
    // The browser's reference on the function's host object ended with the call.
    EXPECT_FALSE(host().isLiveObject(echo->received[1].object));
    // What is left is the reference of the page's global. Passing the echo to its own method must
    // have released whatever it retained for the argument.
    EXPECT_EQ(host().objectReferences(echo), 1);
}

// ---- Plug-in values reaching the page ----------------------------------------------------------

struct ToPageCase {
    const char* name;
    NPVariant answer;
    std::string text;
    // Evaluated after `var r = echo.give();`. The strict comparisons check the type along with the
    // value.
    const char* check;  // a page expression over r, the call's value
};

// String rows get their characters from `text`, as UTF-8: the five bytes of the first one must
// become three page characters. The last row expects the page to see the same object it already
// knows, not a second wrapper for one NPObject.
TEST_F(ConsoleBridgeTest, PluginValuesReachThePageAsABrowserConvertsThem) {
    const ToPageCase cases[] = {
        {"Int32", testhost::intValue(-5), "", "r === -5"},
        {"Double", testhost::doubleValue(2.5), "", "r === 2.5"},
        {"integral Double", testhost::doubleValue(3), "", "r === 3"},
        {"String", testhost::stringValue(""), "\xC3\xA9t\xC3\xA9", "r === '\\u00e9t\\u00e9' && r.length === 3"},
        {"String with a zero byte", testhost::stringValue(""), std::string("a\0b", 3), "r === 'a\\u0000b'"},
        {"Bool", testhost::boolValue(true), "", "r === true"},
        {"Null", testhost::nullValue(), "", "r === null"},
        {"Void", testhost::voidValue(), "", "r === undefined"},
        {"the plug-in object", testhost::objectValue(echo), "", "r === echo"},
    };
    for (const ToPageCase& c : cases) {
        SCOPED_TRACE(c.name);
        echo->answer = c.answer;
        echo->answerText = c.text;
        EXPECT_TRUE(run(std::string("var r = echo.give(); check(") + c.check + ", typeof r + ' ' + String(r));"));
    }
    // The last row stored the echo in its own answer without retaining it. Left there,
    // deallocateEcho would release the echo once more while it is being destroyed.
    echo->answer = testhost::voidValue();
}

// The echo calls back with 7 and "x", so a + b gives the string "7x", which returns through
// invokeDefault and invoke to the page. `this` has to be the function itself, where a plain script
// call would give the global object.
TEST_F(ConsoleBridgeTest, AFunctionCalledByThePluginGetsConvertedArgumentsAndGivesItsResultBack) {
    EXPECT_TRUE(run("var self; var r = echo.callBack(function f(a, b) { self = this; return a + b; });\n"
                    "check(r === '7x', 'result ' + r);\n"
                    "check(typeof self === 'function', 'this is the function itself');"));
}

// ---- How script reaches the object -------------------------------------------------------------

TEST_F(ConsoleBridgeTest, ScriptAccessBecomesTheCallsABrowserMakes) {
    // Each row compares the complete list of calls, so an extra or reordered query fails too. A
    // named access asks hasProperty first and hasMethod after a no. The last row looks Go up three
    // times, once for typeof and twice for ===, hence three pairs of queries, and still must get
    // one and the same function.
    struct Case {
        const char* page;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"echo.Go(1);", {"hasProperty Go", "hasMethod Go", "invoke Go"}},
        {"var v = echo.prop; check(v === 9, 'read ' + v);", {"hasProperty prop", "getProperty prop"}},
        {"echo.prop = 4;", {"hasProperty prop", "setProperty prop"}},
        {"check(echo(1) === 42, 'default call');", {"invokeDefault"}},
        {"check('Go' in echo && 'prop' in echo, 'in');", {"hasProperty Go", "hasMethod Go", "hasProperty prop"}},
        {"check(typeof echo.Go === 'function' && echo.Go === echo.Go, 'one function');",
         {"hasProperty Go", "hasMethod Go", "hasProperty Go", "hasMethod Go", "hasProperty Go", "hasMethod Go"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        echo->calls.clear();
        EXPECT_TRUE(run(c.page));
        EXPECT_EQ(echo->calls, c.calls);
    }
}

// Provokes five different failures and collects them on the page. The assignment to prop fails in
// setProperty, while unknownProperty already fails at hasProperty. The first error comes from the
// script's second line and the last from its sixth, reported as 3 and 7 because of the preamble
// line.
TEST_F(ConsoleBridgeTest, AFalseAnswerThrowsAnErrorAtTheLineThatMadeTheCall) {
    echo->acceptAssignment = false;
    echo->property = testhost::Void();  // getProperty answers false
    EXPECT_TRUE(run("var errors = [];\n"
                    "try { echo.fail(); } catch (e) { errors.push(e); }\n"
                    "try { echo.prop = 1; } catch (e) { errors.push(e); }\n"
                    "try { echo.unknownProperty = 1; } catch (e) { errors.push(e); }\n"
                    "try { new echo(); } catch (e) { errors.push(e); }\n"
                    "try { var read = echo.prop; errors.push('read ' + read); } catch (e) { errors.push(e); }\n"
                    "check(errors.length === 5, 'five errors');\n"
                    "check(errors[0] instanceof Error && errors[0].message === 'Error calling method on NPObject!', "
                    "errors[0]);\n"
                    "check(errors[0].lineNumber === 3 && errors[0].fileName === 'page.js', errors[0].lineNumber);\n"
                    "check(errors[1].message === 'Error setting property on NPObject!', errors[1]);\n"
                    "check(errors[2].message === 'Trying to set unsupported property on NPObject!', errors[2]);\n"
                    "check(errors[3].message === 'Attempt to construct object from class with no constructor.', "
                    "errors[3]);\n"
                    "check(errors[4] instanceof TypeError && "
                    "errors[4].message === 'Error getting property on NPObject! prop can only be assigned' && "
                    "errors[4].lineNumber === 7, errors[4]);"));
}

TEST_F(ConsoleBridgeTest, UncaughtAndSyntaxErrorsNameFileAndLineAndFailTheRun) {
    std::string error;
    EXPECT_FALSE(session->engine().runProgram("var a = 1;\n\necho.fail();\n", "broken.js", &error));
    EXPECT_EQ(error, "broken.js:3: Error: Error calling method on NPObject!");
    EXPECT_FALSE(session->engine().runProgram("var a = 1;\nvar = 2;\n", "syntax.js", &error));
    // Tests for a prefix: rfind from position 0 can match only at the start. What follows is the
    // engine's own wording and is left open.
    EXPECT_EQ(error.rfind("syntax.js:2: SyntaxError: ", 0), 0u) << error;
    EXPECT_FALSE(run("throw new Error('stop');"));
    EXPECT_EQ(finish(), console::kExitPageError);
}

TEST_F(ConsoleBridgeTest, AListenerThatThrowsIsReportedThePluginGetsFalseAndTheRunFails) {
    // The echo answers what its call of the function answered: false, so the page sees the call fail.
    EXPECT_TRUE(run("var message;\n"
                    "try { echo.callBack(function () { throw new Error('inside'); }); } catch (e) { message = e.message; }\n"
                    "check(message === 'Error calling method on NPObject!', message);"));
    // The page caught the error that came back from echo.callBack, so run() succeeded. The
    // exception inside the function still counts as uncaught, because what reached the plug-in was
    // a mere false, and it decides the exit code.
    EXPECT_TRUE(session->engine().hadUncaughtError());
    EXPECT_EQ(finish(), console::kExitPageError);
}

TEST_F(ConsoleBridgeTest, ADestroyAskedForInsideACallIntoThePluginWaitsUntilTheCallReturns) {
    // The function runs inside echo's invoke, as a browser runs a listener
    // inside a call: NPP_Destroy comes only once the outermost call is over.
    EXPECT_TRUE(run("var p = vantor.embed({});\n"
                    "var inside;\n"
                    "echo.callBack(function () { vantor.destroy(p); inside = p.GetLoginID(); });\n"
                    "check(typeof inside === 'number', 'the instance still answered inside the call: ' + inside);\n"
                    "check(p.GetLoginID === undefined, 'gone after the call');"));
    // Both must be back at zero: the instance whose destruction was put off is gone, and no call
    // into the plug-in is still counted as running.
    EXPECT_EQ(KvsLiveControls(), 0);
    EXPECT_EQ(console::pluginCallsInProgress(), 0);
}

TEST_F(ConsoleBridgeTest, AReferenceLeftOverAtTheEndUnbalancesTheBooksAndFailsTheRun) {
    // As a plug-in that never gives a listener back.
    EXPECT_TRUE(run("echo.keep(function kept() {});"));
    // Taken before finish(), while the page still holds the echo and its records can be read.
    NPObject* kept = echo->received[0].object;
    EXPECT_EQ(finish(), console::kExitUnbalanced);
    // Gives back the reference that the keep method took. It has to come after finish(), since the
    // reference must be outstanding when the books are checked, and it keeps the object from
    // outliving the test.
    host().release(kept);
}

// Some rows rest on language rules. Date.UTC counts months from 0, so month 1 is February. A Map
// treats NaN as equal to itself and stores -0 as 0, so three set calls leave two entries, and NaN
// keeps its first place with the new value 3. The 103 zeros join to 103 digits and 102 commas, 205
// characters.
TEST_F(ConsoleBridgeTest, ThePromptShowsValuesReadably) {
    struct Case {
        const char* line;
        const char* shown;
    };
    const Case cases[] = {
        {"640", "640"},
        {"-0", "-0"},
        {"1 / 3", "0.3333333333333333"},
        {"1e21", "1e+21"},
        {"1.5e-8", "1.5e-8"},
        {"'a\"b\\n'", "\"a\\\"b\\n\""},
        {"[1, 'x', {b: 2.5, c: null}, undefined, true]", "[1, \"x\", { b: 2.5, c: null }, undefined, true]"},
        {"({})", "{}"},
        {"var o = {name: 'o'}; o.self = o; o", "{ name: \"o\", self: [Circular] }"},
        {"({a: {b: {c: {d: 1}}}})", "{ a: { b: { c: [Object] } } }"},
        {"(function named() {})", "[Function named]"},
        {"echo", "[plug-in object]"},
        {"new Error('boom')", "Error: boom"},
        {"function inner() { return new TypeError('deep'); } function outer() { var e = inner(); return e; } outer()",
         "TypeError: deep\n    at inner (<input>:1)\n    at outer (<input>:1)\n    at eval (<input>:1)"},
        {"[new RangeError('inside')]", "[[RangeError: inside]]"},
        {"undefined", "undefined"},
        {"new Date(0)", "1970-01-01T00:00:00.000Z"},
        {"[new Date(Date.UTC(2024, 1, 29, 12, 30, 5, 7))]", "[2024-02-29T12:30:05.007Z]"},
        {"new Date(NaN)", "Invalid Date"},
        {"/ab+c/g", "/ab+c/g"},
        {"({re: /x\\/y/i})", "{ re: /x\\/y/i }"},
        {"new Map([['a', 1], [2, {b: [3]}]])", "Map(2) { \"a\" => 1, 2 => { b: [3] } }"},
        {"var m = new Map(); m.set(NaN, 1).set(-0, 2).set(NaN, 3); m", "Map(2) { NaN => 3, 0 => 2 }"},
        {"var s = new Set([1, 'x', 1, 2]); s['delete'](1); s", "Set(2) { \"x\", 2 }"},
        {"new Set()", "Set(0) {}"},
        {"var k = {}; var n = new Map([[k, 'object key']]); [n.get(k), n.get({}), n.size]", "[\"object key\", undefined, 1]"},
        {"new Number(3)", "[Number: 3]"},
        {"new String('s')", "[String: \"s\"]"},
        {"Symbol('tag')", "Symbol(tag)"},
        {"new Uint8Array([1, 2, 3])", "Uint8Array(3) [1, 2, 3]"},
        {"var a = []; for (var i = 0; i < 103; i++) a.push(i % 2); a.slice(97)", "[1, 0, 1, 0, 1, 0]"},
        {"var a = []; for (var i = 0; i < 103; i++) a.push(0); String(a).length", "205"},
    };
    // The rows share one session and its globals, so each line declares the variables it uses
    // instead of relying on an earlier row.
    for (const Case& c : cases) {
        std::string shown;
        EXPECT_TRUE(session->engine().evaluate(c.line, &shown)) << c.line;
        EXPECT_EQ(shown, c.shown) << c.line;
    }
    std::string error;
    // The same output parameter carries the error text when evaluate answers false, with <input>
    // standing in for a file name.
    EXPECT_FALSE(session->engine().evaluate("nosuchname", &error));
    EXPECT_EQ(error, "<input>:1: ReferenceError: identifier 'nosuchname' undefined");
}

TEST_F(ConsoleBridgeTest, LongListsSayHowManyItemsTheyLeaveOut) {
    std::string shown;
    ASSERT_TRUE(session->engine().evaluate("var a = []; for (var i = 0; i < 103; i++) a.push(i); a", &shown));
    // A hundred items are printed, indexes 0 to 99, and the remaining 3 of 103 are counted. The
    // expected ending is 25 characters long.
    EXPECT_EQ(shown.substr(shown.size() - 25), "98, 99, ... 3 more items]") << shown;
    ASSERT_TRUE(session->engine().evaluate("var o = {}; for (var i = 0; i < 101; i++) o['k' + i] = i; o", &shown));
    // The same limit holds for an object's keys: 101 keys leave one out, and the note then uses
    // the singular "item".
    EXPECT_EQ(shown.substr(shown.size() - 26), "k99: 99, ... 1 more item }") << shown;
}

// %d and %i cut toward zero, so '42.9' gives 42 and -3.7 gives -3. %c swallows its argument and
// prints nothing, which leaves two spaces in a row. Arguments beyond the placeholders are appended
// with spaces, and a placeholder without an argument stays as written. Strings are bare at the top
// level but quoted under %o.
TEST_F(ConsoleBridgeTest, ConsoleLogFormatsItsArgumentsAsBrowsersDo) {
    struct Case {
        const char* arguments;  // an array expression: console.log's arguments
        std::string line;
    };
    const Case cases[] = {
        {"[[1, 2], 'x', {a: [1]}]", "[1, 2] x { a: [1] }"},
        {"['%s is %d years, %i, %f', 'Bob', '42.9', -3.7, '1.5']", "Bob is 42 years, -3, 1.5"},
        {"['%o and %O and %j', 'text', {a: 1}, [2]]", "\"text\" and { a: 1 } and [2]"},
        {"['100%% %c styled', 'color: red', 'rest', 5]", "100%  styled rest 5"},
        {"['%d %s', 'not a number']", "NaN %s"},
        {"['a\\u0000b', new Date(0)]", std::string("a\0b 1970-01-01T00:00:00.000Z", 28)},
        {"[]", ""},
        {"[undefined, null, '']", "undefined null "},
    };
    duk_context* context = session->engine().context();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ASSERT_EQ(duk_peval_string(context, c.arguments), 0) << duk_safe_to_string(context, -1);
        // An absolute index, because the pushes below would move what -1 refers to.
        const duk_idx_t array = duk_get_top_index(context);
        const duk_idx_t count = static_cast<duk_idx_t>(duk_get_length(context, array));
        // Lays the elements out one after another above the array, so the arguments begin at array
        // + 1, the layout in which printArguments is given them.
        for (duk_idx_t i = 0; i < count; ++i) duk_get_prop_index(context, array, static_cast<duk_uarridx_t>(i));
        EXPECT_EQ(console::printArguments(context, array + 1, count), c.line);
        // Drops the array and its elements together, so that every row starts from the same stack
        // height.
        duk_set_top(context, array);
    }
}

// Nothing may fire while the script itself runs. The pump of 80 ms covers the delays of 0 and 30,
// so 'soon' comes before 'late' although it was set later. The interval clears itself from inside
// its third call, and ticks must then stay at 3 although the pump goes on.
TEST_F(ConsoleBridgeTest, TimersRunInTheOrderTheyFallDueWhileThePagePumps) {
    EXPECT_TRUE(run("var seen = [];\n"
                    "setTimeout(function (x) { seen.push(x); }, 30, 'late');\n"
                    "setTimeout(function (x) { seen.push(x); }, 0, 'soon');\n"
                    "var dropped = setTimeout(function () { seen.push('dropped'); }, 10);\n"
                    "clearTimeout(dropped);\n"
                    "var ticks = 0; var every = setInterval(function () { if (++ticks === 3) clearInterval(every); }, 5);\n"
                    "check(seen.length === 0, 'nothing before the pump');\n"
                    "vantor.pump(80);\n"
                    "check(seen.join() === 'soon,late', seen.join());\n"
                    "check(ticks === 3, 'interval ' + ticks);\n"
                    "setTimeout(function () { seen.push('after the script'); }, 5);"));
    // The globals last from one run to the next. The timer set after the pump must have fired by
    // now without another vantor.pump in the page.
    EXPECT_TRUE(run("check(seen[2] === 'after the script', seen.join());"));
}

}  // namespace
