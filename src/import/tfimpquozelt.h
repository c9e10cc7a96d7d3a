#pragma once
// "Import fiche produit Quozelt": the progress window that drives one import
// run while it is open. The page sets the plan, then shows it modally; the
// run starts when the window is shown and ends with a message; the window
// stays open until the user closes it.

#include "import/importrun.h"
#include "ui/services.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace import {

class Tfimpquozelt : public QDialog {
    Q_OBJECT
public:
    Tfimpquozelt(const ui::Services& services, const Hosts& hosts, SiteBases& bases,
                 QWidget* parent = nullptr);

    void setPlan(const RunPlan& plan) { plan_ = plan; }
    ImportRun& run() const { return *run_; }
    bool running() const { return run_->running(); }
    // The run of the last opening has ended.
    bool finished() const { return finished_; }

    // sretour, Escape and the close box: during a run the window closes once
    // the run has ended and its message was seen.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void runEnded();

    const ui::Services& services_;
    const Hosts& hosts_;
    RunPlan plan_;
    ImportRun* run_;
    bool startPending_ = false;
    bool finished_ = false;
    bool closeRequested_ = false;

    QLabel* labinfo1_;
    QLabel* labinfo2_;
    QProgressBar* progress_;
    QPushButton* stop_;
};

} // namespace import
