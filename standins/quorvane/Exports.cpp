// The library's two exports. The build variants drop the release export
// (QUORVANE_WITHOUT_RELEASE) or answer every creation with null
// (QUORVANE_CREATE_ANSWERS_NULL).
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "analysis/AnalysisSettings.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "standins/quorvane/AnalysisStandin.h"

namespace {

std::mutex liveMutex;
std::vector<AnalysisStandin*> liveObjects;

// Creations answered with null, and give-backs of pointers this library never
// made, are journaled under this name.
const char noObject[] = "ivs#0";

bool answersNull() {
#ifdef QUORVANE_CREATE_ANSWERS_NULL
    return true;
#else
    return KvsAnswerFor("CreateIVSSetting", 1) == 0;
#endif
}

}  // namespace

extern "C" AnalysisSettings* WINAPI CreateIVSSetting(int slot) {
    if (answersNull()) {
        KvsBeginCall(noObject, "CreateIVSSetting");
        KvsArgInt(slot);
        return nullptr;
    }
    AnalysisStandin* object = new AnalysisStandin(KvsAnalysisMade());
    KvsBeginCall(object->name().c_str(), "CreateIVSSetting");
    KvsArgInt(slot);
    std::lock_guard<std::mutex> lock(liveMutex);
    liveObjects.push_back(object);
    return object;
}

#ifndef QUORVANE_WITHOUT_RELEASE
extern "C" void WINAPI ReleaseIVSSting(AnalysisSettings* settings) {
    AnalysisStandin* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(liveMutex);
        // Compared as base pointers: anything else the caller hands over is never touched.
        auto found = std::find_if(liveObjects.begin(), liveObjects.end(), [settings](AnalysisStandin* live) {
            return static_cast<AnalysisSettings*>(live) == settings;
        });
        if (found != liveObjects.end()) {
            object = *found;
            liveObjects.erase(found);
        }
    }
    if (!object) {
        KvsBeginCall(noObject, "ReleaseIVSSting");
        return;
    }
    KvsBeginCall(object->name().c_str(), "ReleaseIVSSting");
    delete object;
    KvsAnalysisGivenBack();
}
#endif
