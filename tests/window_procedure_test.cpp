// The procedure the instance puts on its window: deferred file dialogs, size
// changes, messages passed on to the procedure it replaced, and windows that
// outlive their instance.
#include <windows.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/PluginTest.h"

namespace {

// With this message wParam decides: codes 1 to 3 open a dialog and are passed on, while the other
// codes tested here are answered with 1 and go no further. kOtherMessage is one the instance has
// no use for.
constexpr UINT kNotifyMessage = WM_USER + 1;
constexpr UINT kOtherMessage = WM_USER + 5;

class WindowProcedureTest : public PluginTest {
protected:
    // Messages with `message` that the host's procedures got for `window`.
    std::vector<testhost::Host::WindowMessage> received(HWND window, UINT message) {
        // The host's list keeps growing during a test, so a test that has already caused such
        // messages compares the count with one taken before its step.
        std::vector<testhost::Host::WindowMessage> found;
        for (const auto& entry : host().windowMessages()) {
            if (entry.hwnd == window && entry.message == message) found.push_back(entry);
        }
        return found;
    }

    // Asks for the control each time. An instance without one gives "ctrl#0", which would match no
    // real control's line.
    std::string ctrl(const testhost::Instance& instance) { return "ctrl#" + std::to_string(controlOf(instance)); }

    NPObject* pageOf(testhost::Instance& instance) {
        NPObject* page = host().scriptObject(instance);
        // EXPECT, because ASSERT can be used only in functions that return void.
        EXPECT_NE(page, nullptr);
        return page;
    }
};

// ---- File dialogs ------------------------------------------------------------------

struct DialogCase {
    const char* method;
    // The wParam of the posted request, by which the window procedure picks the dialog.
    WPARAM code;
    // The journal line without the control's name, which differs by instance and is put in front
    // by ctrl().
    const char* controlCall;
};

const DialogCase kDialogs[] = {
    {"ShowOpen", 1, "ShowOpen()"},
    {"ShowSave", 2, "ShowSave()"},
    {"ShowFileBrowse", 3, "ShowFileBrowse()"},
};

TEST_F(WindowProcedureTest, DialogMethodsAnswerFirstAndTheDialogOpensWhenTheWindowGetsTheRequest) {
    testhost::Instance& instance = host().embed();
    NPObject* page = pageOf(instance);
    for (const DialogCase& dialog : kDialogs) {
        SCOPED_TRACE(dialog.method);
        // Both starting points are taken anew for each dialog, since the lines and messages of the
        // earlier ones remain.
        const size_t start = journal().size();
        const size_t passedOn = received(instance.hwnd, kNotifyMessage).size();

        bool served = false;
        // The script receives false even though the call is served, so only the flag shows that
        // the method ran.
        EXPECT_EQ(host().call(page, dialog.method, {}, &served), testhost::Bool(false));
        EXPECT_TRUE(served);
        EXPECT_EQ(journalSince(start), std::vector<std::string>{}) << "nothing opens inside the script call";

        host().pump();
        EXPECT_EQ(journalSince(start), std::vector<std::string>{ctrl(instance) + " " + dialog.controlCall});
        const auto requests = received(instance.hwnd, kNotifyMessage);
        // An ASSERT, so that back() below cannot read an empty list.
        ASSERT_EQ(requests.size(), passedOn + 1) << "the request is passed on";
        EXPECT_EQ(requests.back().wParam, dialog.code);
        EXPECT_EQ(requests.back().lParam, 0);
    }
}

TEST_F(WindowProcedureTest, ADialogRequestIsPassedOnWithThePreviousProceduresAnswer) {
    testhost::Instance& instance = host().embed();
    const size_t start = journal().size();
    // SendMessageA runs the procedure before it returns, so no pump is needed. The answer must be
    // that of the replaced procedure, not the 1 that notifications get.
    EXPECT_EQ(SendMessageA(instance.hwnd, kNotifyMessage, 2, 0), testhost::Host::hostProcedureAnswer(0));
    EXPECT_EQ(journalSince(start), std::vector<std::string>{ctrl(instance) + " ShowSave()"});
}

TEST_F(WindowProcedureTest, ADialogRequestBeforeTheFirstWindowOpensNothing) {
    testhost::Instance& instance = host().create();
    NPObject* page = pageOf(instance);
    for (const DialogCase& dialog : kDialogs) {
        SCOPED_TRACE(dialog.method);
        bool served = false;
        host().call(page, dialog.method, {}, &served);
        EXPECT_TRUE(served);
    }
    // Posted all the same, to no window.
    const std::vector<testhost::Win32Call> posts = host().win32Calls("PostMessageA");
    ASSERT_EQ(posts.size(), 3u);
    // The first argument is the window. A message posted to a null window goes into the thread's
    // queue and reaches no window procedure.
    for (const testhost::Win32Call& post : posts) EXPECT_EQ(post.args[0], 0u);
    // Empties the queue while there is still no window; the pump after attaching then shows that
    // the lost requests are not made up for later.
    host().pump();
    host().attach(instance);
    host().pump();
    // Attaching may write lines of its own, so the journal is searched for "Show" instead of being
    // expected empty.
    for (const std::string& line : journal()) {
        EXPECT_EQ(line.find("Show"), std::string::npos) << line;
    }
}

// ---- Notifications and other messages ------------------------------------------------

TEST_F(WindowProcedureTest, NotificationsAreAnsweredHereAndNotPassedOn) {
    testhost::Instance& instance = host().embed();
    for (WPARAM code : {WPARAM(0), WPARAM(4), WPARAM(7), WPARAM(2035)}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(SendMessageA(instance.hwnd, kNotifyMessage, code, 0), 1);
    }
    // The codes above were sent directly and without a record; this one comes through the queue
    // with a record. Neither way may reach the host's procedure.
    postNotify(instance, 0, RecordBuilder(2152).i32(76, 99));
    EXPECT_TRUE(received(instance.hwnd, kNotifyMessage).empty());
}

TEST_F(WindowProcedureTest, OtherMessagesGoOnUnchangedToThePreviousProcedure) {
    testhost::Instance& instance = host().embed();
    // The two parameters differ, so swapping them on the way would show.
    EXPECT_EQ(SendMessageA(instance.hwnd, kOtherMessage, 0x1234, 0x5678), testhost::Host::hostProcedureAnswer(0));
    const auto messages = received(instance.hwnd, kOtherMessage);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].wParam, 0x1234u);
    EXPECT_EQ(messages[0].lParam, 0x5678);
    EXPECT_EQ(messages[0].procedure, 0);
}

// ---- Size changes --------------------------------------------------------------------

TEST_F(WindowProcedureTest, ASizeChangeFitsTheDisplayToTheClientArea) {
    testhost::Instance& instance = host().embed();
    const size_t start = journal().size();
    const size_t passedOn = received(instance.hwnd, WM_SIZE).size();

    host().resize(instance, 320, 200);

    EXPECT_EQ(journalSince(start), std::vector<std::string>{ctrl(instance) + " AdjustDisplayWnd({0,0,320,200})"});
    // Exactly one more: the size change is used here and still passed on.
    EXPECT_EQ(received(instance.hwnd, WM_SIZE).size(), passedOn + 1);
}

TEST_F(WindowProcedureTest, ASizeMessageIsNotTakenAtItsWord) {
    testhost::Instance& instance = host().embed();
    host().resize(instance, 240, 180);
    const size_t start = journal().size();

    // The message claims 9 x 9 but does not resize the window. The expected 240 x 180 can only
    // come from asking the window itself.
    EXPECT_EQ(SendMessageA(instance.hwnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(9, 9)), 0);

    EXPECT_EQ(journalSince(start), std::vector<std::string>{ctrl(instance) + " AdjustDisplayWnd({0,0,240,180})"});
}

// ---- Windows and procedures ------------------------------------------------------------

TEST_F(WindowProcedureTest, EachWindowPassesItsMessagesToTheProcedureItHad) {
    // All three are attached before any message is sent. If the replaced procedure were kept in
    // one shared place, the third attach would leave 0 there and the second window would get the
    // wrong answer.
    testhost::Instance& first = host().create();
    ASSERT_EQ(host().attach(first, 400, 300, 0), NPERR_NO_ERROR);
    testhost::Instance& second = host().create();
    ASSERT_EQ(host().attach(second, 400, 300, 1), NPERR_NO_ERROR);
    testhost::Instance& third = host().create();
    ASSERT_EQ(host().attach(third, 400, 300, 0), NPERR_NO_ERROR);

    const struct {
        testhost::Instance* instance;
        int procedure;
    } windows[] = {{&first, 0}, {&second, 1}, {&third, 0}};
    for (const auto& window : windows) {
        SCOPED_TRACE(window.procedure);
        EXPECT_EQ(SendMessageA(window.instance->hwnd, kOtherMessage, 0, 0),
                  testhost::Host::hostProcedureAnswer(window.procedure));
        const auto messages = received(window.instance->hwnd, kOtherMessage);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].procedure, window.procedure);
    }
}

// A window of the test's own, so that it can outlive the instance.
class OwnWindow {
public:
    OwnWindow() {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "WindowProcedureTestOwn";
        // Later tests find the class already registered. The failure is ignored, because the
        // window is created by class name.
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, windowClass.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                 nullptr, windowClass.hInstance, nullptr);
        // The list is shared by all objects of the class, so each new window starts it afresh. Two
        // of these windows at once would mix their messages.
        received.clear();
    }
    // Runs when the test body ends, before the fixture's TearDown, so a test destroys its
    // instances first if the window is to outlive them.
    ~OwnWindow() {
        if (window) DestroyWindow(window);
    }
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;

    NPWindow description() const {
        NPWindow described = {};
        described.window = window;
        described.width = 300;
        described.height = 200;
        described.type = NPWindowTypeWindow;
        return described;
    }

    // Differs from the 1 the module gives notifications and from the usual 0 of default
    // processing, so the answer tells who handled a message.
    static constexpr LRESULT kAnswer = 0x4242;
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // System messages get default handling and are not recorded. WM_SIZE and the messages of
        // creation therefore never appear in received.
        if (message < WM_USER) return DefWindowProcA(window, message, wParam, lParam);
        received.push_back(message);
        return kAnswer;
    }
    // Static because Windows calls the procedure as a plain function, without an object.
    static std::vector<UINT> received;

    HWND window = nullptr;
};

std::vector<UINT> OwnWindow::received;

// Put in front of whatever procedure the window has, as other code may do.
WNDPROC outerPrevious = nullptr;
// outerPrevious must hold the procedure that was replaced before the next message arrives.
// CallWindowProcA is used because SetWindowLongA may return a handle instead of a callable
// address.
LRESULT CALLBACK outerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(outerPrevious, window, message, wParam, lParam);
}

TEST_F(WindowProcedureTest, AWindowThatOutlivesItsInstanceGetsItsOwnProcedureBack) {
    OwnWindow own;
    ASSERT_NE(own.window, nullptr);
    testhost::Instance& instance = host().create();
    NPWindow description = own.description();
    ASSERT_EQ(host().setWindow(instance, &description), NPERR_NO_ERROR);
    // The user data serves as the sign of an attached instance: not 0 while one serves the window,
    // 0 again after it is destroyed.
    ASSERT_NE(GetWindowLongA(own.window, GWL_USERDATA), 0) << "the instance did not attach";

    host().destroy(instance);

    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongA(own.window, GWL_WNDPROC)), &OwnWindow::procedure);
    EXPECT_EQ(GetWindowLongA(own.window, GWL_USERDATA), 0);
    const size_t start = journal().size();
    // With the instance attached, code 0 would be answered with 1 and code 1 would open a dialog.
    // Now both must reach the window's own procedure.
    EXPECT_EQ(SendMessageA(own.window, kNotifyMessage, 0, 0), OwnWindow::kAnswer);
    EXPECT_EQ(SendMessageA(own.window, kNotifyMessage, 1, 0), OwnWindow::kAnswer);
    // Not recorded in received, being below WM_USER. It is sent so that the journal can show that
    // no control is asked to fit its display.
    SendMessageA(own.window, WM_SIZE, 0, 0);
    EXPECT_EQ(OwnWindow::received, (std::vector<UINT>{kNotifyMessage, kNotifyMessage}));
    EXPECT_EQ(journalSince(start), std::vector<std::string>{});
}

TEST_F(WindowProcedureTest, AWindowSubclassedAgainAfterTheInstanceKeepsItsChainWorking) {
    OwnWindow own;
    ASSERT_NE(own.window, nullptr);
    testhost::Instance& instance = host().create();
    NPWindow description = own.description();
    ASSERT_EQ(host().setWindow(instance, &description), NPERR_NO_ERROR);
    // From here a message goes through outerProcedure to the instance's procedure and then to the
    // window's own.
    outerPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongA(own.window, GWL_WNDPROC, reinterpret_cast<LONG>(outerProcedure)));

    host().destroy(instance);

    // Putting the window's own procedure back would have cut outerProcedure out of the chain, so
    // it must still be on top. The module's procedure stays in the middle and, with the user data
    // at 0, has to pass everything on.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongA(own.window, GWL_WNDPROC)), &outerProcedure);
    EXPECT_EQ(GetWindowLongA(own.window, GWL_USERDATA), 0);
    const size_t start = journal().size();
    EXPECT_EQ(SendMessageA(own.window, kNotifyMessage, 0, 0), OwnWindow::kAnswer);
    EXPECT_EQ(SendMessageA(own.window, kNotifyMessage, 3, 0), OwnWindow::kAnswer);
    EXPECT_EQ(SendMessageA(own.window, kOtherMessage, 0, 0), OwnWindow::kAnswer);
    EXPECT_EQ(OwnWindow::received, (std::vector<UINT>{kNotifyMessage, kNotifyMessage, kOtherMessage}));
    EXPECT_EQ(journalSince(start), std::vector<std::string>{});
}

// A host may hand a window to a second instance, while the first still lives
// or after it has gone: the window then serves the newest, and passes messages
// on to the procedure it had before any instance, never to ours again.
TEST_F(WindowProcedureTest, AWindowGivenToASecondInstanceServesItAndStillPassesMessagesOn) {
    OwnWindow own;
    ASSERT_NE(own.window, nullptr);
    NPWindow description = own.description();
    testhost::Instance& first = host().create();
    ASSERT_EQ(host().setWindow(first, &description), NPERR_NO_ERROR);
    const LONG firstUserData = GetWindowLongA(own.window, GWL_USERDATA);
    testhost::Instance& second = host().create();
    ASSERT_EQ(host().setWindow(second, &description), NPERR_NO_ERROR);
    ASSERT_NE(GetWindowLongA(own.window, GWL_USERDATA), firstUserData) << "the second instance did not attach";
    // The first instance holds slot 0, the second slot 1.
    const std::string secondControl = "ctrl#" + std::to_string(KvsControlForSlot(1));

    // If the second instance had stored the module's procedure as the one it replaced, this
    // message would go round without end.
    EXPECT_EQ(SendMessageA(own.window, kOtherMessage, 0, 0), OwnWindow::kAnswer);
    // The first instance goes while the second serves the window, so its clean-up must leave the
    // procedure and the user data alone.
    host().destroy(first);
    EXPECT_EQ(SendMessageA(own.window, kNotifyMessage, 0, 0), 1) << "the second instance lost the window";
    EXPECT_EQ(SendMessageA(own.window, kOtherMessage, 0, 0), OwnWindow::kAnswer);
    const size_t start = journal().size();
    // Code 2 shows which control is served, since the journal line names it. It also travels on to
    // the window's own procedure.
    SendMessageA(own.window, kNotifyMessage, 2, 0);
    EXPECT_EQ(journalSince(start), std::vector<std::string>{secondControl + " ShowSave()"});

    host().destroy(second);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongA(own.window, GWL_WNDPROC)), &OwnWindow::procedure);
    EXPECT_EQ(GetWindowLongA(own.window, GWL_USERDATA), 0);
    // Two other messages and the dialog request. The notification with code 0 is absent because
    // the second instance answered it.
    EXPECT_EQ(OwnWindow::received, (std::vector<UINT>{kOtherMessage, kOtherMessage, kNotifyMessage}));
}

TEST_F(WindowProcedureTest, AWindowThatKeptOurProcedureCanBeGivenToANewInstance) {
    OwnWindow own;
    ASSERT_NE(own.window, nullptr);
    NPWindow description = own.description();
    testhost::Instance& first = host().create();
    ASSERT_EQ(host().setWindow(first, &description), NPERR_NO_ERROR);
    outerPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongA(own.window, GWL_WNDPROC, reinterpret_cast<LONG>(outerProcedure)));
    // outerProcedure is on top, so the module's procedure stays in the window's chain with no
    // instance behind it.
    host().destroy(first);

    testhost::Instance& second = host().create();
    ASSERT_EQ(host().setWindow(second, &description), NPERR_NO_ERROR);
    ASSERT_NE(GetWindowLongA(own.window, GWL_USERDATA), 0) << "the second instance did not attach";
    EXPECT_EQ(SendMessageA(own.window, kNotifyMessage, 0, 0), 1);
    EXPECT_EQ(SendMessageA(own.window, kOtherMessage, 0, 0), OwnWindow::kAnswer);
    // The notification was answered by the second instance. The other message arrives exactly
    // once, although the module's procedure was already in the chain.
    EXPECT_EQ(OwnWindow::received, (std::vector<UINT>{kOtherMessage}));

    host().destroy(second);
    // The window gets back the procedure it had when the second instance took it, which is
    // outerProcedure and not its own.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongA(own.window, GWL_WNDPROC)), &outerProcedure);
    EXPECT_EQ(GetWindowLongA(own.window, GWL_USERDATA), 0);
    // With no instance left, code 0 is no longer answered with 1 but runs through the chain to its
    // end.
    EXPECT_EQ(SendMessageA(own.window, kNotifyMessage, 0, 0), OwnWindow::kAnswer);
}

}  // namespace
