#pragma once
// One import run: the site's base address, the numbers to fetch, each record
// downloaded into the data folder and imported, with the retry rule. The run
// is driven by the window thread's event loop: each download waits on a
// worker thread, so the window repaints and a stop takes effect meanwhile.

#include "import/hosts.h"
#include "import/offer_import.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QTimer;

namespace net {
class Background;
struct Result;
} // namespace net

namespace store {
class Database;
}

namespace import {

enum class RunMode { List, Range, Update };

// What the page prepares before the window opens.
struct RunPlan {
    RunMode mode = RunMode::List;
    ImportOptions options; // the origin and the accepted types
    QList<qint64> numbers; // list mode
    qint64 first = 0;      // range and update modes, both included
    qint64 last = 0;       // update mode: read from the index record
};

// The record file of site number n for an origin ("F1234.txt", "B1234.txt").
QString recordFileName(bool belgian, qint64 number);
// The redirection file's bytes read from the last to the first, the k-th
// byte minus k giving the k-th character of the address.
QString unscramble(const QByteArray& bytes);

// The base address of the record files of each origin, kept for the rest of
// the application's run once a redirection file gave one.
class SiteBases {
public:
    std::optional<QString> kept(bool belgian) const { return belgian ? belgian_ : french_; }
    void keep(bool belgian, const QString& base) { (belgian ? belgian_ : french_) = base; }
    void clear() {
        french_.reset();
        belgian_.reset();
    }

private:
    std::optional<QString> french_, belgian_;
};

class ImportRun : public QObject {
    Q_OBJECT
public:
    ImportRun(store::Database& db, const Hosts& hosts, SiteBases& bases, QObject* parent = nullptr);
    ~ImportRun() override;

    // Starts the run; finished() follows once it has ended.
    void start(const RunPlan& plan);
    // "Arreter": no other number is downloaded, and a download under way ends.
    void stop();
    bool running() const { return running_; }
    int imported() const { return imported_; }
    // Records not stored because their site number is out of range.
    int refused() const { return refused_; }
    // Set when the run ended because a downloaded file could not be written
    // to the data folder: what could not be written, and why.
    QString writeFailure() const { return writeFailure_; }

signals:
    // The number being fetched (list mode: its position in the list).
    void progress(qint64 value);
    // Update mode: the index record told the last number.
    void rangeKnown(qint64 first, qint64 last);
    // What the window shows; while a download waits, again every second.
    void info(const QString& line1, const QString& line2);
    void finished();

private:
    enum class Step { Redirection, Index, Record };

    void fetch(Step step, const QString& address, const QString& file, const QString& what);
    void waiting();
    void fetched(const net::Result& result);
    void baseReady(const QString& base);
    void nextPass();
    bool advance(qint64& value);
    void finish();
    QString dataFile(const QString& name) const;

    store::Database& db_;
    const Hosts& hosts_;
    SiteBases& bases_;
    net::Background* background_;
    QTimer* waitTimer_;
    QString fetching_; // what the download under way is, shown with the wait
    int waitedSeconds_ = 0;
    std::unique_ptr<OfferImporter> importer_;

    RunPlan plan_;
    QString base_;
    Step step_ = Step::Record;
    QString file_;
    qint64 current_ = 0;
    qint64 number_ = 0;
    int position_ = 0;
    int retry_ = 0;
    bool lastWritten_ = false;
    bool stopRequested_ = false;
    bool running_ = false;
    int imported_ = 0;
    int refused_ = 0;
    QString writeFailure_;
};

} // namespace import
