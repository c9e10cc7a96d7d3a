/*
 * Downloads one HTTP or HTTPS address into a file through a QSaveFile, so the target is replaced
 * only when the whole body has arrived. writeBody streams each chunk into the save file through a
 * Sink. The Sink counts the bytes and records whether the size limit or a disk write ended the
 * transfer. fetchFile sets up a shared Session and runs it. It then maps the outcome (stop, size,
 * write error, curl error, non-2xx status or failed commit) to the Result's status and message.
 */
#include "net/fetch.h"

#include "net/curl_session.h"

#include <QSaveFile>

namespace net {

namespace {

// writeBody reaches the Sink through CURLOPT_WRITEDATA. Its two flags let fetchFile tell which
// kind of abort ended a transfer.
struct Sink {
    QSaveFile* out;
    qint64 written = 0;
    qint64 limit = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* userdata) {
    auto* sink = static_cast<Sink*>(userdata);
    const qint64 n = qint64(size * count);
    // The check comes before the write, so the file never holds more than limit bytes. With the
    // default 1024 * 1024, a chunk that would take written past 1048576 is refused. Returning 0
    // instead of the chunk size makes libcurl abort with a write error.
    if (sink->written + n > sink->limit) {
        sink->tooLarge = true;
        return 0;
    }
    if (sink->out->write(data, n) != n) {
        sink->writeFailed = true;
        return 0;
    }
    sink->written += n;
    return size_t(n);
}

// The status defaults to Failed; FileError is passed only for local file problems.
Result failure(QString message, Status status = Status::Failed) {
    Result r;
    r.status = status;
    r.error = std::move(message);
    return r;
}

} // namespace

Result fetchFile(const QString& address, const QString& file, const StopFlag* stop,
                 const FetchLimits& limits) {
    // The file is opened before any network work, so a folder that cannot be written fails without
    // sending a request.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return failure(QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()),
                       Status::FileError);

    detail::Session session(stop);
    CURL* h = session.handle();
    if (!h) return failure(QStringLiteral("Cannot start the HTTP client"));
    const QByteArray url = address.toUtf8();
    Sink sink{&out, 0, limits.maxBody};
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // An address from the network must never read a local file or speak
    // another protocol, whether given first or through a redirection.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.maxRedirects);
    // This lets libcurl refuse a body over the limit by itself, reported as
    // CURLE_FILESIZE_EXCEEDED. writeBody applies the same limit to each chunk.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBody));
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Palvoritenda");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

    const CURLcode code = session.perform();
    if (code != CURLE_OK) {
        // Cancelling drops the temporary file, so `file` keeps its previous content.
        out.cancelWriting();
        // A stop ends the transfer through the progress check, never in a write.
        const Status ended = session.stopped() ? Status::Stopped : Status::Failed;
        // The size case is tested first and keeps the Stopped or Failed status. Only a real disk
        // write error becomes FileError.
        if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return failure(QStringLiteral("Response larger than %1 bytes").arg(limits.maxBody),
                           ended);
        if (sink.writeFailed)
            return failure(QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()),
                           Status::FileError);
        return failure(QString::fromStdString(session.message(code)), ended);
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // A missing code (0) lands here too. A 404 at the end of the redirections, for example, gives
    // "HTTP status 404".
    if (status < 200 || status > 299) {
        out.cancelWriting();
        return failure(QStringLiteral("HTTP status %1").arg(status));
    }
    // Flushed first: QSaveFile's commit would put the file in place even
    // when its last buffered bytes could not be written (a full disk).
    const bool flushed = out.flush();
    if (!flushed || !out.commit()) {
        const QString why = QStringLiteral("Cannot write %1: %2").arg(file, out.errorString());
        if (!flushed) out.cancelWriting();
        return failure(why, Status::FileError);
    }
    Result r;
    r.status = Status::Ok;
    return r;
}

} // namespace net
