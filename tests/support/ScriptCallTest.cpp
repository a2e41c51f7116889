/*
 * Calls an instance's script methods through the host and checks each call from three sides: the
 * served flag and result, the journal of library calls, and the memory of host and module. One of
 * the attaching or creating methods must run first, because call() and assign() work on the script
 * object it stores. A case's kinds string steers the checks: it decides which arguments get a
 * wrong type, how many text copies can fail and in which encoding a text should arrive. The
 * journal is cleared before each checked call, so entry 0 belongs to that call.
 */
#include "tests/support/ScriptCallTest.h"

#include <windows.h>

#include <cstring>

#include "script/ArgKinds.h"
#include "standins/korvessa/KorvessaTestApi.h"

using testhost::Bool;
using testhost::Value;

namespace {

typedef std::vector<std::string> Lines;

// "ctrl#1 SetColor(1, 2)" names the library member "SetColor".
std::string memberOf(const std::string& line) {
    // In "ctrl#1 SetColor(1, 2)" the space is at 6, so start is 7; the bracket is at 15 and eight
    // characters are taken. A line without a space starts at 0, since npos + 1 wraps round.
    const size_t start = line.find(' ') + 1;
    return line.substr(start, line.find('(') - start);
}

// Sets the numeric and the text answer alike, so a case fills in just the one its member uses.
// They are filed under the member in the expected line, which may differ from the script method's
// name.
void answerWith(const CallCase& c) {
    const std::string member = memberOf(c.line);
    KvsSetAnswer(member.c_str(), c.answer);
    KvsSetTextAnswer(member.c_str(), c.text);
}

ArgKind kindOf(char letter) {
    ArgKind kind = ArgKind::Number;
    // ADD_FAILURE marks the test as failed but does not return, so an unknown letter goes on as
    // Number.
    if (!kindOfLetter(letter, &kind)) ADD_FAILURE() << "no argument kind has the letter " << letter;
    return kind;
}

bool isText(char letter) {
    return isTextKind(kindOf(letter));
}

// Values of every type that the kind refuses.
std::vector<NPVariant> refusedFor(char letter) {
    const NPVariant samples[] = {testhost::voidValue(), testhost::nullValue(), testhost::boolValue(true),
                                 testhost::intValue(1), testhost::doubleValue(1.0), testhost::stringValue("1")};
    std::vector<NPVariant> refused;
    for (const NPVariant& sample : samples) {
        if (!acceptsValue(kindOf(letter), sample)) refused.push_back(sample);
    }
    // An empty list would make expectRefusals pass over this position without a word.
    if (refused.empty()) ADD_FAILURE() << "the kind " << letter << " refuses no type: name it in no refusal case";
    return refused;
}

// Each text argument stands for one copy that can fail: kinds "nsa" gives 2.
int textCount(const CallCase& c) {
    int texts = 0;
    for (const char* kind = c.kinds; *kind; ++kind) texts += isText(*kind) ? 1 : 0;
    return texts;
}

}  // namespace

// kept_ is read through plugin_, so plugin_ must stay declared before it in the class. With a null
// pdata both are null and the destructor does nothing.
WithoutPlayback::WithoutPlayback(testhost::Instance& instance)
    : plugin_(static_cast<Plugin*>(instance.npp.pdata)), kept_(plugin_ ? plugin_->playback : nullptr) {
    if (plugin_) plugin_->playback = nullptr;
}

WithoutPlayback::~WithoutPlayback() {
    if (plugin_) plugin_->playback = kept_;
}

void ScriptCallTest::TearDown() {
    // The reference has to go back before the base class compares the counts. script_ is still
    // null when attaching stopped at an earlier assertion.
    if (script_) host().release(script_);
    PluginTest::TearDown();
}

// A failed ASSERT leaves this method only; the calling test runs on unless it checks for the
// failure itself.
void ScriptCallTest::attach() {
    instance_ = &host().embed();
    ASSERT_EQ(NPERR_NO_ERROR, instance_->newResult);
    ASSERT_NE(0, controlOf(*instance_));
    script_ = host().scriptObject(*instance_);
    ASSERT_NE(nullptr, script_);
    KvsClearCalls();
}

void ScriptCallTest::createWithoutWindow() {
    instance_ = &host().create();
    ASSERT_EQ(NPERR_NO_ERROR, instance_->newResult);
    script_ = host().scriptObject(*instance_);
    ASSERT_NE(nullptr, script_);
    KvsClearCalls();
}

void ScriptCallTest::attachWithoutAnalysis() {
    const std::string folder = host().programFolder() + "\\quorvane-null";
    // The path has to be set before attach(), during which the analysis object would be made.
    KvsSetInstallPath(folder.c_str());
    attach();
    ASSERT_EQ(0, KvsLiveAnalysis());
}

Value ScriptCallTest::call(const char* method, const std::vector<NPVariant>& args, bool* served) {
    return host().call(script_, method, args, served);
}

bool ScriptCallTest::assign(const char* property, const NPVariant& value) {
    return host().setProperty(script_, property, value);
}

std::string ScriptCallTest::textArgument(int entry, int argument) {
    char buffer[512];
    const int length = KvsCallText(entry, argument, buffer, sizeof buffer);
    // A negative length becomes a readable marker, which also keeps it from being cast to a huge
    // size.
    if (length < 0) return "<no text>";
    return std::string(buffer, static_cast<size_t>(length));
}

// Tries to take one byte. A null block means the armed failure was still waiting, so nothing was
// allocated since arming; the probe uses that failure up.
bool ScriptCallTest::nextAllocationFails() {
    NPNetscapeFuncs& table = host().hostTable();
    void* block = table.memalloc(1);
    if (!block) return true;
    table.memfree(block);
    return false;
}

void ScriptCallTest::expectServed(const CallCase& c) {
    SCOPED_TRACE(c.line);
    KvsClearCalls();
    answerWith(c);
    const int moduleBlocks = host().liveModuleBlocks();
    // Starts as the opposite of what is expected, here and in the refusal checks, so a call that
    // never writes it fails the test.
    bool served = false;
    const Value result = call(c.method, c.args, &served);
    EXPECT_TRUE(served);
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(Lines{c.line}, journal());
    EXPECT_EQ(moduleBlocks, host().liveModuleBlocks()) << "the call kept blocks of the module's heap";
}

void ScriptCallTest::expectRefusals(const CallCase& c) {
    const size_t needs = std::strlen(c.kinds);
    ASSERT_GE(c.args.size(), needs) << c.method << ": the case gives too few arguments";

    std::vector<std::pair<std::string, std::vector<NPVariant>>> refused;
    // A method without needed arguments has none to leave out, and begin() + 0 - 1 would lie
    // before the vector.
    if (needs > 0) {
        refused.push_back({"one argument too few", std::vector<NPVariant>(c.args.begin(), c.args.begin() + needs - 1)});
    }
    for (size_t position = 0; position < needs; ++position) {
        for (const NPVariant& wrong : refusedFor(c.kinds[position])) {
            // Arguments beyond the needed ones are dropped. With three needed and position 1, the
            // call gets the first, the wrong value and the third.
            std::vector<NPVariant> args(c.args.begin(), c.args.begin() + needs);
            args[position] = wrong;
            refused.push_back({"argument " + std::to_string(position) + " of type " + std::to_string(wrong.type),
                               args});
        }
    }
    for (const auto& attempt : refused) {
        SCOPED_TRACE(std::string(c.method) + ", " + attempt.first);
        KvsClearCalls();
        // Armed for the next allocation: a refused call must leave it untouched.
        host().failAllocation(1);
        const int moduleBlocks = host().liveModuleBlocks();
        bool served = true;
        const Value result = call(c.method, attempt.second, &served);
        EXPECT_FALSE(served);
        EXPECT_EQ(Bool(false), result);
        EXPECT_EQ(Lines{}, journal());
        EXPECT_TRUE(nextAllocationFails()) << "the refused call took host memory";
        EXPECT_EQ(moduleBlocks, host().liveModuleBlocks()) << "the refused call kept blocks of the module's heap";
        host().failAllocation(0);
    }
}

void ScriptCallTest::expectCopyFailuresReleased(const CallCase& c) {
    const int texts = textCount(c);
    // With two texts, round 1 fails the first copy; round 2 lets it succeed and fails the second,
    // so the first must be given back. Without texts no round runs.
    for (int nth = 1; nth <= texts; ++nth) {
        SCOPED_TRACE(std::string(c.method) + ", copy " + std::to_string(nth) + " fails");
        KvsClearCalls();
        const int before = host().liveAllocations();
        const int moduleBlocks = host().liveModuleBlocks();
        host().failAllocation(nth);
        bool served = true;
        const Value result = call(c.method, c.args, &served);
        host().failAllocation(0);
        EXPECT_FALSE(served);
        EXPECT_EQ(Bool(false), result);
        EXPECT_EQ(Lines{}, journal());
        EXPECT_EQ(before, host().liveAllocations());
        EXPECT_EQ(moduleBlocks, host().liveModuleBlocks());
    }
}

void ScriptCallTest::expectTextEncodings(const CallCase& c) {
    ASSERT_EQ(1252u, GetACP()) << "the cases assume Windows-1252";
    struct Text {
        std::string script, ansi;
    };
    // é and € exist in the code page; 中 does not and becomes its default character.
    const Text samples[] = {{"caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"}, {"\xE4\xB8\xAD", "?"}};
    for (size_t position = 0; c.kinds[position]; ++position) {
        const char kind = c.kinds[position];
        if (!isText(kind)) continue;
        for (const Text& sample : samples) {
            SCOPED_TRACE(std::string(c.method) + ", text " + std::to_string(position) + " " + sample.script);
            std::vector<NPVariant> args = c.args;
            args[position] = testhost::stringValue(sample.script);
            KvsClearCalls();
            const int moduleBlocks = host().liveModuleBlocks();
            bool served = false;
            // The result is not compared, because this check sets no answers for the library.
            call(c.method, args, &served);
            EXPECT_TRUE(served);
            EXPECT_EQ(moduleBlocks, host().liveModuleBlocks()) << "a copy of the text was kept";
            // An ASSERT, because entry 0 is read next.
            ASSERT_EQ(1, KvsCallCount());
            // The position in kinds doubles as the argument's index in the library call, so both
            // must have the same order.
            EXPECT_EQ(kindOf(kind) == ArgKind::AnsiString ? sample.ansi : sample.script, textArgument(0, static_cast<int>(position)));
        }
    }
}

void ScriptCallTest::expectFamily(const std::vector<CallCase>& cases) {
    for (const CallCase& c : cases) {
        expectServed(c);
        expectRefusals(c);
        expectCopyFailuresReleased(c);
        expectTextEncodings(c);
    }
}

void ScriptCallTest::expectRefusedWithoutTarget(const std::vector<CallCase>& cases) {
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.method);
        KvsClearCalls();
        bool served = true;
        EXPECT_EQ(Bool(false), call(c.method, c.args, &served));
        EXPECT_FALSE(served);
        EXPECT_EQ(Lines{}, journal());
    }
}

void ScriptCallTest::expectAssignments(const std::vector<AssignmentCase>& cases, const char* textProperty) {
    for (const AssignmentCase& c : cases) {
        SCOPED_TRACE(std::string(c.property) + (c.line ? std::string(" ") + c.line : " refused"));
        KvsClearCalls();
        EXPECT_EQ(c.line != nullptr, assign(c.property, c.value));
        EXPECT_EQ(c.line ? Lines{c.line} : Lines{}, journal());
    }

    SCOPED_TRACE(std::string(textProperty) + " without memory for its copy");
    KvsClearCalls();
    const int before = host().liveAllocations();
    const int moduleBlocks = host().liveModuleBlocks();
    host().failAllocation(1);
    EXPECT_FALSE(assign(textProperty, testhost::stringValue("text")));
    host().failAllocation(0);
    EXPECT_EQ(before, host().liveAllocations());
    EXPECT_EQ(moduleBlocks, host().liveModuleBlocks());
    EXPECT_EQ(Lines{}, journal());
}
