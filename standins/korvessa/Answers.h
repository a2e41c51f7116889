// What the stand-in control answers: values set by a test, else its defaults.
#pragma once

#include <string>

namespace kvs {

struct TextAnswer {
    bool isNull = false;
    std::wstring text;
};

long numericAnswer(const char* function);
TextAnswer textAnswer(const char* function);
void clearAnswers();

}  // namespace kvs
