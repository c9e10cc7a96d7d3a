#pragma once
// Message boxes and file dialogs, behind an interface so that every window can
// be driven headless: windows ask a Prompts, never QMessageBox or QFileDialog.

#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace ui {

// The icon of a box; questions may carry a warning or an exclamation mark.
enum class PromptIcon { Information, Warning, Error, Question };

struct FileDialogRequest {
    QString title;
    QString folder;               // where the dialog starts
    QString filter;               // "Texte (*.txt);;Tous (*.*)"
    QString defaultExtension;     // without the dot; added when the name has none
    bool confirmOverwrite = true; // save dialogs only
};

class Prompts {
public:
    virtual ~Prompts() = default;

    virtual void information(const QString& caption, const QString& text) = 0;
    virtual void warning(const QString& caption, const QString& text) = 0;
    virtual void error(const QString& caption, const QString& text) = 0;
    // True for Yes / OK.
    virtual bool askYesNo(const QString& caption, const QString& text,
                          PromptIcon icon = PromptIcon::Question) = 0;
    virtual bool askOkCancel(const QString& caption, const QString& text,
                             PromptIcon icon = PromptIcon::Question) = 0;
    // The index of the button chosen among `buttons` (the first is the
    // default); -1 when the box was closed without a choice.
    virtual int askChoice(const QString& caption, const QString& text,
                          const QStringList& buttons) = 0;
    // The chosen path, or an empty text when cancelled.
    virtual QString openFile(const FileDialogRequest& request) = 0;
    virtual QString saveFile(const FileDialogRequest& request) = 0;
    // An existing folder (title and folder of the request only).
    virtual QString openFolder(const FileDialogRequest& request) = 0;
};

// A change the engine refused (read-only folder, full disk): what could not
// be done, in French, then the engine's own message, in a box captioned
// "Opération Impossible".
void refusedChange(Prompts& prompts, const QString& what, const QString& engineMessage);

// The real boxes, parented to the active window.
class QtPrompts : public Prompts {
public:
    void information(const QString& caption, const QString& text) override;
    void warning(const QString& caption, const QString& text) override;
    void error(const QString& caption, const QString& text) override;
    bool askYesNo(const QString& caption, const QString& text, PromptIcon icon) override;
    bool askOkCancel(const QString& caption, const QString& text, PromptIcon icon) override;
    int askChoice(const QString& caption, const QString& text, const QStringList& buttons) override;
    QString openFile(const FileDialogRequest& request) override;
    QString saveFile(const FileDialogRequest& request) override;
    QString openFolder(const FileDialogRequest& request) override;
};

} // namespace ui

namespace ui {
// Qt's own texts (the buttons of message boxes and file dialogs) in French,
// whatever the system's language. False when the translations are missing.
bool installFrenchTranslations(QObject& application);
} // namespace ui
