// The fixture of the method-family tests: an attached instance and its script
// object, and the checks that every data row of a family must pass, run over
// one table of cases per family.
#pragma once

#include <string>
#include <vector>

#include "host/Plugin.h"
#include "tests/support/PluginTest.h"

// One method as a page calls it when the call is served.
struct CallCase {
    const char* method;
    // The needed arguments, one letter each, as script/ArgKinds.h names the
    // kinds (n number, s UTF-8 text, a ANSI text, b boolean, x byte, c cut to 16 bits).
    const char* kinds;
    std::vector<NPVariant> args;
    std::string line;         // the one call the library receives
    testhost::Value result;   // what the script receives
    long answer = 1;          // the library's answer (numeric and bool members)
    const wchar_t* text = L"";  // the library's answer (text members)
};

// One assignment of a writable property.
struct AssignmentCase {
    const char* property;
    NPVariant value;
    const char* line;  // the one call the control receives; null when the assignment is refused
};

// An instance whose playback object could not be made. Only an exhausted
// allocator in the module leads there, which the host cannot provoke, so the
// object is taken from the instance for a while and given back before it ends.
class WithoutPlayback {
public:
    explicit WithoutPlayback(testhost::Instance& instance);
    ~WithoutPlayback();
    WithoutPlayback(const WithoutPlayback&) = delete;
    WithoutPlayback& operator=(const WithoutPlayback&) = delete;

    bool tookIt() const { return kept_ != nullptr; }

private:
    Plugin* plugin_;
    CPlayBackCtrlCtrl* kept_;
};

class ScriptCallTest : public PluginTest {
protected:
    void TearDown() override;

    // An attached instance with its control, playback and analysis object.
    void attach();
    // An instance that never got a window, so it has no control objects.
    void createWithoutWindow();
    // An attached instance whose analysis library gives no object.
    void attachWithoutAnalysis();

    testhost::Value call(const char* method, const std::vector<NPVariant>& args, bool* served);
    bool assign(const char* property, const NPVariant& value);

    // Whether the host's next allocation is armed to fail (the probe takes nothing).
    bool nextAllocationFails();
    // Raw bytes of text argument `argument` of journal entry `entry`.
    static std::string textArgument(int entry, int argument);

    // Each check calls the method on the attached instance, with SCOPED_TRACE.
    // Served: exactly the case's line, and its result. Every check also finds
    // the module's heap as it was before the call.
    void expectServed(const CallCase& c);
    // Too few arguments, and a wrong type at each position: false, the preset
    // false as the result, nothing called and no host memory taken.
    void expectRefusals(const CallCase& c);
    // The host's allocator failing at each text copy: false, nothing called,
    // every copy already made given back.
    void expectCopyFailuresReleased(const CallCase& c);
    // A non-ASCII text at each text position arrives in the ANSI code page or
    // as UTF-8, as the case's kinds say.
    void expectTextEncodings(const CallCase& c);
    // All of the above, for every case.
    void expectFamily(const std::vector<CallCase>& cases);
    // Every case refused with nothing called (the instance lacks the target).
    void expectRefusedWithoutTarget(const std::vector<CallCase>& cases);

    // Each assignment answers true with exactly its line, or false with nothing
    // called. Then a text property whose copy cannot be made is refused with
    // nothing left behind.
    void expectAssignments(const std::vector<AssignmentCase>& cases, const char* textProperty);

    testhost::Instance* instance_ = nullptr;
    NPObject* script_ = nullptr;
};
