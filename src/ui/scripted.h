#pragma once
// Services that answer from a script and remember what they were asked, for
// tests and for the screenshot tool. They never open a window.

#include "ui/desktop.h"
#include "ui/prompts.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>

namespace ui {

class ScriptedPrompts : public Prompts {
public:
    enum class Kind {
        Information,
        Warning,
        Error,
        YesNo,
        OkCancel,
        OpenFile,
        SaveFile,
        Choice,
        OpenFolder
    };

    struct Call {
        Kind kind;
        QString caption; // the title for file dialogs
        QString text;
        PromptIcon icon;
        FileDialogRequest request; // file dialogs only
        QStringList buttons;       // choices only
    };

    // Answers are used in the order they were queued. A question asked with no
    // answer queued is answered No / Cancel / cancelled and counted as unscripted.
    void answerYesNo(bool yes) { answers_.push_back(yes); }
    void answerOkCancel(bool ok) { answers_.push_back(ok); }
    void answerFile(const QString& path) { paths_.push_back(path); }
    // A folder dialog takes its answer from the same queue as file dialogs.
    void answerFolder(const QString& path) { paths_.push_back(path); }
    // The index of the button a choice gets (-1: the box closed).
    void answerChoice(int index) { choices_.push_back(index); }

    const QList<Call>& calls() const { return calls_; }
    int unscripted() const { return unscripted_; }
    bool answersLeft() const { return !answers_.empty() || !paths_.empty() || !choices_.empty(); }
    void clear();

    void information(const QString& caption, const QString& text) override;
    void warning(const QString& caption, const QString& text) override;
    void error(const QString& caption, const QString& text) override;
    bool askYesNo(const QString& caption, const QString& text, PromptIcon icon) override;
    bool askOkCancel(const QString& caption, const QString& text, PromptIcon icon) override;
    int askChoice(const QString& caption, const QString& text, const QStringList& buttons) override;
    QString openFile(const FileDialogRequest& request) override;
    QString saveFile(const FileDialogRequest& request) override;
    QString openFolder(const FileDialogRequest& request) override;

private:
    bool nextAnswer();
    QString nextPath();

    QList<Call> calls_;
    std::deque<bool> answers_;
    std::deque<QString> paths_;
    std::deque<int> choices_;
    int unscripted_ = 0;
};

class ScriptedDesktop : public Desktop {
public:
    // What the next requests return (true by default).
    void setSucceeds(bool succeeds) { succeeds_ = succeeds; }

    const QStringList& openedFiles() const { return files_; }
    const QStringList& openedAddresses() const { return addresses_; }

    bool openFile(const QString& path) override;
    bool openAddress(const QString& address) override;

private:
    bool succeeds_ = true;
    QStringList files_;
    QStringList addresses_;
};

} // namespace ui
