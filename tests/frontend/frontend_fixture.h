// Shared set-up of the frontend's tests: a fresh temporary folder holding the
// data folder's settings.ini and frontend.log, the test adapter configured,
// frontend_state zeroed, and the log's messages at hand.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "frontend/base/frontend_state.h"
#include "frontend/settings/input_bindings.h"
#include "frontend/settings/settings_model.h"
#include "frontend/settings/settings_store.h"
#include "frontend/ui/menu_system.h"
#include "platform/log.h"
#include "test_adapter.h"
#include "tests/temp_folder.h"

class frontend_test : public temp_folder_test {
protected:
    void SetUp() override
    {
        temp_folder_test::SetUp();
        test_adapter_configure();
        std::memset(&fe, 0, sizeof fe);
        log_open(at("frontend.log").c_str());
    }
    void TearDown() override
    {
        settings_clear(&fe.store);
        log_close();
        temp_folder_test::TearDown();
    }

    // Hosts the test set through the entry (its main only prints the usage) and
    // points the data folder at the temporary folder.
    int host_set(std::vector<const char*> args = {})
    {
        args.insert(args.begin(), {"rq7k", "--help"});  // fe_main prints the usage and starts nothing
        int code = run_frontend_editions(test_adapter_set(), int(args.size()), args.data());
        use_data_folder();
        return code;
    }
    int host_single(const game_adapter* adapter = test_adapter_editions())
    {
        const char* argv[] = {"rq7k", "--help"};
        int code = run_frontend(adapter, 2, argv);
        use_data_folder();
        return code;
    }
    void use_data_folder()
    {
        std::snprintf(fe.data_dir, sizeof fe.data_dir, "%s", root.c_str());
        std::snprintf(fe.settings_path, sizeof fe.settings_path, "%s", at("settings.ini").c_str());
    }

    // The messages of the log's lines so far, without their time stamps.
    std::vector<std::string> log_messages() const
    {
        std::vector<std::string> messages;
        std::string text = read_text(at("frontend.log"));
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            messages.push_back(line.size() > 11 ? line.substr(11) : line);
            start = end + 1;
        }
        return messages;
    }
    bool logged(const std::string& message) const
    {
        for (const std::string& m : log_messages())
            if (m == message)
                return true;
        return false;
    }
    bool logged_starting(const std::string& prefix) const
    {
        for (const std::string& m : log_messages())
            if (m.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};
