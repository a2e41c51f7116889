// Runs one short page session through the test host and prints what happens
// at each step: what the module was given, what the control library received,
// and what the page's listeners were called with.
#include <cstdio>
#include <string>
#include <vector>

#include "standins/korvessa/KorvessaTestApi.h"
#include "testhost/ControlLibrary.h"
#include "testhost/Discovery.h"
#include "testhost/Host.h"
#include "testhost/RecordBuilder.h"

using namespace testhost;

namespace {

const char kPassword[] = "vantor-demo-7";  // passed to the module, never printed
const unsigned kStatusNotification = 0;
// Large enough for the highest field written below: the four bytes at 2136 end at 2140.
const size_t kStatusRecordSize = 2152;

// Wraps each step of the session with its output. It remembers how far the journal and the debug
// output were printed, so showNews() gives each line once, under the step that caused it to
// appear.
class Session {
public:
    // The journal starts at its present length, so control calls made before the session are not
    // shown. Debug output starts at 0, so the first showNews() also prints what was recorded
    // earlier.
    explicit Session(Host& host) : host_(host), journalSeen_(static_cast<size_t>(KvsCallCount())) {}

    // Prints the control library's new journal lines and the module's new
    // debug output since the last look.
    void showNews() {
        const std::vector<std::string> debug = host_.debugLines();
        for (size_t i = debugSeen_; i < debug.size(); ++i) std::printf("      debug    %s\n", trimmed(debug[i]).c_str());
        debugSeen_ = debug.size();
        for (const std::string& line : journalLines(journalSeen_)) std::printf("      control  %s\n", line.c_str());
        // Moved on after printing, so the next look starts behind these lines.
        journalSeen_ = static_cast<size_t>(KvsCallCount());
    }

    // A script call; the argument at `secret` (if any) is shown masked.
    Value call(NPObject* script, const char* method, const std::vector<NPVariant>& args, int secret = -1) {
        std::string shown;
        for (size_t i = 0; i < args.size(); ++i) {
            if (i) shown += ", ";
            const Value value = Value::from(args[i]);
            // Tested before the type, so a masked argument is never described. The default of -1
            // matches no index.
            if (static_cast<int>(i) == secret) {
                shown += "***";
            } else if (value.type == NPVariantType_Object) {
                // A fixed word in place of the address, which can change from run to run.
                shown += "<listener>";
            } else {
                shown += value.describe();
            }
        }
        bool served = false;
        // The arguments are turned into text first, but the line is printed after the call because
        // it also shows the result. News follows, so it stands below its call.
        const Value result = host_.call(script, method, args, &served);
        std::printf("  %s(%s) -> %s\n", method, shown.c_str(),
                    served ? result.describe().c_str() : "not served (the call answered false)");
        showNews();
        return result;
    }

    void notify(const Instance& instance, const char* what, const std::vector<uint8_t>& record) {
        std::printf("  control posts WM_PLUGIN_NOTIFY %u: %s (%u bytes)\n", kStatusNotification, what,
                    static_cast<unsigned>(record.size()));
        // False means that nothing was posted; the news is still shown afterwards.
        if (!postNotify(host_, instance, kStatusNotification, record)) {
            std::printf("      nothing posted: the instance has no started control\n");
        }
        showNews();
    }

private:
    // Works on its own copy. Both line-end characters go, since printf adds a newline and the
    // output would otherwise have blank lines.
    static std::string trimmed(std::string line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line;
    }

    Host& host_;
    size_t journalSeen_;
    size_t debugSeen_ = 0;
};

void showListener(const char* event, const Listener& listener) {
    if (listener.calls.empty()) std::printf("  %s listener was not called\n", event);
    for (const std::vector<Value>& args : listener.calls) {
        std::string shown;
        // The comma depends on whether text is there already, which works because describe() never
        // gives an empty string.
        for (const Value& value : args) shown += (shown.empty() ? "" : ", ") + value.describe();
        std::printf("  %s listener called with (%s)\n", event, shown.c_str());
    }
}

// Prints the totals as they stand, without a baseline, so it tells most after everything has been
// given back.
void showBooks(Host& host) {
    std::printf("\nHost books\n");
    std::printf("  live host allocations     %d\n", host.liveAllocations());
    std::printf("  object references held    %d\n", host.liveObjectReferences());
    std::printf("  misuse of host functions  %u\n", static_cast<unsigned>(host.misuses().size()));
    for (const std::string& line : host.misuses()) std::printf("    %s\n", line.c_str());
}

// --installed: the module a browser would find for the page's type, as the
// installer registered it, instead of the one beside this program.
Host* installedHost() {
    std::printf("Discovery  MozillaPlugins keys, as a browser reads them\n");
    const InstalledPlugin found = loadInstalledPlugin(kMimeType);
    for (const std::string& line : describeKeys(found.keys)) std::printf("  %s\n", line.c_str());
    // The keys are listed even when no module was found, so the reader can see what was searched.
    // The null host then goes to main, which ends with 2.
    if (!found.host) std::printf("No installed module serves \"%s\"\n", kMimeType);
    std::printf("\n");
    return found.host;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // keep the order with anything the libraries write
    const bool installed = argc > 1 && std::string(argv[1]) == "--installed";
    // One argument is accepted only if it is --installed: with it argc may be 2, and any other
    // word already exceeds the limit of 1.
    if (argc > (installed ? 2 : 1)) {
        std::fprintf(stderr, "usage: vantorhost [--installed]\n");
        return 2;
    }
    std::printf("vantorhost: one page session through the test host\n\n");

    Host* found = installed ? installedHost() : &Host::get();
    // Exit codes: 2 for wrong usage or no installed module, 1 when loading or NPP_New fails, 0
    // once the session has run to its end.
    if (!found) return 2;
    Host& host = *found;
    const std::string path = installed ? host.modulePath() : host.programFolder() + "\\vantorplug.dll";
    std::string mimeType;
    std::printf("Module     %s\n", path.c_str());
    // Reads the version resource from the file by its path, so it works before the module is
    // loaded.
    if (Host::versionString(path, "MIMEType", &mimeType)) {
        std::printf("MIME type  %s (from the version resource)\n", mimeType.c_str());
    } else {
        std::printf("MIME type  none: the version resource has no MIMEType\n");
    }
    std::string error;
    if (!host.load(installed ? path : std::string(), &error)) {
        // The books are printed on the early ways out too, to show what a failed start left
        // behind.
        std::printf("Loading failed: %s\n", error.c_str());
        showBooks(host);
        return 1;
    }
    std::printf("Loaded     NP_GetEntryPoints and NP_Initialize answered 0\n");

    // Made after loading, so the journal position skips control calls from the load itself.
    Session session(host);
    const std::vector<std::pair<std::string, std::string>> params = {{"videowindbarcolor", "#203040"},
                                                                     {"videowindtextcolor", "#E0E0E0"}};
    std::printf("\nEmbed      <embed type=\"%s\"", kMimeType);
    for (const auto& param : params) std::printf(" %s=\"%s\"", param.first.c_str(), param.second.c_str());
    std::printf(">\n");
    Instance& instance = host.create(params);
    std::printf("  NPP_New -> %d\n", instance.newResult);
    session.showNews();
    // Without a working instance there is nothing to attach or script, so the run stops here.
    if (instance.newResult != NPERR_NO_ERROR) {
        showBooks(host);
        return 1;
    }
    // A statement of its own, because the order in which printf's arguments are evaluated is not
    // fixed and instance.hwnd could be read before attach() ran.
    const NPError attached = host.attach(instance, 400, 300);
    std::printf("  NPP_SetWindow(window 0x%08lx, 400 x 300) -> %d\n",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(instance.hwnd)), attached);
    session.showNews();

    std::printf("\nScript\n");
    // The object is noted as handed out and given back by release() further down.
    NPObject* script = host.scriptObject(instance);
    // Made even when there is no script object, since showListener() reads both later.
    Listener& stateChanged = host.makeListener();
    Listener& disconnected = host.makeListener();
    if (!script) {
        std::printf("  no script object: NPP_GetValue gave none\n");
    } else {
        // The trailing 3 masks the fourth argument, the password, counting from 0.
        session.call(script, "LoginDeviceEx",
                     {stringValue("192.0.2.10"), intValue(37777), stringValue("admin"), stringValue(kPassword),
                      intValue(0)},
                     3);
        session.call(script, "ConnectRealVideo", {intValue(0), intValue(1)});
        session.call(script, "AddEventListener", {stringValue("StateChanged"), objectValue(stateChanged.object)});
        session.call(script, "AddEventListener",
                     {stringValue("DeviceDisconnected"), objectValue(disconnected.object)});
    }

    std::printf("\nNotifications\n");
    // The builder is a temporary that lives until this statement ends, so the bytes that notify()
    // refers to stay valid. Setting 0 at 2136 changes nothing in a zeroed record, but spells the
    // field out.
    session.notify(instance, "status record, sub-code 1",
                   RecordBuilder(kStatusRecordSize).i32(68, 2).i32(72, 1).i32(76, 1).i32(2136, 0));
    // The text fills bytes 0 to 9 and the zero after it ends the string. 37777 is 0x9391, so bytes
    // 64 to 67 become 91 93 00 00.
    session.notify(instance, "status record, sub-code 0",
                   RecordBuilder(kStatusRecordSize).text(0, "192.0.2.10").i32(64, 37777).i32(76, 0));
    // Printed after both notifications, so each listener shows all its calls so far.
    showListener("StateChanged", stateChanged);
    showListener("DeviceDisconnected", disconnected);
    std::printf("  records freed once by the module: %s\n", host.allRecordsFreedOnce() ? "yes" : "no");

    if (script) {
        std::printf("\nScript\n");
        session.call(script, "DisConnectRealVideo", {intValue(0)});
        session.call(script, "LogoutDevice", {});
        // Given back before the instance that it belongs to is destroyed.
        host.release(script);
    }

    std::printf("\nLeaving the page\n");
    // Works after a failed attach as well, since attach() is not checked above.
    std::printf("  NPP_Destroy -> %d\n", host.destroy(instance));
    session.showNews();
    // The instance's record ends here, so `instance` must not be used below.
    host.reset();  // also gives back the page's references on its listeners
    std::printf("  NP_Shutdown -> %d\n", host.shutdown());
    // Last of all, so that whatever is still counted was left behind by the whole run.
    showBooks(host);
    return 0;
}
