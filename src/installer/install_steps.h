#pragma once
// Install steps built from the dependency check, and hand-install instructions.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/dependency_check.h"
#include "base/json.h"

namespace vantorel::installer {

struct InstallStep {
    std::string id;
    std::string name;
    std::string description;
    std::string command;  // empty when skipped
    std::string shell;
    bool requires_sudo = false;
    std::optional<std::string> skip_reason;
};

struct ManualInstructions {
    std::string step_id;
    std::string title;
    std::vector<std::string> instructions;
    std::optional<std::string> docs_url;
};

Json to_json(const InstallStep& s);
Json to_json(const ManualInstructions& m);

// Always the "node" step, then the "claude_code" step.
std::vector<InstallStep> install_steps(const DependencyStatus& status);

ManualInstructions manual_install_instructions(std::string_view step_id);

}  // namespace vantorel::installer
