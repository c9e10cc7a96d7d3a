#include "import/importrun.h"

#include "net/background.h"
#include "net/fetch.h"
#include "store/database.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace import {

QString recordFileName(bool belgian, qint64 number) {
    return (belgian ? "B" : "F") + QString::number(number) + ".txt";
}

QString unscramble(const QByteArray& bytes) {
    QByteArray address;
    address.reserve(bytes.size());
    for (qsizetype k = 1; k <= bytes.size(); ++k)
        address += char(quint8(bytes[bytes.size() - k]) - quint8(k));
    return QString::fromLatin1(address);
}

ImportRun::ImportRun(store::Database& db, const Hosts& hosts, SiteBases& bases, QObject* parent)
    : QObject(parent), db_(db), hosts_(hosts), bases_(bases),
      background_(new net::Background(this)), waitTimer_(new QTimer(this)) {
    connect(background_, &net::Background::finished, this, &ImportRun::fetched);
    // A site that stalls keeps a download waiting for half a minute or more.
    waitTimer_->setInterval(1000);
    connect(waitTimer_, &QTimer::timeout, this, &ImportRun::waiting);
}

ImportRun::~ImportRun() = default;

QString ImportRun::dataFile(const QString& name) const {
    return QDir(db_.folder()).filePath(name);
}

void ImportRun::start(const RunPlan& plan) {
    if (running_) return;
    plan_ = plan;
    running_ = true;
    stopRequested_ = false;
    imported_ = 0;
    refused_ = 0;
    retry_ = 0;
    lastWritten_ = false;
    current_ = 0;
    position_ = 0;
    writeFailure_.clear();
    importer_ = std::make_unique<OfferImporter>(db_, plan_.options);
    // Records written in batches (each record whole in any case): a kill
    // loses at most the batch under way, which "Mise à jour des offres"
    // fetches again, since it starts after the highest site number stored.
    importer_->setBatch(kImportBatchRecords, kImportBatchMilliseconds);

    const bool belgian = plan_.options.belgian;
    if (auto kept = bases_.kept(belgian)) return baseReady(*kept);
    const QString name = belgian ? "bquozelt.txt" : "quozelts.txt";
    fetch(Step::Redirection, hosts_.publisher + "/pvd/" + name, dataFile(name),
          QString::fromUtf8("Recherche de l'adresse du site en cours..."));
}

void ImportRun::stop() {
    stopRequested_ = true;
    background_->stop();
}

void ImportRun::fetch(Step step, const QString& address, const QString& file, const QString& what) {
    step_ = step;
    file_ = file;
    fetching_ = what;
    waitedSeconds_ = 0;
    emit info(fetching_, QString());
    waitTimer_->start();
    // One fetch at a time: the one before has ended, so this one starts.
    (void)background_->start(net::fetchJob(address, file));
}

void ImportRun::waiting() {
    // A site that makes us wait: the records already there go to disk meanwhile.
    if (importer_) importer_->flush();
    ++waitedSeconds_;
    emit info(fetching_, QString::fromUtf8("En attente du site depuis %1 s").arg(waitedSeconds_));
}

void ImportRun::fetched(const net::Result& result) {
    waitTimer_->stop();
    switch (step_) {
    case Step::Redirection: {
        QString base;
        if (result.ok()) {
            QFile f(file_);
            if (f.open(QIODevice::ReadOnly)) base = unscramble(f.readAll());
            f.close();
            QFile::remove(file_);
        }
        // Kept only when it gave an address: the next run tries again.
        if (!base.isEmpty())
            bases_.keep(plan_.options.belgian, base);
        else
            base = hosts_.defaultSiteBase();
        if (result.status == net::Status::Stopped) return finish();
        return baseReady(base);
    }
    case Step::Index:
        if (result.ok()) {
            plan_.last = readIndexRecord(file_);
            emit rangeKnown(plan_.first, plan_.last);
        }
        if (result.status == net::Status::FileError) {
            writeFailure_ = QDir::toNativeSeparators(file_) + "\n" + result.error;
            return finish();
        }
        if (result.status == net::Status::Stopped) return finish();
        return nextPass();
    case Step::Record:
        break;
    }

    const QString number = QString::number(number_);
    if (result.ok()) {
        emit info(QString::fromUtf8("Téléchargement effectuée offre:") + number,
                  QStringLiteral("Importation des données"));
        const ImportResult r = importer_->importFile(file_);
        if (r.wellFormed) retry_ = 0;
        lastWritten_ = r.written;
        if (r.written) ++imported_;
        if (r.refused) {
            ++refused_;
            emit info(QString::fromUtf8("Téléchargement effectuée offre:") + number,
                      QString::fromUtf8("Fiche refusée : numéro d'offre du site %1 incorrect")
                          .arg(r.siteNumber));
        }
    } else if (result.status == net::Status::FileError) {
        // Nothing of this record reached the folder or the tables.
        writeFailure_ = QDir::toNativeSeparators(file_) + "\n" + result.error;
        return finish();
    } else {
        emit info(QString::fromUtf8("Téléchargement non effectuée offre:") + number, QString());
    }
    // The events waiting (a click on "Arreter", repainting) come first.
    QMetaObject::invokeMethod(this, &ImportRun::nextPass, Qt::QueuedConnection);
}

void ImportRun::baseReady(const QString& base) {
    base_ = base;
    if (plan_.mode == RunMode::Update) {
        plan_.last = 0; // stays so when the index record cannot be fetched
        return fetch(Step::Index, base_ + "/pvd.txt", dataFile("pvd.txt"),
                     QString::fromUtf8("Recherche du dernier numéro d'offre du site en cours..."));
    }
    QMetaObject::invokeMethod(this, &ImportRun::nextPass, Qt::QueuedConnection);
}

// Moves on when the last record was written or no retry is left; otherwise
// uses the retry and keeps the number.
bool ImportRun::advance(qint64& value) {
    if (lastWritten_ || retry_ <= 0) {
        ++value;
        retry_ = 1;
        return true;
    }
    --retry_;
    return false;
}

void ImportRun::nextPass() {
    if (!running_) return;
    if (stopRequested_) return finish();
    bool again = false;
    if (plan_.mode == RunMode::List) {
        qint64 position = position_;
        again = !advance(position);
        position_ = int(position);
        if (position_ > plan_.numbers.size()) return finish();
        number_ = plan_.numbers[position_ - 1];
        emit progress(position_);
    } else {
        if (plan_.first > plan_.last) return finish();
        if (current_ < plan_.first)
            current_ = plan_.first; // the first number is reached without moving on
        else
            again = !advance(current_);
        emit progress(current_);
        if (current_ > plan_.last) return finish();
        number_ = current_;
    }
    const QString name = recordFileName(plan_.options.belgian, number_);
    fetch(Step::Record, base_ + "/" + name, dataFile(name),
          QString::fromUtf8("Téléchargement de l'offre %1 en cours...%2")
              .arg(QString::number(number_), again ? QStringLiteral(" (nouvel essai)") : ""));
}

void ImportRun::finish() {
    if (!running_) return;
    running_ = false;
    importer_.reset();
    emit finished();
}

} // namespace import
