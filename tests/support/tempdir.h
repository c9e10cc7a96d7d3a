/*
 * Gives each test its own folder under the system temp directory, made with mkdtemp and removed
 * with all its contents when the TempDir is destroyed. Small helpers read and write whole files as
 * raw bytes, build paths to the fixture files and to built programs from compile-time roots, and
 * run shell commands. run and shellQuote work together: any path put into a command line is quoted
 * first, so blanks or quotes in it cannot split the argument.
 */
#pragma once
// A fresh folder per test, removed afterwards; and small file helpers.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>

namespace testsupport {

class TempDir {
public:
    TempDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "palvoritenda-XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        // Without a folder no test can run, so the run stops here.
        if (!made) std::abort();
        path_ = made;
    }
    ~TempDir() {
        std::error_code ec;
        // Gives the owner's rights back on the top folder first, in case a test removed them, so
        // remove_all can list and delete inside. Errors go to ec, so the destructor never throws.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A missing or unreadable file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::filesystem::path fixture(const std::string& rel) {
    return std::filesystem::path(PALVORITENDA_FIXTURES) / rel;
}

inline std::filesystem::path binary(const std::string& name) {
    return std::filesystem::path(PALVORITENDA_BIN) / name;
}

// Runs a shell command; returns its standard output and sets the exit status.
inline std::string run(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = ::pclose(p);
    // A command ended by a signal reports -1.
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // A quote cannot sit inside single quotes, so it closes the quoting, adds an escaped quote
        // and reopens: it's becomes 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

} // namespace testsupport
