// The transcript: each script call and what it answered, each event with its
// arguments, the embedded objects' lives and the device's reports, one
// indented line each on standard output, between the page's own lines.
// Passwords are never printed: the password argument of a login call shows
// as ***.
#pragma once

#include <cstdint>
#include <string>

#include "platform/npapi.h"

namespace console::transcript {

void setEnabled(bool enabled);       // off: only the page's own output and errors
void setShowJournal(bool show);      // also the control library's journal, when it keeps one
void line(const std::string& text);  // any other line

// `result` is null when the call answered false, and `refusal` then says why
// (empty when that is not known); `method` null for a call of the object itself.
void call(int instance, const char* method, const NPVariant* args, uint32_t count, const NPVariant* result,
          const std::string& refusal = std::string());
void get(int instance, const std::string& name, const NPVariant* result);
void set(int instance, const std::string& name, const NPVariant& value, bool served,
         const std::string& refusal = std::string());
void event(const std::string& listener, const NPVariant* args, uint32_t count);

// A value as the transcript shows it: 5, 2.5, 3.0 (a Double), "text", true,
// null, undefined, [Function name], [plug-in object #1].
std::string value(const NPVariant& value);
// Whether argument `index` of `method` is a password.
bool isSecret(const char* method, uint32_t index);

}  // namespace console::transcript
