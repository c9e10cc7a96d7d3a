// palvoritenda-db: support and scripting tool over a data folder's files.

#include "backup/archive.h"
#include "command.h"
#include "lock.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>

namespace pdb {
// The function-local static is created on first use. This lets the Register objects in other files
// add to it during static initialisation, whatever order those files initialise in.
std::vector<Command>& registry() {
    static std::vector<Command> commands;
    return commands;
}

// A lone "-" is always kept as an argument. After "--", even "-x" counts as given. With most 2 and
// three arguments, the third one is named as extra.
Args positional(const Args& args, std::size_t least, std::size_t most) {
    Args out;
    bool options = true;
    for (const auto& a : args) {
        if (options && a == "--")
            options = false;
        else if (options && a.size() > 1 && a[0] == '-')
            throw UsageError("unknown option " + a);
        else
            out.push_back(a);
    }
    if (out.size() < least) throw UsageError("missing argument");
    if (out.size() > most) throw UsageError("extra argument \"" + out[most] + "\"");
    return out;
}

void complain(std::string_view command, std::string_view message) {
    // With no command name, the space is left out: "palvoritenda-db: a command is missing".
    std::cerr << "palvoritenda-db" << (command.empty() ? "" : " ") << command << ": " << message
              << '\n';
}
} // namespace pdb

static void usage(std::ostream& out) {
    // Sorting a copy leaves the registry's own order untouched.
    auto cmds = pdb::registry();
    std::sort(cmds.begin(), cmds.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    out << "usage: palvoritenda-db COMMAND ARGS...\n";
    for (const auto& c : cmds)
        out << "  palvoritenda-db " << c.usage << "\n";
    out << "  palvoritenda-db --version\n"
           "A statement given as \"-\" is read from standard input.\n"
           "Commands that change files lock the data folder, those that read share it.\n"
           "Exit status:\n"
        << "  " << pdb::kDone << "  done\n"
        << "  " << pdb::kFailed << "  failed (the reason on standard error); check: damage found\n"
        << "  " << pdb::kUsage
        << "  wrong command line: unknown command or option, missing or extra argument\n"
        << "  " << pdb::kCancelled << "  backup or restore cancelled at a volume question\n"
        << "  " << pdb::kFolderInUse
        << "  the data folder is in use by another program; nothing was done\n"
        << "  " << pdb::kChangeWaiting
        << "  check: an interrupted change waits, undone at the next opening for writing\n";
}

// A restore interrupted in a folder the command names is finished, or undone, before
// the command reads or writes that folder; one that can be neither stops the command.
static bool recoverRestores(const pdb::Args& args) {
    // Only arguments that are existing folders and contain the restore marker file are handled.
    for (const auto& a : args) {
        std::error_code ec;
        if (!std::filesystem::is_directory(a, ec)) continue;
        if (!std::filesystem::exists(std::filesystem::path(a) / ".palvoritenda-restore", ec))
            continue;
        // Under the folder's lock: a restore under way in another program is its own.
        const auto lock =
            pdb::lockFolder(a, dbase::FolderLock::Mode::Exclusive, "restore recovery");
        // The exclusive lock is held only for this folder's recovery and is released at the end of
        // each iteration.
        auto r = backup::recoverRestore(a);
        // A recovery that failed stops everything before the command itself runs.
        if (r.outcome == backup::Recovery::Failed) {
            pdb::complain("", a + ": " + r.message);
            return false;
        }
        if (r.outcome == backup::Recovery::Finished)
            pdb::complain("", a + ": an interrupted restore was finished");
        if (r.outcome == backup::Recovery::Undone)
            pdb::complain("", a + ": an interrupted restore was undone (" + r.message + ")");
    }
    return true;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        pdb::complain("", "a command is missing");
        usage(std::cerr);
        return pdb::kUsage;
    }
    std::string name = argv[1];
    // The comma operator prints the usage and then returns kDone.
    if (name == "help" || name == "--help" || name == "-h") return usage(std::cout), pdb::kDone;
    if (name == "--version") {
        std::cout << "palvoritenda-db " << PALVORITENDA_VERSION << '\n';
        return pdb::kDone;
    }
    pdb::Args args(argv + 2, argv + argc);
    // The first registered command with this name runs. Recovery sits inside the try, so a folder
    // that is in use during recovery also exits with kFolderInUse.
    for (const auto& c : pdb::registry()) {
        if (c.name != name) continue;
        try {
            if (!recoverRestores(args)) return pdb::kFailed;
            return c.run(args);
        } catch (const pdb::UsageError& e) {
            pdb::complain(name, e.what());
            std::cerr << "usage: palvoritenda-db " << c.usage << '\n';
            return pdb::kUsage;
        } catch (const pdb::FolderInUse& e) {
            pdb::complain(name, e.what());
            return pdb::kFolderInUse;
        } catch (const std::exception& e) {
            pdb::complain(name, e.what());
            return pdb::kFailed;
        }
    }
    // A name starting with '-' is called an option, anything else a command. Both cases exit with
    // kUsage after the full usage text.
    pdb::complain("", (name.starts_with("-") ? "unknown option " : "unknown command ") +
                          ("\"" + name + "\""));
    usage(std::cerr);
    return pdb::kUsage;
}
