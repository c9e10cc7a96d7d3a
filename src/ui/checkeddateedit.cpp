/*
 * Puts a check box and a DateBox side by side and forwards the date box's changes and the check
 * box's toggles as this widget's own signals. The date is enabled only while isChecked holds, and
 * with the check box hidden that is always true.
 */
#include "ui/checkeddateedit.h"

#include "ui/datebox.h"

#include <QCheckBox>
#include <QHBoxLayout>

namespace ui {

CheckedDateEdit::CheckedDateEdit(QWidget* parent, bool withCheckBox)
    : QWidget(parent), check_(new QCheckBox(this)), edit_(new DateBox(this)) {
    check_->setObjectName("check");
    edit_->setObjectName("date");
    // The date is set before the signals are connected, so building the widget emits no
    // dateChanged.
    edit_->setDate(QDate::currentDate());
    check_->setChecked(true);
    setFocusProxy(edit_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(check_);
    row->addWidget(edit_, 1);

    connect(edit_, &QDateEdit::dateChanged, this, &CheckedDateEdit::dateChanged);
    // Enabling runs before the signal is emitted, so listeners see the date in its new state.
    connect(check_, &QCheckBox::toggled, this, [this](bool on) {
        updateEnabled();
        emit toggled(on);
    });
    setHasCheckBox(withCheckBox);
}

QDate CheckedDateEdit::date() const {
    return edit_->date();
}

void CheckedDateEdit::setDate(const QDate& date) {
    edit_->setDate(date);
}

bool CheckedDateEdit::hasCheckBox() const {
    // isHidden reads the explicit hide flag, so the answer is already right before the widget is
    // first shown.
    return !check_->isHidden();
}

void CheckedDateEdit::setHasCheckBox(bool has) {
    check_->setHidden(!has);
    updateEnabled();
}

bool CheckedDateEdit::isChecked() const {
    return !hasCheckBox() || check_->isChecked();
}

void CheckedDateEdit::setChecked(bool checked) {
    check_->setChecked(checked);
}

void CheckedDateEdit::updateEnabled() {
    edit_->setEnabled(isChecked());
}

} // namespace ui
