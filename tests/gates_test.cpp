// The NPP gates handed to the host: what each answers with no instance, with an
// instance record that holds no plug-in, and with a plug-in.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/PluginTest.h"

namespace {

// This one value stands in all three columns of the NPP_WriteReady row, so the gate has to give
// the same answer with no instance, with an emptied record and with a plug-in.
constexpr int32_t kWriteReadyAll = 0x0FFFFFFF;

class GatesTest : public PluginTest {
protected:
    const NPPluginFuncs& gates() { return host().pluginFuncs(); }

    // Only whole lines count: a debug line that merely contains the text adds nothing, since each
    // comparison adds 1 for equality and 0 otherwise.
    int countDebugLines(const std::string& text) {
        int count = 0;
        for (const std::string& line : host().debugLines()) count += line == text;
        return count;
    }
};

// One row of the table: how to call a gate, and its answer in each of the three states. Every
// answer is widened to int32_t so that gates returning an error code, a byte count or nothing fit
// the same signature.
struct GateCase {
    const char* gate;
    std::function<int32_t(const NPPluginFuncs&, NPP)> call;
    int32_t noInstance;
    int32_t noPlugin;
    int32_t withPlugin;
};

// Gates with nothing to answer count as passing when they return at all.
const std::vector<GateCase>& gateCases() {
    // The lambdas capture nothing, so the records they pass must be static. The window record
    // stays zeroed, which makes its handle null: the NPP_SetWindow row therefore succeeds on an
    // instance that has not attached without attaching it.
    static NPStream stream = {};
    static NPWindow window = {};
    static const std::vector<GateCase> cases = {
        {"NPP_SetWindow", [](const NPPluginFuncs& f, NPP npp) { return int32_t(f.setwindow(npp, &window)); },
         NPERR_INVALID_INSTANCE_ERROR, NPERR_GENERIC_ERROR, NPERR_NO_ERROR},
        {"NPP_NewStream",
         [](const NPPluginFuncs& f, NPP npp) {
             uint16_t stype = 1;
             return int32_t(f.newstream(npp, const_cast<char*>("text/plain"), &stream, 0, &stype));
         },
         NPERR_INVALID_INSTANCE_ERROR, NPERR_GENERIC_ERROR, NPERR_NO_ERROR},
        {"NPP_DestroyStream", [](const NPPluginFuncs& f, NPP npp) { return int32_t(f.destroystream(npp, &stream, 0)); },
         NPERR_INVALID_INSTANCE_ERROR, NPERR_GENERIC_ERROR, NPERR_NO_ERROR},
        {"NPP_GetValue",
         [](const NPPluginFuncs& f, NPP npp) {
             void* value = nullptr;
             return int32_t(f.getvalue(npp, NPPVpluginNameString, &value));
         },
         NPERR_INVALID_INSTANCE_ERROR, NPERR_GENERIC_ERROR, NPERR_NO_ERROR},
        {"NPP_SetValue", [](const NPPluginFuncs& f, NPP npp) { return int32_t(f.setvalue(npp, NPNVnetscapeWindow, nullptr)); },
         NPERR_INVALID_INSTANCE_ERROR, NPERR_GENERIC_ERROR, NPERR_NO_ERROR},
        {"NPP_WriteReady", [](const NPPluginFuncs& f, NPP npp) { return f.writeready(npp, &stream); }, kWriteReadyAll,
         kWriteReadyAll, kWriteReadyAll},
        {"NPP_Write",
         [](const NPPluginFuncs& f, NPP npp) {
             // The buffer has 16 bytes while the length says 12345. The row relies on the gate
             // answering with the length it was given and not reading that far into the data.
             char data[16] = {};
             return f.write(npp, &stream, 0, 12345, data);
         },
         12345, 12345, 12345},
        {"NPP_Write of a negative length", [](const NPPluginFuncs& f, NPP npp) { return f.write(npp, &stream, 7, -3, nullptr); },
         -3, -3, -3},
        {"NPP_HandleEvent",
         [](const NPPluginFuncs& f, NPP npp) {
             // Three 32-bit words serve as the event record, with the message first and both
             // parameters zero.
             uint32_t event[3] = {WM_PAINT, 0, 0};
             return int32_t(f.event(npp, event));
         },
         0, 0, 0},
        {"NPP_StreamAsFile",
         [](const NPPluginFuncs& f, NPP npp) {
             // A gate without a return value cannot be compared, so the lambda supplies the 0 that
             // all three columns expect. The row then checks only that the call comes back.
             f.asfile(npp, &stream, "C:\\file.bin");
             return int32_t(0);
         },
         0, 0, 0},
        {"NPP_Print",
         [](const NPPluginFuncs& f, NPP npp) {
             f.print(npp, nullptr);
             return int32_t(0);
         },
         0, 0, 0},
        {"NPP_URLNotify",
         [](const NPPluginFuncs& f, NPP npp) {
             f.urlnotify(npp, "http://192.0.2.1/", 0, nullptr);
             return int32_t(0);
         },
         0, 0, 0},
    };
    return cases;
}

// Records that hold no plug-in: one the host never gave one, and the ones the
// module itself emptied when an instance ended in NPP_Destroy or in a first
// window whose start could not get its memory. The module's own records are
// read as it left them.
struct EmptyRecord {
    const char* what;
    NPP npp;
};

// Runs every row against six targets: a null instance, three records without a plug-in, an
// instance still waiting for its window and an attached one. With twelve rows that is 72 calls.
// The records are shared by all rows, so a gate that changed one would affect the rows after it;
// the checks after the loop look for that.
TEST_F(GatesTest, EachGateAnswersForNoInstanceNoPluginAndAPlugin) {
    NPP_t neverGiven = {};
    testhost::Instance& destroyed = host().create();
    // Going through the gate, and not through the host's destroy(), ends only the plug-in. The
    // host's record stays available to be passed to the gates below.
    ASSERT_EQ(NPERR_NO_ERROR, gates().destroy(&destroyed.npp, nullptr));
    testhost::Instance& failedStart = host().create();
    // The failure is armed just for this attach. It has to be switched off again before the
    // create() and embed() further down, which need their memory.
    host().failModuleAllocation(1);
    EXPECT_NE(NPERR_NO_ERROR, host().attach(failedStart));
    host().failModuleAllocation(0);
    const EmptyRecord empty[] = {
        {"a record never given a plug-in", &neverGiven},
        {"a record emptied by NPP_Destroy", &destroyed.npp},
        {"a record emptied by a failed start", &failedStart.npp},
    };
    // ADD_FAILURE marks the test as failed but lets it run on, so the pointer has to be cleared
    // here before the loop below passes the record to every gate.
    for (const EmptyRecord& record : empty) {
        if (!record.npp->pdata) continue;
        ADD_FAILURE() << record.what << " still leads to its ended plug-in";
        record.npp->pdata = nullptr;  // the plug-in is gone: no gate may be led to it
    }

    // Two instances with a plug-in, one without a window and one with a live control. Both must
    // give the withPlugin answer, so having a control makes no difference to any row.
    testhost::Instance& created = host().create();
    testhost::Instance& attached = host().embed();
    ASSERT_NE(nullptr, created.npp.pdata);
    ASSERT_NE(0, controlOf(attached));
    // Taken after embed(), because attaching already wrote lines to the control's journal. Only
    // lines added by the gates themselves can make the later comparison fail.
    const size_t journalBefore = journal().size();
    // embed() has already caused a "Plugin::init()" line. The zero expected after the loop holds
    // only because the earlier lines are dropped here.
    host().clearWin32Calls();

    for (const GateCase& c : gateCases()) {
        SCOPED_TRACE(c.gate);
        EXPECT_EQ(c.noInstance, c.call(gates(), nullptr));
        for (const EmptyRecord& record : empty) EXPECT_EQ(c.noPlugin, c.call(gates(), record.npp)) << record.what;
        EXPECT_EQ(c.withPlugin, c.call(gates(), &created.npp));
        EXPECT_EQ(c.withPlugin, c.call(gates(), &attached.npp));
    }
    for (const EmptyRecord& record : empty) EXPECT_EQ(nullptr, record.npp->pdata) << record.what;

    // None of them attaches an instance or reaches the control.
    EXPECT_EQ(journalBefore, journal().size());
    EXPECT_EQ(0, countDebugLines("Plugin::init()"));
    EXPECT_NE(nullptr, created.npp.pdata);
    EXPECT_NE(nullptr, attached.npp.pdata);
}

// The MIME type, mode and parameter are all usable, which leaves the null instance as the one
// reason to refuse. The empty journal shows that the colour never reached a control.
TEST_F(GatesTest, NewWithoutAnInstanceRecordIsRefused) {
    char* names[] = {const_cast<char*>("videowindbarcolor")};
    char* values[] = {const_cast<char*>("#203040")};
    EXPECT_EQ(NPERR_INVALID_INSTANCE_ERROR,
              gates().newp(const_cast<char*>(testhost::kMimeType), nullptr, NP_EMBED, 1, names, values, nullptr));
    EXPECT_TRUE(journal().empty());
}

// Parameter arrays as careless hosts pass them: a negative count with no arrays,
// and a name without a value (kept as an empty value).
TEST_F(GatesTest, NewTakesOddParameterArraysCalmly) {
    // The applied field lists the setter calls expected in the control's journal, without their
    // control prefix. When withArrays is false, both the names and the values are passed as null.
    struct Case {
        const char* what;
        int16_t argc;
        bool withArrays;
        std::vector<std::string> applied;
    };
    const Case cases[] = {
        {"a negative count without arrays", -1, false, {}},
        {"a count of zero without arrays", 0, false, {}},
        {"a name whose value is missing", 1, true, {"SetVideoWindBarColor(\"\")"}},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The host's own record and window, with the plug-in made anew from these arrays.
        testhost::Instance& instance = host().create();
        // create() has already put a plug-in into the record. It is ended first so that the newp
        // call below fills an empty record and does not overwrite a live pointer.
        ASSERT_EQ(NPERR_NO_ERROR, gates().destroy(&instance.npp, nullptr));
        char* names[] = {const_cast<char*>("videowindbarcolor")};
        char* values[] = {nullptr};
        ASSERT_EQ(NPERR_NO_ERROR, gates().newp(const_cast<char*>(testhost::kMimeType), &instance.npp, NP_EMBED,
                                               c.argc, c.withArrays ? names : nullptr,
                                               c.withArrays ? values : nullptr, nullptr));
        ASSERT_NE(nullptr, instance.npp.pdata);
        // Parameters reach the control only once the instance attaches, so the journal has nothing
        // to compare before this.
        ASSERT_EQ(NPERR_NO_ERROR, host().attach(instance));

        // The prefix keeps its trailing space, so for the first control it is the 7 characters
        // "ctrl#1 ". journalOf() gets the name without that space, and the setter name is then
        // compared from offset 7 over the 12 characters of "SetVideoWind". Lines of other calls,
        // such as the constructor's, are passed over.
        const std::string control = "ctrl#" + std::to_string(++serial) + " ";
        std::vector<std::string> applied;
        for (const std::string& line : journalOf(control.substr(0, control.size() - 1))) {
            if (line.compare(control.size(), 12, "SetVideoWind") == 0) applied.push_back(line.substr(control.size()));
        }
        EXPECT_EQ(c.applied, applied);
        ASSERT_EQ(NPERR_NO_ERROR, host().destroy(instance));
    }
}

// The stream type is an in-out argument that a browser fills in beforehand. The odd starting value
// makes any write by the gate visible, including a write of a normal type.
TEST_F(GatesTest, NewStreamLeavesTheStreamTypeAlone) {
    testhost::Instance& instance = host().create();
    NPStream stream = {};
    uint16_t stype = 0xBEEF;
    EXPECT_EQ(NPERR_NO_ERROR, gates().newstream(&instance.npp, const_cast<char*>("video/x-test"), &stream, 1, &stype));
    EXPECT_EQ(0xBEEF, stype);
}

// Success is reported for each of these variables although nothing is written, so the return code
// alone does not tell a caller that it received a value.
TEST_F(GatesTest, GetValueOfAnotherVariableLeavesTheValueAlone) {
    testhost::Instance& instance = host().embed();
    // Handing out a script object would add a reference. Comparing this count at the end shows
    // that none of the variables caused one to be created or retained.
    const int referencesBefore = host().liveObjectReferences();
    for (int variable : {0, 1, 2, 3, 14, 16, 1000}) {
        SCOPED_TRACE("variable " + std::to_string(variable));
        unsigned char value[16];
        // Every byte gets a nonzero pattern, so even a null pointer or a false written by the gate
        // would show up.
        std::memset(value, 0xA5, sizeof value);
        EXPECT_EQ(NPERR_NO_ERROR, gates().getvalue(&instance.npp, static_cast<NPPVariable>(variable), value));
        for (unsigned char byte : value) ASSERT_EQ(0xA5, byte);
    }
    EXPECT_EQ(referencesBefore, host().liveObjectReferences());
}

// A null instance is an error, while a record without a plug-in counts as already ended and
// succeeds. In the second case no shutdown is traced and the saved-data pointer stays null.
TEST_F(GatesTest, DestroyWithoutInstanceOrPlugin) {
    EXPECT_EQ(NPERR_INVALID_INSTANCE_ERROR, gates().destroy(nullptr, nullptr));

    NPP_t empty = {};
    NPSavedData* save = nullptr;
    EXPECT_EQ(NPERR_NO_ERROR, gates().destroy(&empty, &save));
    EXPECT_EQ(nullptr, save);
    EXPECT_EQ(0, countDebugLines("Plugin::shut()"));
}

TEST_F(GatesTest, DestroyClearsThePluginFromTheRecordAndWritesNoSavedData) {
    testhost::Instance& instance = host().create();
    ASSERT_NE(nullptr, instance.npp.pdata);
    NPSavedData marker = {};
    // The pointer starts out non-null on purpose: if the gate stored null or a block of its own,
    // the comparison with &marker below would fail.
    NPSavedData* save = &marker;

    EXPECT_EQ(NPERR_NO_ERROR, gates().destroy(&instance.npp, &save));
    EXPECT_EQ(nullptr, instance.npp.pdata);
    EXPECT_EQ(&marker, save);
    EXPECT_EQ(1, countDebugLines("Plugin::shut()"));

    // A second destroy of the same record finds nothing to do.
    EXPECT_EQ(NPERR_NO_ERROR, gates().destroy(&instance.npp, &save));
    EXPECT_EQ(1, countDebugLines("Plugin::shut()"));
}

// ---- A script call while NPP_Destroy closes the display dialog --------------------------

// What a page's script call during teardown got. The dialog's procedure has
// no room for a context of its own, so the one test that swaps it in uses this.
struct CallDuringClose {
    testhost::Host* host = nullptr;
    NPObject* script = nullptr;
    WNDPROC dialogProcedure = nullptr;
    // Set before the script call is made, so a further WM_CLOSE arriving during that call goes
    // straight to the library's procedure and does not start another one.
    bool called = false;
    // Starts as true, the opposite of what the test expects. If the call never wrote to it, the
    // test would fail and not pass by accident.
    bool served = true;
    testhost::Value result = testhost::Void();
    size_t journalBefore = 0;
    size_t journalAfter = 0;
};
CallDuringClose callDuringClose;

// The dialog's WM_CLOSE runs page script first (a browser may run script from
// inside any message it dispatches), then the library's own procedure.
LRESULT CALLBACK scriptOnClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CallDuringClose& c = callDuringClose;
    if (message == WM_CLOSE && !c.called) {
        c.called = true;
        c.journalBefore = static_cast<size_t>(KvsCallCount());
        c.result = c.host->call(c.script, "GetLoginID", {}, &c.served);
        c.journalAfter = static_cast<size_t>(KvsCallCount());
    }
    // Every message is passed on, including the WM_CLOSE that ran the script, so the dialog still
    // closes. CallWindowProcA is required because the value returned by SetWindowLongPtrA may be a
    // handle and not a plain function address.
    return CallWindowProcA(c.dialogProcedure, window, message, wParam, lParam);
}

TEST_F(GatesTest, AScriptCallWhileDestroyClosesTheDisplayDialogFindsNoInstance) {
    testhost::Instance& instance = host().embed();
    const HWND dialog = KvsDisplayDialog(controlOf(instance));
    ASSERT_NE(nullptr, dialog);
    // This reference is taken before the teardown and given back at the very end, so the script
    // object is still there to be called while its instance is being destroyed.
    NPObject* script = host().scriptObject(instance);
    ASSERT_NE(nullptr, script);
    callDuringClose = CallDuringClose();
    callDuringClose.host = &host();
    callDuringClose.script = script;
    // The swap returns the previous procedure, which scriptOnClose needs for every message. A null
    // result would leave it nothing to forward to, hence the assertion before teardown begins.
    callDuringClose.dialogProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&scriptOnClose)));
    ASSERT_NE(nullptr, callDuringClose.dialogProcedure);

    EXPECT_EQ(NPERR_NO_ERROR, gates().destroy(&instance.npp, nullptr));

    // Has to come before the other checks: had the dialog never received WM_CLOSE, both journal
    // counts would still be 0 and their comparison would prove nothing.
    ASSERT_TRUE(callDuringClose.called) << "teardown did not close the display dialog";
    EXPECT_FALSE(callDuringClose.served) << "the instance being destroyed served the call";
    EXPECT_EQ(testhost::Bool(false), callDuringClose.result);
    EXPECT_EQ(callDuringClose.journalBefore, callDuringClose.journalAfter) << "the call reached the control";
    EXPECT_EQ(nullptr, instance.npp.pdata);
    EXPECT_EQ(0, KvsLiveControls());
    host().release(script);
}

// A missing window record is an error both before and after attaching, unlike a record whose
// handle is null, which succeeds. The attached instance also keeps its plug-in after the error.
TEST_F(GatesTest, SetWindowWithoutAWindowRecordIsAGenericErrorEvenWithAPlugin) {
    testhost::Instance& waiting = host().create();
    EXPECT_EQ(NPERR_GENERIC_ERROR, gates().setwindow(&waiting.npp, nullptr));

    testhost::Instance& attached = host().embed();
    ASSERT_TRUE(KvsControlForSlot(0) != 0);
    EXPECT_EQ(NPERR_GENERIC_ERROR, gates().setwindow(&attached.npp, nullptr));
    EXPECT_NE(nullptr, attached.npp.pdata);
}

// The record has a size and a type but no handle. Such a call succeeds without creating a control,
// and it must not use up the parameters: the colour given to create() still appears in the journal
// after the real attach.
TEST_F(GatesTest, SetWindowWithAnEmptyHandleBeforeAttachingChangesNothing) {
    testhost::Instance& instance = host().create({{"videowindbarcolor", "#203040"}});
    NPWindow window = {};
    window.width = 400;
    window.height = 300;
    window.type = NPWindowTypeWindow;

    EXPECT_EQ(NPERR_NO_ERROR, host().setWindow(instance, &window));
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(0, countDebugLines("Plugin::init()"));
    EXPECT_EQ(0, KvsLiveControls());

    // The instance attaches normally afterwards, its parameters still held.
    ASSERT_EQ(NPERR_NO_ERROR, host().attach(instance));
    const std::vector<std::string> lines = journal();
    ASSERT_FALSE(lines.empty());
    // The number 1 confirms that the earlier call with the empty handle created no control, not
    // even one that was dropped again.
    EXPECT_EQ("ctrl#1 CKorvessaCtrlCtrl(0)", lines.front());
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "ctrl#1 SetVideoWindBarColor(\"#203040\")"));
}

TEST_F(GatesTest, SetWindowAfterAttachingKeepsTheFirstWindow) {
    testhost::Instance& instance = host().embed();
    ASSERT_EQ(instance.hwnd, KvsControlWindow(1));
    // Embedding the second instance writes to the journal and the debug lines as well, so both
    // baselines are taken only after it.
    testhost::Instance& other = host().embed();  // a second real window, to offer to the first
    host().clearWin32Calls();
    const size_t afterOther = journal().size();

    // A copy of the other instance's record, so the first instance is offered a real, live window.
    // It accepts the call, yet its control stays in its original window, and the empty record
    // afterwards does not detach it either.
    NPWindow moved = other.window;
    EXPECT_EQ(NPERR_NO_ERROR, host().setWindow(instance, &moved));
    NPWindow empty = {};
    EXPECT_EQ(NPERR_NO_ERROR, host().setWindow(instance, &empty));

    EXPECT_EQ(afterOther, journal().size());
    EXPECT_EQ(0, countDebugLines("Plugin::init()"));
    EXPECT_EQ(instance.hwnd, KvsControlWindow(1));
}

}  // namespace
