// The script object as the host reaches it: which names it serves and how, the
// result every call starts from, how it is handed out, and an object that the
// host keeps after its instance is gone.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/PluginTest.h"

namespace {

using testhost::Bool;
using testhost::Int;
using testhost::Value;

// Drives the plug-in's script object through the NPAPI tables a browser would use: host() makes
// instances and calls, and the raw helpers go straight to the NPClass functions. A test makes an
// instance with or without a window, gets its object, calls it, then compares the served flag, the
// result, the reference counts or the journal of library calls. References are shared between the
// instance, the tests and held_, which gives back at TearDown what scriptOf took; tests that count
// references take and release them by hand.
NPVariant I(int32_t value) { return testhost::intValue(value); }
NPVariant S(const std::string& bytes) { return testhost::stringValue(bytes); }

// Matches what LoginDevice checks, with port 80 inside its range, so a refusal of this call comes
// from the instance's state and not from an argument.
const std::vector<NPVariant> kValidLogin = {S("h"), I(80), S("u"), S("p")};

class ScriptObjectTest : public PluginTest {
protected:
    void TearDown() override {
        // Done before the base class tears down, because releasing still goes through host().
        for (NPObject* object : held_) host().release(object);
        PluginTest::TearDown();
    }

    NPObject* scriptOf(testhost::Instance& instance) {
        NPObject* object = host().scriptObject(instance);
        // One entry per reference taken: asking twice for the same instance's object gives two
        // entries and two releases. A null object is returned but not kept, so callers check for
        // it.
        if (object) held_.push_back(object);
        return object;
    }
    NPObject* attachedScript() {
        testhost::Instance& instance = host().embed();
        // Recorded but not fatal: the fatal form cannot be used in a function that returns a
        // value, so the test goes on and checks the object itself.
        EXPECT_NE(0, controlOf(instance));
        // Drops what embedding made the library record, so that the journals compared later hold
        // the test's own calls alone.
        KvsClearCalls();
        return scriptOf(instance);
    }
    void giveBack(NPObject* object) {
        for (auto it = held_.begin(); it != held_.end(); ++it) {
            if (*it == object) {
                held_.erase(it);
                break;
            }
        }
        host().release(object);
    }

    // The NPClass functions called directly, as a host may call them without
    // asking hasMethod or hasProperty first. `result` starts as Int32 77 so that
    // whatever the object wrote shows.
    bool rawInvoke(NPObject* object, const char* name, const std::vector<NPVariant>& args, NPVariant* result) {
        *result = testhost::intValue(77);
        return object->_class->invoke(object, host().identifier(name), args.data(),
                                      static_cast<uint32_t>(args.size()), result);
    }
    bool rawSetProperty(NPObject* object, const char* name, const NPVariant& value) {
        return object->_class->setProperty(object, host().identifier(name), &value);
    }
    bool rawGetProperty(NPObject* object, const char* name, NPVariant* result) {
        *result = testhost::intValue(77);
        return object->_class->getProperty(object, host().identifier(name), result);
    }

    std::vector<NPObject*> held_;
};

TEST_F(ScriptObjectTest, NamesAreFoundOnlyUnderTheirOwnKindAndExactCase) {
    testhost::Instance& instance = host().create();
    NPObject* script = scriptOf(instance);
    ASSERT_NE(nullptr, script);
    // Both false means the object does not know the name. Near misses stand beside the real
    // spelling: ConnectAllChannle is a method, ConnectAllChannel is nothing, and a trailing space
    // is enough to lose LoginDevice.
    struct Case {
        const char* name;
        bool method;
        bool property;
    };
    const Case cases[] = {
        {"AddEventListener", true, false},
        {"LoginDevice", true, false},
        {"ConnectAllChannle", true, false},
        {"SetFuntionInfo", true, false},
        {"setLangUrl", true, false},
        {"SetCommonCfg", true, false},
        {"lVideoWindNum", false, true},
        {"SetLanguage", false, true},
        {"IsShowPreviewBtn", false, true},
        {"ConnectAllChannel", false, false},
        {"SetFunctionInfo", false, false},
        {"SetLangUrl", false, false},
        {"LVideoWindNum", false, false},
        {"addEventListener", false, false},
        {"LOGINDEVICE", false, false},
        {"LoginDevice ", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.method, host().hasMethod(script, c.name));
        EXPECT_EQ(c.property, host().hasProperty(script, c.name));
    }
}

TEST_F(ScriptObjectTest, CallingTheObjectItselfIsCallingAddEventListener) {
    // One listener serves all cases, so its count may carry over from case to case and only
    // differences are compared.
    testhost::Listener& listener = host().makeListener();
    const NPVariant talker = testhost::objectValue(listener.object);
    struct Case {
        const char* what;
        std::vector<NPVariant> args;
        bool served;
        int referencesTaken;  // on the listener, by the registration
    };
    // Served tells that the arguments were accepted, not that a listener was registered: an
    // unknown event name is served and takes no reference. An extra argument is ignored; missing
    // or swapped ones are refused.
    const Case cases[] = {
        {"name and listener", {S("Talk"), talker}, true, 1},
        {"one argument more", {S("Talk"), talker, I(1)}, true, 1},
        {"unknown name", {S("NoSuchEvent"), talker}, true, 0},
        {"number for the listener", {S("Talk"), I(5)}, false, 0},
        {"swapped", {talker, S("Talk")}, false, 0},
        {"name only", {S("Talk")}, false, 0},
        {"nothing", {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two new instances for each case, so no earlier registration on the same instance can
        // change the outcome.
        NPObject* byDefault = scriptOf(host().create());
        NPObject* byMethod = scriptOf(host().create());

        int before = host().objectReferences(listener.object);
        bool served = !c.served;
        EXPECT_EQ(Bool(false), host().callDefault(byDefault, c.args, &served));
        EXPECT_EQ(c.served, served);
        EXPECT_EQ(c.referencesTaken, host().objectReferences(listener.object) - before);

        before = host().objectReferences(listener.object);
        served = !c.served;
        EXPECT_EQ(Bool(false), host().call(byMethod, "AddEventListener", c.args, &served));
        EXPECT_EQ(c.served, served);
        EXPECT_EQ(c.referencesTaken, host().objectReferences(listener.object) - before);
    }
}

TEST_F(ScriptObjectTest, WritablePropertiesAreNotMethodsAndMethodsAreNotProperties) {
    // With a window attached, a refusal below is due to the kind of name and not to an absent
    // control.
    NPObject* script = attachedScript();
    ASSERT_NE(nullptr, script);
    NPVariant result;

    // A property name called as a method: the host asks hasMethod first, a
    // careless host calls invoke anyway; neither reaches a handler.
    bool served = true;
    host().call(script, "SetLanguage", {S("en")}, &served);
    EXPECT_FALSE(served);
    EXPECT_FALSE(rawInvoke(script, "lVideoWindNum", {I(4)}, &result));
    EXPECT_EQ(Bool(false), Value::from(result));

    // A method name assigned: the login would reach the control as a call.
    EXPECT_FALSE(host().setProperty(script, "LoginDevice", S("h")));
    EXPECT_FALSE(rawSetProperty(script, "LoginDevice", S("h")));
    EXPECT_FALSE(rawSetProperty(script, "AddEventListener", S("Talk")));
    EXPECT_EQ(std::vector<std::string>{}, journal());

    // No property can be read, even one that hasProperty knows.
    ASSERT_TRUE(host().hasProperty(script, "lVideoWindNum"));
    EXPECT_FALSE(rawGetProperty(script, "lVideoWindNum", &result));
    // A refused read still replaces the 77 with false, unlike construct, which leaves its result
    // alone.
    EXPECT_EQ(Bool(false), Value::from(result));
    EXPECT_FALSE(rawGetProperty(script, "LoginDevice", &result));
    EXPECT_EQ(Bool(false), Value::from(result));
}

TEST_F(ScriptObjectTest, EveryCallStartsFromBoolFalse) {
    NPObject* script = attachedScript();
    ASSERT_NE(nullptr, script);
    struct Case {
        const char* name;
        std::vector<NPVariant> args;
        bool served;
    };
    const Case cases[] = {
        // Served without writing a result.
        {"ShowBurning", {I(1), S("x")}, true},
        {"GetDevConfig", {}, true},
        {"CloseLocalPlay", {testhost::nullValue()}, true},
        {"CtlAlarmOut", {I(1), I(2)}, true},
        {"setLangUrl", {S("http://x")}, true},
        {"GetConvertStringFunc", {}, true},
        {"SetAutoChange", {testhost::boolValue(true)}, true},
        {"SetModuleMode", {I(2)}, true},
        // Refused by the handler, by the table, or not a name at all.
        {"LoginDevice", {}, false},
        {"SetColor", {}, false},
        {"NoSuchMethod", {}, false},
    };
    // All rows run on one object, so the journal afterwards is in row order: the stop comes from
    // CloseLocalPlay and the 2 is SetModuleMode's argument. The other served rows leave no entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NPVariant result;
        EXPECT_EQ(c.served, rawInvoke(script, c.name, c.args, &result));
        EXPECT_EQ(Bool(false), Value::from(result));
    }
    // The acknowledged calls reach nothing.
    EXPECT_EQ((std::vector<std::string>{"play#1 StopPlayBack()", "ctrl#1 SetModuleMode(2)"}), journal());
}

TEST_F(ScriptObjectTest, WhatTheObjectDoesNotServeAnswersFalseAndWritesNothing) {
    testhost::Instance& instance = host().create();
    NPObject* script = scriptOf(instance);
    ASSERT_NE(nullptr, script);
    NPClass* objectClass = script->_class;
    // Version 3 is the NPClass layout that includes enumerate and construct, both called further
    // down; a host can tell from the version whether those members exist.
    EXPECT_EQ(3u, objectClass->structVersion);

    // A marker that is not a real address; together with the count of 99 it shows whether
    // enumerate wrote anything before answering false.
    NPIdentifier* identifiers = reinterpret_cast<NPIdentifier*>(0x1234);
    uint32_t count = 99;
    EXPECT_FALSE(objectClass->enumerate(script, &identifiers, &count));
    EXPECT_EQ(reinterpret_cast<NPIdentifier*>(0x1234), identifiers);
    EXPECT_EQ(99u, count);

    EXPECT_FALSE(objectClass->removeProperty(script, host().identifier("lVideoWindNum")));

    NPVariant result = testhost::intValue(77);
    const NPVariant arg = I(1);
    EXPECT_FALSE(objectClass->construct(script, &arg, 1, &result));
    EXPECT_EQ(Int(77), Value::from(result));

    objectClass->invalidate(script);
    EXPECT_TRUE(host().hasMethod(script, "LoginDevice"));
}

TEST_F(ScriptObjectTest, TheInstanceCreatesOneObjectAndRetainsItForEveryRequest) {
    testhost::Instance& instance = host().create();
    // Taken directly and not through scriptOf, because this test releases its references by hand
    // and TearDown would release them a second time.
    NPObject* first = host().scriptObject(instance);
    ASSERT_NE(nullptr, first);
    // The instance's own reference and the one handed out.
    EXPECT_EQ(2, host().objectReferences(first));

    // The same object with one more reference: one for the instance and two handed out make 3, and
    // each one handed out needs its own release.
    NPObject* second = host().scriptObject(instance);
    EXPECT_EQ(first, second);
    EXPECT_EQ(3, host().objectReferences(first));
    host().release(second);
    host().release(first);
    EXPECT_EQ(1, host().objectReferences(first));

    // Every other variable answers no error and writes nothing.
    for (NPPVariable variable : {NPPVpluginNameString, NPPVpluginDescriptionString, NPPVpluginWindowBool,
                                 static_cast<NPPVariable>(14), static_cast<NPPVariable>(16)}) {
        // The values 14 and 16 sit on either side of the script object's own variable,
        // NPPVpluginScriptableNPObject, which is 15 in NPAPI.
        SCOPED_TRACE(static_cast<int>(variable));
        void* value = reinterpret_cast<void*>(0x5678);
        EXPECT_EQ(NPERR_NO_ERROR, host().pluginFuncs().getvalue(&instance.npp, variable, &value));
        EXPECT_EQ(reinterpret_cast<void*>(0x5678), value);
    }

    // One reference is left at this point, the instance's own, so ending the instance has to free
    // the object.
    ASSERT_EQ(NPERR_NO_ERROR, host().destroy(instance));
    EXPECT_FALSE(host().isLiveObject(first)) << "the instance kept its reference past its end";
}

TEST_F(ScriptObjectTest, AnObjectThatOutlivesItsInstanceAnswersFalseAndTouchesNeither) {
    testhost::Listener& listener = host().makeListener();
    testhost::Instance& instance = host().embed();
    ASSERT_NE(0, controlOf(instance));
    // Held by hand: this reference is the one that keeps the object alive past destroy, and its
    // release at the end must free it.
    NPObject* script = host().scriptObject(instance);
    ASSERT_NE(nullptr, script);

    ASSERT_EQ(NPERR_NO_ERROR, host().destroy(instance));
    ASSERT_TRUE(host().isLiveObject(script));
    EXPECT_EQ(1, host().objectReferences(script));

    // The host reuses its record of the instance: reading it now would find a
    // wild pointer where the Plugin used to be.
    const NPP_t saved = instance.npp;
    // Each byte becomes 0xCD, so a pointer taken from the record leads nowhere valid and using it
    // is likely to crash the test.
    std::memset(&instance.npp, 0xCD, sizeof instance.npp);
    KvsClearCalls();
    // Measured after destroy, so what the instance freed on its way out does not blur the
    // comparison.
    const int allocationsBefore = host().liveAllocations();
    const int listenerReferences = host().objectReferences(listener.object);

    bool served = true;
    EXPECT_EQ(Bool(false), host().call(script, "LoginDevice", kValidLogin, &served));
    EXPECT_FALSE(served);
    served = true;
    EXPECT_EQ(Bool(false), host().call(script, "LoginDeviceEx", {}, &served));
    EXPECT_FALSE(served);
    served = true;
    // A living instance serves ShowBurning even without a window; once the instance is gone, the
    // object refuses that too.
    EXPECT_EQ(Bool(false), host().call(script, "ShowBurning", {}, &served));
    EXPECT_FALSE(served);
    served = true;
    // These arguments would register the listener on a living instance; the count below shows that
    // no reference was taken.
    host().callDefault(script, {S("Talk"), testhost::objectValue(listener.object)}, &served);
    EXPECT_FALSE(served);
    NPVariant result;
    EXPECT_FALSE(rawSetProperty(script, "lVideoWindNum", I(4)));
    EXPECT_FALSE(rawGetProperty(script, "lVideoWindNum", &result));
    EXPECT_EQ(Bool(false), Value::from(result));
    // The table still knows its names; it never needed the instance for that.
    EXPECT_TRUE(host().hasMethod(script, "LoginDevice"));
    EXPECT_TRUE(host().hasProperty(script, "lVideoWindNum"));

    EXPECT_EQ(std::vector<std::string>{}, journal());
    EXPECT_EQ(allocationsBefore, host().liveAllocations());
    EXPECT_EQ(listenerReferences, host().objectReferences(listener.object));

    // Put back before the host uses its record of the instance again.
    instance.npp = saved;
    host().release(script);
    EXPECT_FALSE(host().isLiveObject(script));
}

TEST_F(ScriptObjectTest, AnInstanceWithoutAWindowServesOnlyWhatNeedsNoControl) {
    testhost::Instance& instance = host().create();
    NPObject* script = scriptOf(instance);
    ASSERT_NE(nullptr, script);
    bool served = true;
    // The arguments are right, so the absent control is the one thing left to refuse for.
    host().call(script, "LoginDevice", kValidLogin, &served);
    EXPECT_FALSE(served);
    served = false;
    host().call(script, "CtlAlarmOut", {}, &served);
    EXPECT_TRUE(served);
    EXPECT_EQ(std::vector<std::string>{}, journal());
}

// ---- The names the page sees ---------------------------------------------------

// The host's identifier function, seen: the names the module asks for, in order.
std::vector<std::string> requestedNames;
// A global because the identifier function is a plain C function pointer with no room for a
// context. It must be set before recordingIdentifier is first called.
NPN_GetStringIdentifierProcPtr hostIdentifier = nullptr;

NPIdentifier recordingIdentifier(const NPUTF8* name) {
    // A null name is recorded as text, since building a std::string from a null pointer is
    // undefined. The request is then passed on, so the module gets the host's real identifiers.
    requestedNames.push_back(name ? name : "<null>");
    return hostIdentifier(name);
}

// Misspellings are the page's names too: a corrected row would break every page
// that calls it.
TEST_F(ScriptObjectTest, EveryScriptNameIsOneRowOfItsKindInTableOrder) {
    enum Kind { M, P };  // method, writable property
    struct Row {
        const char* name;
        Kind kind;
    };
    // Order counts as well as spelling, because this list is compared with the recorded requests
    // one by one. A new script name has to be added here at the place where the module asks for
    // it.
    const Row rows[] = {
        {"AddEventListener", M}, {"SetTranslateString", M}, {"lVideoWindNum", P}, {"SetLanguage", P},
        {"SetHostPort", P}, {"SetLangFromIP", P}, {"VideoWindBarColor", P}, {"VideoWindTextColor", P},
        {"IsShowPreviewBtn", P}, {"SetFilter", M}, {"SetFilename", M}, {"GetFilename", M},
        {"GetExportFileName", M}, {"LoginDevice", M}, {"ConnectRealVideo", M}, {"DisConnectRealVideo", M},
        {"ControlPtz", M}, {"SetColor", M}, {"LogoutDevice", M}, {"GetColor", M}, {"ControlTalking", M},
        {"ShowBurning", M}, {"GetDevConfig", M}, {"CloseLocalPlay", M}, {"ConnectAllChannle", M},
        {"DisConnectAllChannel", M}, {"SetDeviceMode", M}, {"LoginDeviceEx", M}, {"LoginDeviceSSL", M},
        {"ConnectAllChannelEx", M}, {"CtlAlarmOut", M}, {"setLangUrl", M}, {"SetVolume", M}, {"GetVolume", M},
        {"GetLoginID", M}, {"SubVideoWndCtrl", M}, {"SetConfigPath", M}, {"GetConfigPath", M},
        {"GetConvertStringFunc", M}, {"SetAFEnable", M}, {"GetObjectIndex", M}, {"SetAutoChange", M},
        {"SwitchOSDMenu", M}, {"ControlOSDMenu", M}, {"SetCfgJScript", M}, {"ShowSave", M}, {"ShowOpen", M},
        {"GetFilter", M}, {"ShowFileBrowse", M}, {"WriteFile", M}, {"ReadFile", M}, {"ControlPtzFisheye", M},
        {"SetFisheyeParams", M}, {"ControlFisheye", M}, {"SetDeNoiseParams", M}, {"ControlDeNoise", M},
        {"SetDelayTime", M}, {"SetDelayTimeEx", M}, {"OnFullScreenClk", M}, {"GetPicSize", M},
        {"SetRegionNum", M}, {"SetSelRegionByIndex", M}, {"DelSelReg", M}, {"SetWindowText", M},
        {"SetRegionAttributeByIndex", M}, {"SetVideoAnalyseInfo", M}, {"ShowConfigWnd", M}, {"ShowIVSDlg", M},
        {"SetCurDirection", M}, {"SetCurName", M}, {"ReDrawCurShape", M}, {"DeleteShape", M},
        {"SetCurShape", M}, {"SetMaxPntNum", M}, {"SetFilterAndModeType", M}, {"SetIVSConfig", M},
        {"SetCurPtzID", M}, {"SetCurEnable", M}, {"AddShape", M}, {"SetModuleIndex", M},
        {"AddExcludeRegion", M}, {"DelExcludeRegion", M}, {"SetCurModule", M}, {"AddDetectionRegion", M},
        {"DelDetectRegionShape", M}, {"PlayBackByRecordFileEx", M}, {"PausePlayBack", M},
        {"ResumePlayBack", M}, {"StopPlayBack", M}, {"FastPlayBack", M}, {"SlowPlayBack", M},
        {"SingleFramePlayBack", M}, {"PlayStopSound", M}, {"PlaySetVolume", M}, {"PlayOpenSound", M},
        {"DownloadByRecordFile", M}, {"StopDownload", M}, {"GetPlaybackMsg", M}, {"DownloadByTime", M},
        {"GetPlayTime", M}, {"EnableRenderBkColor", M}, {"GetDecodePort", M}, {"OpenAudioFile", M},
        {"SetModuleMode", M}, {"SetGridNum", M}, {"SetFuntionInfo", M}, {"SetCurrentDrawId", M},
        {"SetCommonCfg", M},
    };

    requestedNames.clear();
    hostIdentifier = host().hostTable().getstringidentifier;
    // A copy, so the host's own table stays as it is while one function in the copy is swapped.
    NPNetscapeFuncs recording = host().hostTable();
    recording.getstringidentifier = recordingIdentifier;
    // The result is kept and checked later: recording is a local, and the module must be given the
    // host's table again before a failed assertion on this result may leave the test.
    const NPError initialized = host().entryInitialize()(&recording);
    ASSERT_EQ(NPERR_NO_ERROR, host().entryInitialize()(&host().hostTable()));
    ASSERT_EQ(NPERR_NO_ERROR, initialized);

    std::vector<std::string> expectedNames;
    for (const Row& row : rows) expectedNames.push_back(row.name);
    EXPECT_EQ(expectedNames, requestedNames);

    NPObject* script = scriptOf(host().create());
    ASSERT_NE(nullptr, script);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.kind == M, host().hasMethod(script, row.name));
        EXPECT_EQ(row.kind == P, host().hasProperty(script, row.name));
    }
}

}  // namespace
