// The script arguments that hold a password: never printed, never logged.
#pragma once

#include <cstdint>
#include <cstring>

namespace vantorhost {

struct SecretArgument {
    const char* method;
    uint32_t index;
};

// The login calls take the password as their fourth argument.
inline constexpr SecretArgument kSecretArguments[] = {
    {"LoginDevice", 3},
    {"LoginDeviceEx", 3},
    {"LoginDeviceSSL", 3},
};

// The argument of `method` that holds a password, or -1.
inline int secretArgument(const char* method) {
    for (const SecretArgument& row : kSecretArguments) {
        if (method && std::strcmp(method, row.method) == 0) return static_cast<int>(row.index);
    }
    return -1;
}

inline bool isSecretArgument(const char* method, uint32_t index) {
    return secretArgument(method) == static_cast<int>(index);
}

}  // namespace vantorhost
