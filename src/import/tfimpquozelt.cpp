/*
 * Drives one import run from a modal progress window. The constructor builds the labels, the
 * progress bar and the two buttons, and wires the ImportRun's signals to them. Each showing resets
 * the window through FormShow, sizes the bar from the plan given beforehand with setPlan, and
 * queues the start of the run so it begins after the window is drawn. When the run ends, runEnded
 * hides the stop button and reports the number of imported offers, the refused records and any
 * write failure. A close asked for during a run is held in closeRequested_ and carried out after
 * that final message.
 */
#include "import/tfimpquozelt.h"

#include "store/database.h"
#include "ui/builders.h"
#include "ui/prompts.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace import {

// run_ is a child of the dialog, so it lives as long as the window. The plan is not given here: it
// comes through setPlan before each showing.
Tfimpquozelt::Tfimpquozelt(const ui::Services& services, const Hosts& hosts, SiteBases& bases,
                           QWidget* parent)
    : QDialog(parent), services_(services), hosts_(hosts),
      run_(new ImportRun(services.db, hosts, bases, this)) {
    ui::modalWindow(this, "Tfimpquozelt", "Import fiche produit Quozelt");
    auto* panel = new QWidget(this);
    labinfo1_ = new QLabel(panel);
    labinfo1_->setObjectName("labinfo1");
    labinfo2_ = new QLabel(panel);
    labinfo2_->setObjectName("labinfo2");
    // Dark text: white would vanish on the pale gradient behind it.
    for (QLabel* l : {labinfo1_, labinfo2_})
        l->setMinimumWidth(360);
    progress_ = new QProgressBar(panel);
    progress_->setObjectName("ProgressBar1");
    auto* column = new QVBoxLayout(panel);
    column->addWidget(labinfo1_);
    column->addWidget(labinfo2_);
    column->addWidget(progress_);

    stop_ = ui::button(this, "barretfermer", "Arreter", "Arreter l'importation");
    auto* back = ui::button(this, "sretour", "Retour", "Fermer cet ecran");
    for (QPushButton* b : {stop_, back})
        b->setAutoDefault(false);
    ui::panelAboveButtons(this, panel, {stop_, back});
    // Stop only asks the run to end. The run still emits finished, so runEnded reports what was
    // imported before the stop.
    connect(stop_, &QPushButton::clicked, run_, &ImportRun::stop);
    // This goes through the overridden reject, which holds back the close while a run is going.
    connect(back, &QPushButton::clicked, this, &Tfimpquozelt::reject);

    connect(run_, &ImportRun::info, this, [this](const QString& a, const QString& b) {
        labinfo1_->setText(a);
        labinfo2_->setText(b);
    });
    // Progress values are cast to int. The range set in FormShow or by rangeKnown has to be in the
    // same units as these values.
    connect(run_, &ImportRun::progress, this, [this](qint64 v) { progress_->setValue(int(v)); });
    connect(run_, &ImportRun::rangeKnown, this, [this](qint64 first, qint64 last) {
        // A reversed range is ignored. The range set before (0..100, or the plan's range) stays in
        // place.
        if (last >= first) progress_->setRange(int(first), int(last));
    });
    connect(run_, &ImportRun::finished, this, &Tfimpquozelt::runEnded);
}

// FormShow is called after the base class has handled the event, so the window is already being
// shown when it runs.
void Tfimpquozelt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void Tfimpquozelt::FormShow() {
    // finished_ and closeRequested_ are reset at each showing, so finished() and a close request
    // only concern this opening.
    setWindowTitle("Import fiche produit Quozelt (" + hosts_.french + ")");
    finished_ = false;
    closeRequested_ = false;
    labinfo1_->clear();
    labinfo2_->clear();
    stop_->show();
    // This is the default range. It is replaced for a list (one step per number, so 12 numbers
    // give 1..12) or for a range whose last value is not below its first.
    progress_->setRange(0, 100);
    if (plan_.mode == RunMode::List)
        progress_->setRange(1, int(plan_.numbers.size()));
    else if (plan_.mode == RunMode::Range && plan_.last >= plan_.first)
        progress_->setRange(int(plan_.first), int(plan_.last));
    progress_->reset();
    // startPending_ stops a second show event, arriving before the queued call runs, from queuing
    // a second start.
    if (startPending_) return;
    startPending_ = true;
    // Once per opening, after the window has been drawn.
    QMetaObject::invokeMethod(
        this,
        [this] {
            startPending_ = false;
            // The window may have been closed before this queued call ran, or a run may still be
            // going. In either case nothing starts.
            if (isVisible() && !run_->running()) run_->start(plan_);
        },
        Qt::QueuedConnection);
}

namespace {

// Said after the count when records were not stored for their site number.
QString refusedSentence(int refused) {
    // When nothing was refused, the empty string adds nothing to either message.
    if (refused == 0) return {};
    // The wording follows the count: 1 gives "1 fiche refusée" and 3 gives "3 fiches refusées".
    // The digit limit is the length of largestSiteNumber() written in decimal.
    return QString::fromUtf8("\n%1 %2 refusée%3 : numéro d'offre du site égal à 0, négatif ou de "
                             "plus de %4 chiffres.")
        .arg(refused)
        .arg(refused == 1 ? "fiche" : "fiches")
        .arg(refused == 1 ? "" : "s")
        .arg(QString::number(largestSiteNumber()).size());
}

} // namespace

void Tfimpquozelt::runEnded() {
    finished_ = true;
    stop_->hide();
    const QString count = QString::number(run_->imported());
    const QString refused = refusedSentence(run_->refused());
    // A write failure ended the run, so the error prompt shows how many offers were imported up to
    // that point.
    if (!run_->writeFailure().isEmpty()) {
        services_.prompts.error(
            QString::fromUtf8("Opération Impossible"),
            QString::fromUtf8("Le fichier téléchargé n'a pas pu être enregistré dans le dossier "
                              "des données :\n") +
                run_->writeFailure() + QString::fromUtf8("\n\nL'importation est arrêtée : ") +
                count + QString::fromUtf8(" offres ont été importées.") + refused +
                QString::fromUtf8(" Vérifiez que le dossier est accessible en écriture et que "
                                  "le disque n'est pas plein."));
    } else {
        services_.prompts.information(QString::fromUtf8("Opération terminée"),
                                      QString::fromUtf8("Telechargement terminée:") + count +
                                          QString::fromUtf8(" offres ont été importées") + refused);
    }
    // The prompt above is modal, so a close asked for during the run happens only after the user
    // has dismissed the message.
    if (closeRequested_) QDialog::reject();
}

void Tfimpquozelt::reject() {
    // During a run the close is only recorded; runEnded performs it once the message has been
    // seen.
    if (run_->running()) {
        closeRequested_ = true;
        return;
    }
    QDialog::reject();
}

} // namespace import
