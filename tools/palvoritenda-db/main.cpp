// palvoritenda-db: support and scripting tool over a data folder's files.

#include "backup/archive.h"
#include "command.h"
#include "lock.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>

namespace pdb {
std::vector<Command>& registry() {
    static std::vector<Command> commands;
    return commands;
}
} // namespace pdb

static int usage(std::ostream& out) {
    auto cmds = pdb::registry();
    std::sort(cmds.begin(), cmds.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    out << "usage: palvoritenda-db COMMAND ARGS...\n";
    for (const auto& c : cmds)
        out << "  palvoritenda-db " << c.usage << "\n";
    out << "Commands that change files lock the data folder, those that read share it;\n"
           "a command that finds it held by another program exits with status "
        << pdb::kFolderInUse << ".\n";
    return 2;
}

// A restore interrupted in a folder the command names is finished, or undone, before
// the command reads or writes that folder; one that can be neither stops the command.
static bool recoverRestores(const pdb::Args& args) {
    for (const auto& a : args) {
        std::error_code ec;
        if (!std::filesystem::is_directory(a, ec)) continue;
        if (!std::filesystem::exists(std::filesystem::path(a) / ".palvoritenda-restore", ec))
            continue;
        // Under the folder's lock: a restore under way in another program is its own.
        const auto lock =
            pdb::lockFolder(a, dbase::FolderLock::Mode::Exclusive, "restore recovery");
        auto r = backup::recoverRestore(a);
        if (r.outcome == backup::Recovery::Failed) {
            std::cerr << "palvoritenda-db: " << a << ": " << r.message << "\n";
            return false;
        }
        if (r.outcome == backup::Recovery::Finished)
            std::cerr << "palvoritenda-db: " << a << ": an interrupted restore was finished\n";
        if (r.outcome == backup::Recovery::Undone)
            std::cerr << "palvoritenda-db: " << a << ": an interrupted restore was undone ("
                      << r.message << ")\n";
    }
    return true;
}

int main(int argc, char** argv) {
    if (argc < 2) return usage(std::cerr);
    std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") return usage(std::cout), 0;
    pdb::Args args(argv + 2, argv + argc);
    for (const auto& c : pdb::registry()) {
        if (c.name != name) continue;
        try {
            if (!recoverRestores(args)) return 1;
            return c.run(args);
        } catch (const pdb::FolderInUse& e) {
            std::cerr << "palvoritenda-db " << name << ": " << e.what() << "\n";
            return pdb::kFolderInUse;
        } catch (const std::exception& e) {
            std::cerr << "palvoritenda-db " << name << ": " << e.what() << "\n";
            return 1;
        }
    }
    std::cerr << "palvoritenda-db: unknown command \"" << name << "\"\n";
    return usage(std::cerr);
}
