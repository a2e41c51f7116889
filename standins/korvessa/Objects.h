// The stand-in's own state behind each control object, and the registry of
// live objects that the test interface looks into.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "control/KorvessaCtrl.h"
#include "standins/korvessa/TestCard.h"

namespace kvs {

struct RecordedObject {
    std::string name;  // as the journal shows it, e.g. "ctrl#1"
    // Text answers, each kept until the object's next call of that function.
    std::map<std::string, std::wstring> texts;
};

struct ControlState : RecordedObject {
    int serial = 0;
    int slot = 0;
    HWND window = nullptr;  // given to initSuveillanceDll
    HWND dialog = nullptr;  // the display dialog while it exists
    HWND video = nullptr;   // the video window while it exists
    TestCard card;          // what the video window shows now
    RegionChangedHandleFunc regionCallback = nullptr;
    long regionUser = 0;
};

ControlState* newControl(int slot);
void dropControl(ControlState* control);
// The newest live control with this serial, or null.
ControlState* findControl(int serial);

RecordedObject* newPlayback();
void dropPlayback(RecordedObject* playback);

}  // namespace kvs
