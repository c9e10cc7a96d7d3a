#include "served_records.h"

#include <QFile>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace benchimport {

namespace {

const char* kBrands[] = {"Danone", "L'Oréal", "Nestlé", "Lu", "Bonduelle", "Ariel", "Gillette"};
const char* kTypes[] = {"1er produit remboursé", "Satisfait ou remboursé", "Partiel", "Remise"};
const char* kAddresses[] = {"SOGEC OPERATION PRINCIPALE\r\nBP 12\r\n13100 AIX",
                            "SOFRAP\r\n77330 OZOIR-LA-FERRIERE", "FACILITY\r\nCS 1\r\n75000 PARIS",
                            "HIGHCO\r\nZI DE MITRY"};

// http.server's own handler with its answers sent at once (TCP_NODELAY):
// its headers and body are two writes, and on a kept connection the body
// would otherwise wait for the client's delayed acknowledgement.
const char* kServer = R"(
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = sys.argv[2]
    disable_nagle_algorithm = True
    def log_message(self, *args):
        pass
handler = functools.partial(Handler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print("Serving HTTP on 127.0.0.1 port %d" % server.server_address[1])
server.serve_forever()
)";

} // namespace

void writeRecords(const fs::path& dir, int n) {
    fs::create_directories(dir);
    for (int i = 1; i <= n; ++i) {
        std::string r = std::to_string(i) + "#x#2027-" + std::to_string(1 + i % 12) + "-15#" +
                        kBrands[i % 7] + "#Produit " + std::to_string(i) + "#Rayon frais#" +
                        kTypes[i % 4] + "#x#" + kAddresses[i % 4] + "#3 0123456 " +
                        std::to_string(100000 + i) + "\r\n30123456" + std::to_string(10000 + i) +
                        "#Oui#Acheter deux produits\r\nTicket entouré#1#Offre limitée\r\n";
        QFile f(QString::fromStdString((dir / ("F" + std::to_string(i) + ".txt")).string()));
        f.open(QIODevice::WriteOnly);
        f.write(QString::fromStdString(r).toLatin1());
    }
}

RecordServer::RecordServer(const fs::path& root, const char* protocol) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::fflush(stdout); // else the child writes our buffered lines again
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        // Its tracebacks (a client gone before the answer) are noise here.
        if (FILE* null = std::fopen("/dev/null", "w")) ::dup2(::fileno(null), 2);
        const std::string dir = root.string();
        ::execl("/usr/bin/python3", "python3", "-u", "-c", kServer, dir.c_str(), protocol,
                (char*)nullptr);
        ::_exit(127);
    }
    ::close(fds[1]);
    // Kept open while it runs: a write of its own to a closed pipe could end it.
    out_ = ::fdopen(fds[0], "r");
    char line[256] = {};
    // "Serving HTTP on 127.0.0.1 port N"
    if (std::fgets(line, sizeof line, out_)) {
        const char* p = std::strstr(line, "port ");
        if (p) port_ = std::atoi(p + 5);
    }
}

RecordServer::~RecordServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    std::fclose(out_);
}

} // namespace benchimport
