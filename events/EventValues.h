// The numbers that events hand to listeners, each with its meaning: the
// reference prints these lists, and the stand-in's simulated device reports
// these same enumerators, so the two cannot tell a page different things.
#pragma once

// CODE(enumerator, number, meaning)
#define VANTOR_LOGIN_STATES(CODE)          \
    CODE(LoggedOut, 0, "logged out")       \
    CODE(LoggedIn, 1, "logged in")         \
    CODE(LoginRefused, 2, "login refused")
#define VANTOR_LOGIN_REFUSALS(CODE)                         \
    CODE(WrongUserOrPassword, 1, "wrong user or password") \
    CODE(UnknownDevice, 2, "unknown address or port")
#define VANTOR_WINDOW_STATES(CODE)  \
    CODE(WindowClosed, 0, "closed") \
    CODE(WindowOpen, 1, "open")
#define VANTOR_PLAY_STATES(CODE)                        \
    CODE(PlayStopped, 0, "stopped")                     \
    CODE(Playing, 1, "playing")                         \
    CODE(PlayPaused, 2, "paused")                       \
    CODE(PlayFinished, 3, "at the end of the recording")
#define VANTOR_TALK_STATES(CODE) \
    CODE(TalkOff, 0, "stopped")  \
    CODE(TalkOn, 1, "talking")

#define VANTOR_EVENT_VALUE_ENUMERATOR(enumerator, number, meaning) enumerator = number,
enum LoginState : long { VANTOR_LOGIN_STATES(VANTOR_EVENT_VALUE_ENUMERATOR) };
enum LoginRefusal : long { VANTOR_LOGIN_REFUSALS(VANTOR_EVENT_VALUE_ENUMERATOR) };
enum WindowState : short { VANTOR_WINDOW_STATES(VANTOR_EVENT_VALUE_ENUMERATOR) };
enum PlayState : long { VANTOR_PLAY_STATES(VANTOR_EVENT_VALUE_ENUMERATOR) };
enum TalkState : long { VANTOR_TALK_STATES(VANTOR_EVENT_VALUE_ENUMERATOR) };
#undef VANTOR_EVENT_VALUE_ENUMERATOR
