// The companion with the Windows session of each peer simulated, for tests: browsers and Node run
// here as processes that Windows cannot name. `--peer-session ADDRESS=other|unknown|own` (repeatable,
// anywhere after --serve) says what the peers connecting from 127.0.0.N are;
// every other peer is of this session. The rest of the command line is the companion's.
//
//   session-companion.exe --serve --ports A-B --peer-session 127.0.0.2=other ...
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "vantorhost/companion/front/Companion.h"
#include "vantorhost/companion/worker/Worker.h"

namespace {

bool parseSession(const std::string& name, companion::PeerSession* session) {
    static const std::map<std::string, companion::PeerSession> names = {
        {"own", companion::PeerSession::Own},
        {"other", companion::PeerSession::Other},
        {"unknown", companion::PeerSession::Unknown},
    };
    const auto found = names.find(name);
    if (found == names.end()) return false;
    *session = found->second;
    return true;
}

bool parseRule(const std::string& text, std::map<uint32_t, companion::PeerSession>* rules) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    unsigned parts[4];
    char end = 0;
    companion::PeerSession session;
    if (std::sscanf(text.substr(0, equals).c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4 ||
        parts[0] > 255 || parts[1] > 255 || parts[2] > 255 || parts[3] > 255 || !parseSession(text.substr(equals + 1), &session)) {
        return false;
    }
    (*rules)[parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3]] = session;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The companion starts its plug-in processes as this program with --worker.
    if (argc > 1 && std::string(argv[1]) == "--worker") return companion::runWorker(argc, argv);
    std::map<uint32_t, companion::PeerSession> rules;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--peer-session") {
            rest.push_back(argv[i]);
        } else if (i + 1 >= argc || !parseRule(argv[++i], &rules)) {
            std::printf("session-companion: --peer-session takes ADDRESS=own|other|unknown\n");
            return 2;
        }
    }
    rest.push_back(nullptr);
    const auto simulated = [rules](const std::vector<companion::PeerEnds>& connections) {
        std::vector<companion::PeerProcess> processes;
        for (const companion::PeerEnds& ends : connections) {
            const auto found = rules.find(ends.peer.address);
            companion::PeerProcess process;
            process.session = found == rules.end() ? companion::PeerSession::Own : found->second;
            processes.push_back(process);
        }
        return processes;
    };
    return companion::runCompanion(static_cast<int>(rest.size()) - 1, rest.data(), simulated);
}
