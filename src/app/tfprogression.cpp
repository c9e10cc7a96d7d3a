/*
 * A progress window for long work: begin() resets and shows it with a cancel callback,
 * setProgress() moves the bar, and end() drops the callback and hides it. A cancel from the button
 * or the close box goes through reject(), which calls the callback once and leaves the window up
 * until the work itself calls end().
 */
#include "app/tfprogression.h"

#include "ui/builders.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

TfProgression::TfProgression(QWidget* parent) : QDialog(parent) {
    setObjectName("TfProgression");
    setWindowTitle("Sauvegarde");
    setWindowModality(Qt::ApplicationModal);
    caption_ = new QLabel(this);
    caption_->setObjectName("labprogression");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("ProgressBar1");
    // The 0 to 1000 range matches the per-mille values setProgress computes.
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    bar_->setMinimumWidth(360);
    cancel_ = ui::button(this, "BAnnuler", "Annuler");
    // The button takes the same path as the close box, so the callback is called from one place
    // only.
    connect(cancel_, &QPushButton::clicked, this, &TfProgression::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(caption_);
    column->addWidget(bar_);
    column->addLayout(buttons);
}

void TfProgression::begin(const QString& title, const QString& caption,
                          std::function<void()> onCancel) {
    setWindowTitle(title);
    caption_->setText(caption);
    bar_->setValue(0);
    cancel_->setEnabled(true);
    onCancel_ = std::move(onCancel);
    // Reset so that a window reused for the next backup or restore accepts a new cancel.
    cancelled_ = false;
    show();
}

// Six gigabytes done of twelve gives 6e9 * 1000 / 12e9 = 500; done beyond total is clamped to
// 1000, and a zero total shows 0.
void TfProgression::setProgress(std::uint64_t done, std::uint64_t total) {
    // Per mille, so that sizes beyond an int fit the bar.
    bar_->setValue(total ? int(std::min<std::uint64_t>(done, total) * 1000 / total) : 0);
}

void TfProgression::end() {
    // With no callback, reject() returns at once, so a cancel arriving after the work ended calls
    // nothing.
    onCancel_ = nullptr;
    hide();
}

// QDialog::reject is not called, so the window stays shown; a second press is ignored through
// cancelled_.
void TfProgression::reject() {
    // The close box and "Annuler" both stop the work; the window goes when it has.
    if (!onCancel_ || cancelled_) return;
    cancelled_ = true;
    cancel_->setEnabled(false);
    caption_->setText(QString::fromUtf8("Arrêt en cours..."));
    onCancel_();
}

} // namespace app
