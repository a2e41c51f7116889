// The operator's --pairing-code, --deny, --pairings and --unpair commands.
#include "vantorhost/companion/front/PairingCommands.h"

#include <cstdio>
#include <string>

#include "vantorhost/companion/front/PairingDesk.h"
#include "vantorhost/companion/front/PairingStore.h"
#include "vantorhost/companion/front/UnpairReceiver.h"

namespace companion {

const char kPairingUsage[] =
    "Pairing, in the operator's own Windows session:\n"
    "  vantorhost --pairing-code   the codes of the pairing requests that wait: type one into its page\n"
    "  vantorhost --deny CODE      refuse the request with CODE (6 digits)\n"
    "  vantorhost --pairings       the paired origins, each with the date it was paired\n"
    "  vantorhost --unpair ORIGIN  remove the pairings of ORIGIN and close its open pages\n";

bool isPairingCommand(int argc, char** argv) {
    if (argc < 2) return false;
    const std::string command = argv[1];
    return command == "--pairing-code" || command == "--deny" || command == "--pairings" || command == "--unpair";
}

int runPairingCommand(int argc, char** argv) {
    const std::string command = argv[1];
    if (command == "--pairing-code" && argc == 2) return PairingDesk::pairingCodesFromCommandLine();
    if (command == "--pairings" && argc == 2) {
        const std::vector<Pairing> all = pairings::list();
        if (all.empty()) std::printf("no page is paired with this user's companion\n");
        for (const Pairing& pairing : all) {
            std::printf("%s\n", pairings::describe(pairing).c_str());
        }
        return 0;
    }
    if (argc != 3) {
        std::printf("vantorhost: %s needs %s\n%s", command.c_str(), command == "--unpair" ? "an origin" : "its code",
                    kPairingUsage);
        return 2;
    }
    if (command == "--unpair") return unpairFromCommandLine(argv[2]);
    return PairingDesk::denyFromCommandLine(argv[2]);
}

}  // namespace companion
