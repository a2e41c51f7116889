// Sets the display mode of the Wine prefix it runs in, as a monitor change would:
//   display-mode.exe WIDTH HEIGHT     that mode
//   display-mode.exe                  back to the mode of the registry
// Windows sends WM_DISPLAYCHANGE to every top-level window once it changed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    LONG result = 0;
    if (argc == 3) {
        DEVMODEA mode;
        std::memset(&mode, 0, sizeof mode);
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = static_cast<DWORD>(std::atoi(argv[1]));
        mode.dmPelsHeight = static_cast<DWORD>(std::atoi(argv[2]));
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        result = ChangeDisplaySettingsA(&mode, 0);
    } else {
        result = ChangeDisplaySettingsA(nullptr, 0);
    }
    std::printf("display %d x %d (%ld)\n", GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                static_cast<long>(result));
    return result == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}
