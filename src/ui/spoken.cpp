#include "ui/spoken.h"

#include "ui/checkeddateedit.h"
#include "ui/datebox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QWidget>

namespace ui {

namespace {
Q_LOGGING_CATEGORY(spokenLog, "palvoritenda.ui")

QString plainCaption(QString caption) {
    caption.remove('&');
    caption = caption.simplified();
    while (caption.endsWith(':') || caption.endsWith(' '))
        caption.chop(1);
    return caption;
}

// The label beside the control becomes its buddy: screen readers take a
// drop-down's name from that link (its own name is its current value), and
// the label's mnemonic, where it has one, reaches the control.
void linkLabel(QWidget* control, const QString& name) {
    QWidget* parent = control->parentWidget();
    if (!parent) return;
    for (auto* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (!label->buddy() &&
            plainCaption(label->text()).compare(name, Qt::CaseInsensitive) == 0) {
            label->setBuddy(control);
            return;
        }
}
} // namespace

void nameControl(QWidget* control, const QString& name, const QString& description) {
    control->setAccessibleName(name);
    linkLabel(control, name);
    if (!description.isEmpty()) control->setAccessibleDescription(description);
    // The date box is what the reader reaches; its own pieces carry the name.
    if (auto* dated = qobject_cast<CheckedDateEdit*>(control)) {
        nameControl(dated->dateEdit(), name, description);
        dated->checkBox()->setAccessibleName(name + QString::fromUtf8(" : date renseignée"));
    }
}

void nameControls(QWidget* root, std::span<const Spoken> names) {
    for (const Spoken& s : names) {
        auto* control = root->findChild<QWidget*>(s.control);
        if (!control) {
            qCWarning(spokenLog) << root->objectName() << "holds no" << s.control;
            continue;
        }
        nameControl(control, s.name, s.description);
    }
}

} // namespace ui
