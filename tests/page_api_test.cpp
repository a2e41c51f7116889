// The page API reference and the TypeScript declarations are made from the
// module's own method and event tables; the committed copies must be exactly
// what the tables give today.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "apidoc/CallChecks.h"
#include "apidoc/ClientDeclarations.h"
#include "apidoc/HowTo.h"
#include "apidoc/PageApi.h"
#include "apidoc/RequestTables.h"
#include "gtest/gtest.h"

namespace {

// Compares what the page API generators make of the method and event tables with the committed
// files, then checks chosen rows and every event and property in detail. The fixture describes the
// tables into api before each test, and the tests hand that description, or single names and
// events from it, to the functions that render text. Committed files are read in binary below
// VANTOR_SOURCE_TREE, so line endings count, and a file that cannot be opened reads as empty text
// and then fails its comparison. Most expectations are exact text, so a change of wording or
// layout in a generator has to be followed here.
std::string committed(const char* relative) {
    std::ifstream in(std::string(VANTOR_SOURCE_TREE) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first line where the two texts differ, numbered from 1, for the failure message.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    size_t line = 1;
    size_t at = 0;
    // Stops at the first differing character or at the end of the shorter text, so a copy that was
    // cut short is reported at the place where it ends.
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        if (expected[at] == '\n') ++line;
        ++at;
    }
    const size_t start = expected.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    // The texts agree up to the difference, so the line start found in the generated text serves
    // for the committed one too. On a last line without a newline the length becomes huge, and
    // substr cuts it to what is there.
    return "line " + std::to_string(line) + ":\n  generated: " + expected.substr(from, expected.find('\n', from) - from) +
           "\n  committed: " + actual.substr(from, actual.find('\n', from) - from);
}

// Gives each test a freshly described API, so no test sees what another did to it.
class PageApiTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test's body from running, so no test works on a half-filled
    // description.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(apidoc::describePageApi(&api, &error)) << error;
    }

    // Looks a name up by its text, not by row number, so the cases stay valid when the table is
    // reordered. An unknown name fails the test without stopping it; the first entry is returned
    // only because a reference has to refer to something, and later failures for that name then
    // mean nothing.
    const apidoc::ScriptName& named(const char* name) {
        for (const apidoc::ScriptName& entry : api.names) {
            if (std::string(entry.entry->name) == name) return entry;
        }
        ADD_FAILURE() << name << " is not described";
        return api.names.front();
    }

    apidoc::PageApi api;
};

TEST_F(PageApiTest, CommittedFilesAreWhatTheTablesGenerate) {
    std::string error;  // of the protocol document, whose tables of requests are made in place
    const struct {
        const char* file;
        std::string generated;
    } files[] = {
        {"docs/page-api.md", apidoc::renderReference(api)},
        {"types/vantorplug.d.ts", apidoc::renderDeclarations(api)},
        {"types/vantorplug-client.d.ts", apidoc::renderClientDeclarations(api)},
        {"vantorhost/core/CallChecks.inc", apidoc::renderCallChecks(api)},
        {"docs/bridge-protocol.md", apidoc::withRequestTables(committed("docs/bridge-protocol.md"), &error)},
    };
    // The protocol document goes through the generator as its own input, so a difference there can
    // lie only in what withRequestTables changes. The other files are generated whole.
    for (const auto& file : files) {
        const std::string text = committed(file.file);
        // Compared inside EXPECT_TRUE so that a failure prints the first differing line and the
        // command to run, not two whole files.
        EXPECT_TRUE(file.generated == text) << file.file << " differs from what the tables generate at "
                                        << firstDifference(file.generated, text)
                                        << "\nRun `cmake --build build --target update-page-api` and commit.";
    }
    // Checked after the loop, but set while the table of files was built: a document whose tables
    // could not be made is reported with its reason as well as by its difference.
    EXPECT_EQ("", error);
}

// Each excerpt of the how-tos is a run of lines of the page it names, which a console test runs:
// the reference cannot show code that its page no longer has.
TEST_F(PageApiTest, HowToExcerptsAreTakenFromTheirRunnablePages) {
    std::vector<std::string> lines;
    std::string text = apidoc::kHowTo;
    // Cuts the text into lines without their newlines. A last line without a newline is kept, and
    // a newline at the very end adds no empty line: "a\nb" and "a\nb\n" both give two lines.
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
    }
    const std::string marker = "// examples/";
    int excerpts = 0;
    // Stops one line early because each round also reads the line after the fence.
    for (size_t index = 0; index + 1 < lines.size(); ++index) {
        if (lines[index] != "```js" || lines[index + 1].compare(0, marker.size(), marker) != 0) continue;
        ++excerpts;
        // Drops the "// " and keeps the path from "examples/" on, which is relative to the source
        // tree as committed() needs it. The rest of the marker line has to be the path and nothing
        // else.
        const std::string page = lines[index + 1].substr(3);
        std::string excerpt;
        size_t line = index + 2;
        // Each line gets its newline back, so the excerpt must match the page through to the end
        // of its last line, with the same indentation and line endings.
        for (; line < lines.size() && lines[line] != "```"; ++line) excerpt += lines[line] + "\n";
        // Without a closing fence the loop runs to the end of the text and would take the prose
        // after the excerpt for code.
        ASSERT_LT(line, lines.size()) << "an excerpt of " << page << " does not end";
        // An empty excerpt would be found in any page and prove nothing.
        ASSERT_FALSE(excerpt.empty()) << page;
        EXPECT_NE(std::string::npos, committed(page.c_str()).find(excerpt))
            << "the excerpt of " << page << " is not in the page:\n" << excerpt;
    }
    // Blocks without the marker line are passed over silently, so the count catches an excerpt
    // that lost its marker. Adding or removing an excerpt means changing this number.
    EXPECT_EQ(7, excerpts);
}

// The sizes are asserted before the rows are indexed. The order matters beyond this test: others
// use an EventId directly as an index into api.events.
TEST_F(PageApiTest, EveryNameOfTheTableIsDescribedInTableOrder) {
    ASSERT_EQ(static_cast<size_t>(kMethodCount), api.names.size());
    for (int row = 0; row < kMethodCount; ++row) {
        EXPECT_EQ(row, api.names[row].row);
        EXPECT_STREQ(MethodTable[row].name, api.names[row].entry->name);
    }
    ASSERT_EQ(static_cast<size_t>(EventCount), api.events.size());
}

// A few rows across the kinds of handler, as the page sees them.
TEST_F(PageApiTest, SignaturesFollowTheRows) {
    // The expected texts are what the declarations show, parameter names included, so renaming a
    // parameter in the table changes them.
    const struct {
        const char* name;
        const char* parameters;
        const char* result;
    } cases[] = {
        {"LoginDevice", "address: string, port: number, userName: string, password: string", "number"},
        {"LoginDeviceEx", "address: string, port: number, userName: string, password: string, mode: number",
         "number"},
        {"SetAFEnable", "enabled: boolean", "false"},
        {"ControlFisheye", "mode: boolean | number", "boolean"},
        {"GetPlayTime", "", "string"},
        {"SetModuleMode", "mode: number", "false"},
        {"SetRegionAttributeByIndex",
         "index: number, name: string, value1: number, value2: number, value3: number, value4: number", "boolean"},
        {"ShowBurning", "", "false"},
        {"ShowOpen", "", "false"},
        {"lVideoWindNum", "value: number", "false"},
        {"VideoWindBarColor", "value: string", "false"},
    };
    for (const auto& c : cases) {
        const apidoc::ScriptName& name = named(c.name);
        EXPECT_EQ(c.parameters, apidoc::parameterList(name)) << c.name;
        // Not every name need have a call row; one without is judged as having no result instead
        // of being dereferenced.
        const CallRow* row = name.callRow();
        EXPECT_STREQ(c.result, apidoc::resultType(row ? row->result : ResultForm::None)) << c.name;
    }
}

TEST_F(PageApiTest, FailuresFollowTheChecksOfTheRow) {
    // The lists are compared whole, so the order and wording of the reasons count as well as which
    // are present. The number in "fewer than 4 arguments" follows the row: LoginDevice takes four,
    // LoginDeviceEx five.
    EXPECT_EQ((std::vector<std::string>{"the plug-in has no live-view control yet", "fewer than 4 arguments",
                                        "an argument is of another type", "the port is outside 0 to 65535",
                                        "the browser has no memory left for a copy of a text"}),
              apidoc::failures(named("LoginDevice")));
    // Without a control it answers instead of failing.
    EXPECT_EQ((std::vector<std::string>{"fewer than 5 arguments", "an argument is of another type",
                                        "the port is outside 0 to 65535",
                                        "the browser has no memory left for a copy of a text"}),
              apidoc::failures(named("LoginDeviceEx")));
    EXPECT_EQ((std::vector<std::string>{"the plug-in has no playback control yet"}),
              apidoc::failures(named("PausePlayBack")));
    // Taken without a type check.
    EXPECT_EQ((std::vector<std::string>{"the plug-in has no live-view control yet"}),
              apidoc::failures(named("lVideoWindNum")));
    EXPECT_TRUE(apidoc::failures(named("ShowConfigWnd")).empty());
}

// Read from the library members' parameter types: the page learns which numbers lose their high bits.
TEST_F(PageApiTest, SixteenBitParametersAreKnownFromTheMembers) {
    // Bit n of the mask stands for argument n, counted from 0. 1u << 4 marks the fifth argument,
    // which is mode for LoginDeviceEx; 2 marks the second and 1 the first.
    const struct {
        const char* name;
        unsigned mask;
    } cases[] = {
        {"LoginDevice", 0},       {"LoginDeviceEx", 1u << 4}, {"LoginDeviceSSL", 1u << 4},
        {"SubVideoWndCtrl", 2},   {"SetDelayTime", 1},        {"SetRegionNum", 1},
        {"SetSelRegionByIndex", 1}, {"DelSelReg", 1},         {"SetRegionAttributeByIndex", 1},
        {"ControlTalking", 0},    {"ConnectRealVideo", 0},
    };
    for (const auto& c : cases) {
        const apidoc::ScriptName& name = named(c.name);
        ASSERT_NE(nullptr, name.callRow()) << c.name;
        EXPECT_EQ(c.mask, name.callRow()->sixteenBitArguments) << c.name;
    }
    // The note must follow the argument, not the method: SetDelayTime has bit 0 set and its first
    // argument carries the note, while SubVideoWndCtrl has only bit 1 set, so its first argument
    // must not.
    EXPECT_NE(std::string::npos, std::string(apidoc::argumentText(named("SetDelayTime"), 0)).find("low 16 bits"));
    EXPECT_EQ(std::string::npos, std::string(apidoc::argumentText(named("SubVideoWndCtrl"), 0)).find("16"));
}

TEST_F(PageApiTest, ListenersReceiveTheValuesOfTheEventTable) {
    const struct {
        EventId event;
        const char* listener;
    } cases[] = {
        {EventStateChanged, "(loginId: number, state: number, value: number) => void"},
        {EventDeviceDisconnected, "(address: string, loginId: number) => void"},
        {EventOutPutFilterRect, "(left: number, top: number, right: number, bottom: number) => void"},
        {EventFileDialogInfo, "(path: string, name: string, filter: string) => void"},
        {EventRecordDiskFull, "() => void"},
        {EventRegionChanged,
         "(region: number, left: number, top: number, right: number, bottom: number, user: number) => void"},
        {EventConfigJScript, "() => void"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.listener, apidoc::listenerType(api.events[c.event])) << EventNames[c.event];
    }
    // An event that is not delivered still has a listener type, as the last case shows; only this
    // flag tells the two sorts apart.
    EXPECT_FALSE(api.events[EventConfigJScript].delivered);
    EXPECT_TRUE(api.events[EventRegionChanged].delivered);
}

// One generic signature over the event map, so that TypeScript reports a wrong listener against
// the named event's listener interface (tests/pages/wrong-names.js checks the messages).
TEST_F(PageApiTest, EveryEventHasANamedListenerInTheMapOfOneGenericSignature) {
    const std::string declarations = apidoc::renderDeclarations(api);
    const std::string client = apidoc::renderClientDeclarations(api);
    for (const apidoc::PageEvent& event : api.events) {
        std::string call = apidoc::listenerType(event);
        // Turns the arrow type into the call signature an interface holds: the 8 characters of "
        // => void" become ": void". For an event X with the type "() => void" the line looked for
        // is "interface VantorXListener { (): void }". A type without that ending would make
        // replace throw.
        call.replace(call.rfind(" => void"), 8, ": void");
        const std::string named = "interface Vantor" + std::string(event.name) + "Listener { " + call + " }\n";
        const std::string mapped = std::string("    ") + event.name + ": Vantor" + event.name + "Listener;\n";
        for (const std::string* text : {&declarations, &client}) {
            EXPECT_NE(std::string::npos, text->find(named)) << named;
            EXPECT_NE(std::string::npos, text->find(mapped)) << mapped;
        }
    }
    const char generic[] = "AddEventListener<E extends VantorPluginEventName>(eventName: E, listener: VantorPluginEvents[E])";
    EXPECT_NE(std::string::npos, declarations.find(generic));
    EXPECT_NE(std::string::npos, client.find(generic));
    // The generic form has "<" straight after the method name, so this text can match only a
    // signature for single events left beside it.
    EXPECT_EQ(std::string::npos, declarations.find("AddEventListener(eventName:")) << "an overload is left";
    EXPECT_EQ(std::string::npos, client.find("AddEventListener(eventName:")) << "an overload is left";
}

// Every property is in the property map with the type of its one argument, assigned through a
// setter whose getter is private (the plug-in), or through the client's one generic `set`.
TEST_F(PageApiTest, PropertiesAreWriteOnlyAndMappedToTheirValueType) {
    const std::string declarations = apidoc::renderDeclarations(api);
    const std::string client = apidoc::renderClientDeclarations(api);
    int properties = 0;
    for (const apidoc::ScriptName& name : api.names) {
        if (!name.property()) continue;
        ++properties;
        const std::string property = name.entry->name;
        // Relies on each property having a call row with at least one argument kind; the first is
        // the type of the assigned value.
        const std::string mapped = "    " + property + ": " + apidoc::scriptType(name.callRow()->kinds[0]) + ";\n";
        EXPECT_NE(std::string::npos, declarations.find(mapped)) << mapped;
        EXPECT_NE(std::string::npos, client.find(mapped)) << mapped;
        EXPECT_NE(std::string::npos, declarations.find("    private get " + property + "(): never;\n")) << property;
        EXPECT_NE(std::string::npos,
                  declarations.find("    set " + property + "(value: VantorPluginProperties[\"" + property + "\"]);\n"))
            << property;
    }
    // Guards against a loop that finds no properties and so passes without checking anything; a
    // new property means a new count.
    EXPECT_EQ(7, properties);
    EXPECT_NE(std::string::npos,
              client.find("set<K extends keyof VantorPluginProperties>(name: K, value: VantorPluginProperties[K])"));
}

}  // namespace
