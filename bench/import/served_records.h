#pragma once
// Offer records as the site serves them, written to a folder and served from
// 127.0.0.1 by a real server process (python3's http.server), for the import
// benchmarks.

#include <cstdio>
#include <filesystem>
#include <sys/types.h>

namespace benchimport {

// Records as the site writes them (Windows-1252, CR LF), site numbers
// 1..n, as F1.txt .. Fn.txt.
void writeRecords(const std::filesystem::path& dir, int n);

// python3's http.server on a free port of 127.0.0.1, serving `root`,
// until destroyed. port() is 0 when it did not start. HTTP/1.1 keeps a
// client's connection open between requests; HTTP/1.0 closes it after each.
class RecordServer {
public:
    explicit RecordServer(const std::filesystem::path& root, const char* protocol = "HTTP/1.0");
    ~RecordServer();
    RecordServer(const RecordServer&) = delete;
    RecordServer& operator=(const RecordServer&) = delete;
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr; // its standard output
    int port_ = 0;
};

} // namespace benchimport
