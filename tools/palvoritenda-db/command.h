#pragma once
// Sub-commands of palvoritenda-db register themselves here, each from its own file.

#include <functional>
#include <string>
#include <vector>

namespace pdb {

using Args = std::vector<std::string>;
// Returns the process exit code. Errors go to standard error.
using Handler = std::function<int(const Args&)>;

struct Command {
    std::string name;
    std::string usage; // shown by "palvoritenda-db help"
    Handler run;
};

std::vector<Command>& registry();

struct Register {
    Register(std::string name, std::string usage, Handler run) {
        registry().push_back({std::move(name), std::move(usage), std::move(run)});
    }
};

} // namespace pdb
