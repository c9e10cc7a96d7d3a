#pragma once
// Sub-commands of palvoritenda-db register themselves here, each from its own file.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pdb {

// Exit statuses, the same for every command; "palvoritenda-db help" tells them.
constexpr int kDone = 0;
constexpr int kFailed = 1;        // the reason on standard error; check: damage found
constexpr int kUsage = 2;         // unknown command or option, missing or extra argument
constexpr int kCancelled = 3;     // backup or restore cancelled at a volume question
constexpr int kFolderInUse = 4;   // another program holds the folder; nothing was done
constexpr int kChangeWaiting = 5; // check: an interrupted change waits to be undone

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

// A command line the command cannot take: main() says why, then the command's
// usage, and exits with kUsage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments of a command without options, `least` to `most` of them.
// Throws UsageError for anything beginning with "-" but "-" itself (after
// "--", every argument counts as given) and for a wrong number of arguments.
Args positional(const Args& args, std::size_t least, std::size_t most);

// "palvoritenda-db COMMAND: message" on standard error.
void complain(std::string_view command, std::string_view message);

} // namespace pdb
