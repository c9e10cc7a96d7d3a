// The last step of a restore: the archive's files, complete in the staging folder, take
// the place of the target's. A marker written before the first rename says the swap
// is to be finished; recoverRestore() finishes it after a crash, or throws away a
// staging folder that never got its marker.
//
// <target>/.palvoritenda-restore/
//     new/    the archive's files, each complete and flushed
//     old/    the target's files put aside during the swap
//     swap    the marker: the files coming in and the files leaving

#include "backup/archive_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace backup {

namespace {

constexpr std::string_view kMarkerHeading = "palvoritenda restore swap";

void step(std::string_view what) {
    if (restoreStepHook) restoreStepHook(what);
}

// Present as a name, whatever it is (a dangling link too).
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

struct Plan {
    fs::path target, root;
    std::vector<std::string> incoming; // the archive's files, in staging/new
    std::vector<std::string> leaving;  // further files of the target that go with the swap
};

struct Failure {
    std::string name;
    int error = 0;
};

bool move(const fs::path& from, const fs::path& to, const std::string& name, Failure& failure) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    failure = {name, ec.value()};
    return false;
}

// Every step can be taken again after a crash: a file already placed is no longer in
// new/, and a file put aside is never put aside twice.
bool rollForward(const Plan& plan, Failure& failure) {
    const fs::path fresh = plan.root / "new", old = plan.root / "old";
    auto aside = [&](const std::string& name) {
        if (!present(plan.target / name) || present(old / name)) return true;
        if (!move(plan.target / name, old / name, name, failure)) return false;
        step("aside");
        return true;
    };
    for (const auto& name : plan.incoming) {
        // Once placed, the name in the target is the new file: it stays.
        if (!present(fresh / name)) continue;
        if (!aside(name)) return false;
        if (!move(fresh / name, plan.target / name, name, failure)) return false;
        step("placed");
    }
    for (const auto& name : plan.leaving)
        if (!aside(name)) return false;
    return true;
}

// Puts back what rollForward() moved: the archive's files into new/, the old ones
// into the target.
bool rollBack(const Plan& plan, Failure& failure) {
    const fs::path fresh = plan.root / "new", old = plan.root / "old";
    bool ok = true;
    for (const auto& name : plan.incoming)
        if (!present(fresh / name) && present(plan.target / name))
            ok = move(plan.target / name, fresh / name, name, failure) && ok;
    auto back = [&](const std::string& name) {
        if (present(old / name)) ok = move(old / name, plan.target / name, name, failure) && ok;
    };
    for (const auto& name : plan.incoming)
        back(name);
    for (const auto& name : plan.leaving)
        back(name);
    return ok;
}

// The swap is over (either way): the marker goes first, then the rest of the folder.
void clear(const Plan& plan) {
    syncFolder(plan.target);
    std::error_code ec;
    fs::remove(plan.root / "swap", ec);
    syncFolder(plan.root);
    step("unmarked");
    fs::remove_all(plan.root, ec);
    syncFolder(plan.target);
    step("cleaned");
}

bool writeMarker(const Plan& plan, Failure& failure) {
    const fs::path temp = plan.root / "swap.tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    auto failed = [&] {
        failure = {"swap", errno};
        if (f) std::fclose(f);
        return false;
    };
    if (!f) return failed();
    std::string text = std::string(kMarkerHeading) + "\n";
    for (const auto& name : plan.incoming)
        text += "in " + name + "\n";
    for (const auto& name : plan.leaving)
        text += "out " + name + "\n";
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0)
        return failed();
#ifndef _WIN32
    if (::fsync(fileno(f)) != 0) return failed();
#endif
    int closed = std::fclose(f);
    f = nullptr;
    if (closed != 0) return failed();
    if (!move(temp, plan.root / "swap", "swap", failure)) return false;
    if (!syncFolder(plan.root)) return failed();
    return true;
}

bool readMarker(const fs::path& marker, Plan& plan) {
    std::ifstream in(marker, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kMarkerHeading) return false;
    while (std::getline(in, line)) {
        auto space = line.find(' ');
        if (space == std::string::npos) return false;
        auto kind = line.substr(0, space);
        auto name = line.substr(space + 1);
        // Only names a restore could have written: nothing outside the target moves.
        if (restoredName(name) != name) return false;
        if (kind == "in")
            plan.incoming.push_back(name);
        else if (kind == "out")
            plan.leaving.push_back(name);
        else
            return false;
    }
    return in.eof();
}

} // namespace

Staging::Staging(fs::path target, std::vector<std::string> replaced)
    : target_(std::move(target)), root_(target_ / std::string(kStagingFolder)) {
    for (auto& name : replaced)
        if (restoredName(name) == name) replaced_.push_back(std::move(name));
}

Staging::~Staging() {
    if (!created_ || swapped_) return;
    std::error_code ec;
    fs::remove_all(root_, ec);
}

bool Staging::create(Run& run) {
    std::error_code ec;
    if (!fs::create_directory(root_, ec)) {
        // A folder of that name outlived its restore's recovery: not ours to reuse.
        return run.failSystem(ErrorCode::CannotWriteFile, root_.string(), ec ? ec.value() : EEXIST);
    }
    created_ = true;
    if (!fs::create_directory(root_ / "new", ec) || !fs::create_directory(root_ / "old", ec))
        return run.failSystem(ErrorCode::CannotWriteFile, root_.string(), ec.value());
    return true;
}

fs::path Staging::fileFor(const std::string& name) {
    if (std::find(incoming_.begin(), incoming_.end(), name) == incoming_.end())
        incoming_.push_back(name);
    return root_ / "new" / name;
}

bool Staging::swapIn(Run& run) {
    Plan plan{target_, root_, incoming_, {}};
    for (const auto& name : replaced_)
        if (std::find(incoming_.begin(), incoming_.end(), name) == incoming_.end())
            plan.leaving.push_back(name);
    // A folder in the way would be moved aside whole: refuse before anything moves.
    for (const auto* names : {&plan.incoming, &plan.leaving})
        for (const auto& name : *names) {
            std::error_code ec;
            if (fs::is_directory(fs::symlink_status(target_ / name, ec)))
                return run.failSystem(ErrorCode::OverwritingFileFailed, name, EISDIR);
        }
    Failure failure;
    if (!syncFolder(root_ / "new"))
        return run.failSystem(ErrorCode::CannotWriteFile, (root_ / "new").string(), errno);
    if (!writeMarker(plan, failure))
        return run.failSystem(ErrorCode::CannotWriteFile, (root_ / failure.name).string(),
                              failure.error);
    step("marked");
    if (!rollForward(plan, failure)) {
        // Not a crash: the old files can go back at once.
        Failure ignored;
        if (!rollBack(plan, ignored)) {
            // Leave the marker: the next recovery finishes or undoes the swap.
            swapped_ = true;
            return run.failSystem(ErrorCode::OverwritingFileFailed, failure.name, failure.error);
        }
        clear(plan);
        swapped_ = true;
        return run.failSystem(ErrorCode::OverwritingFileFailed, failure.name, failure.error);
    }
    clear(plan);
    swapped_ = true;
    return true;
}

RecoveryResult recoverRestore(const fs::path& folder) {
    Plan plan{folder, folder / std::string(kStagingFolder), {}, {}};
    if (!present(plan.root)) return {Recovery::Nothing, {}};
    std::error_code ec;
    if (!present(plan.root / "swap")) {
        // The restore stopped before its swap (the target has its old files) or after
        // it (the new ones): either way what is left is of no use.
        fs::remove_all(plan.root, ec);
        syncFolder(folder);
        if (ec)
            return {Recovery::Failed,
                    "Cannot remove " + plan.root.string() + ": " + systemReason(ec.value())};
        return {Recovery::Discarded, {}};
    }
    if (!readMarker(plan.root / "swap", plan))
        return {Recovery::Failed, "Cannot finish an interrupted restore: " +
                                      (plan.root / "swap").string() + " is damaged"};
    Failure failure;
    if (rollForward(plan, failure)) {
        clear(plan);
        return {Recovery::Finished, {}};
    }
    std::string why = "Cannot finish an interrupted restore: " + failure.name + ": " +
                      systemReason(failure.error);
    Failure ignored;
    if (rollBack(plan, ignored)) {
        clear(plan);
        return {Recovery::Undone, why};
    }
    return {Recovery::Failed, why};
}

} // namespace backup
