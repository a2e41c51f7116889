// JSON text from outside the library, parsed with a bound on its nesting.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace kvs {

// Deeper nesting than any device file needs would only cost stack.
const int maxJsonDepth = 8;

struct JsonTooDeep : std::runtime_error {
    JsonTooDeep() : std::runtime_error("nested deeper than " + std::to_string(maxJsonDepth) + " levels") {}
};

// Throws nlohmann::json::parse_error for text that is not JSON and JsonTooDeep.
inline nlohmann::json parseJson(const std::string& text) {
    const nlohmann::json::parser_callback_t depthLimit = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > maxJsonDepth) throw JsonTooDeep();
        return true;
    };
    return nlohmann::json::parse(text, depthLimit);
}

}  // namespace kvs
