// The fixture of tests that run page script in a console session of their own,
// without the transcript: `run` takes a page that starts with the preamble given.
#pragma once

#include <memory>
#include <string>

#include "vantorhost/console/Session.h"
#include "tests/support/PluginTest.h"

class ConsoleSessionTest : public PluginTest {
protected:
    explicit ConsoleSessionTest(const char* preamble) : preamble_(preamble) {}

    void startSession() {
        console::SessionOptions options;
        options.transcript = false;
        session.reset(new console::Session(options));
    }

    void TearDown() override {
        if (session) finish();
        PluginTest::TearDown();
    }

    // Runs the page; answers whether it ran without an uncaught error.
    bool run(const std::string& page) {
        return session->runPage(preamble_ + page, "page.js");
    }

    int finish() {
        const int code = session->finish();
        session.reset();
        return code;
    }

    std::unique_ptr<console::Session> session;

private:
    std::string preamble_;
};
