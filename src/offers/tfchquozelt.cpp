/*
 * A small modal dialog that edits one integer, the offer's number on the offers site. The caller
 * sets the starting value with setNumber, runs the dialog, then reads accepted() and number().
 * Each opening that is not spontaneous clears the accepted flag and puts the current number,
 * selected, in the box. OK stores the typed integer and closes; Retour closes and leaves number_
 * as it was.
 */
#include "offers/tfchquozelt.h"

#include "store/money.h"
#include "ui/builders.h"
#include "ui/spoken.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace offers {

namespace {

// What a screen reader says for the controls of the window.
const ui::Spoken spokenNames[] = {
    {"enumquozelt", QString::fromUtf8("Numéro")},
};

} // namespace

TfChQuozelt::TfChQuozelt(QWidget* parent) : QDialog(parent) {
    ui::modalWindow(this, "TfChQuozelt", "Numero Quozelt");
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    numberBox_ = ui::lineEdit(panel, "enumquozelt", 6);
    auto* row = new QHBoxLayout(panel);
    row->addWidget(new QLabel(QString::fromUtf8("Numéro"), panel));
    row->addWidget(numberBox_, 1);

    auto* ok = ui::button(this, "SOK", "OK");
    ok->setDefault(true);
    auto* back = ui::button(this, "sretour", "Retour");
    back->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TfChQuozelt::SOKClick);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    ui::panelAboveButtons(this, panel, {ok, back});
    resize(260, 120);
    ui::nameControls(this, spokenNames);
}

void TfChQuozelt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show, such as a window restored from the task bar, skips the reset so the
    // typed text stays.
    if (event->spontaneous()) return;
    accepted_ = false;
    numberBox_->setText(QString::number(number_));
    numberBox_->selectAll();
    numberBox_->setFocus();
}

void TfChQuozelt::SOKClick() {
    // Text that is not a number keeps the dialog open, without a word.
    if (!store::isInteger(numberBox_->text())) return;
    // The text is trimmed before the conversion, so " 42 " is stored as 42; store::isInteger has
    // already accepted it.
    number_ = numberBox_->text().trimmed().toLongLong();
    accepted_ = true;
    accept();
}

} // namespace offers
