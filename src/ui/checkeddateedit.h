#pragma once
// A date box (DateBox: dd/MM/yyyy, calendar pop-up) with an optional check
// box in front of it; an unticked box greys the date out.

#include "ui/datepicker.h"

#include <QWidget>

class QCheckBox;

namespace ui {

class DateBox;

class CheckedDateEdit : public QWidget, public DatePicker {
    Q_OBJECT
public:
    explicit CheckedDateEdit(QWidget* parent = nullptr, bool withCheckBox = false);

    QDate date() const override;
    void setDate(const QDate& date) override;
    bool hasCheckBox() const override;
    void setHasCheckBox(bool has);
    bool isChecked() const override;
    void setChecked(bool checked) override;

    DateBox* dateEdit() const { return edit_; }
    QCheckBox* checkBox() const { return check_; }

signals:
    void dateChanged(const QDate& date);
    void toggled(bool checked);

private:
    void updateEnabled();

    QCheckBox* check_;
    DateBox* edit_;
};

} // namespace ui
