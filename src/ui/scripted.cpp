/*
 * Records each prompt as a Call and answers questions from three first-in, first-out queues.
 * Yes/no and OK/cancel questions share one queue of booleans. File, save and folder dialogs share
 * one queue of paths, and choices have their own queue of indexes. A question whose queue is empty
 * gets false, an empty path or -1, and is counted as unscripted. ScriptedDesktop keeps every path
 * and address it is asked to open and returns the one success flag.
 */
#include "ui/scripted.h"

namespace ui {

// Answers still queued are dropped as well, so a step that follows starts with no answers left
// over.
void ScriptedPrompts::clear() {
    calls_.clear();
    answers_.clear();
    paths_.clear();
    choices_.clear();
    unscripted_ = 0;
}

// askYesNo and askOkCancel both draw from this queue. After answerYesNo(true) then
// answerOkCancel(false), the first question of either kind gets true and the second gets false.
bool ScriptedPrompts::nextAnswer() {
    if (answers_.empty()) {
        ++unscripted_;
        return false;
    }
    bool a = answers_.front();
    answers_.pop_front();
    return a;
}

QString ScriptedPrompts::nextPath() {
    // An empty path is what a cancelled dialog returns, so an unscripted dialog reads to the
    // caller as a cancel.
    if (paths_.empty()) {
        ++unscripted_;
        return {};
    }
    QString p = paths_.front();
    paths_.pop_front();
    return p;
}

void ScriptedPrompts::information(const QString& caption, const QString& text) {
    calls_.append({Kind::Information, caption, text, PromptIcon::Information, {}});
}

void ScriptedPrompts::warning(const QString& caption, const QString& text) {
    calls_.append({Kind::Warning, caption, text, PromptIcon::Warning, {}});
}

void ScriptedPrompts::error(const QString& caption, const QString& text) {
    calls_.append({Kind::Error, caption, text, PromptIcon::Error, {}});
}

bool ScriptedPrompts::askYesNo(const QString& caption, const QString& text, PromptIcon icon) {
    calls_.append({Kind::YesNo, caption, text, icon, {}});
    return nextAnswer();
}

bool ScriptedPrompts::askOkCancel(const QString& caption, const QString& text, PromptIcon icon) {
    calls_.append({Kind::OkCancel, caption, text, icon, {}});
    return nextAnswer();
}

QString ScriptedPrompts::openFile(const FileDialogRequest& request) {
    // The request's title is kept as the caption and the whole request is stored, so a caller can
    // check the dialog's folder and filter.
    calls_.append({Kind::OpenFile, request.title, {}, PromptIcon::Question, request});
    return nextPath();
}

QString ScriptedPrompts::saveFile(const FileDialogRequest& request) {
    calls_.append({Kind::SaveFile, request.title, {}, PromptIcon::Question, request});
    return nextPath();
}

int ScriptedPrompts::askChoice(const QString& caption, const QString& text,
                               const QStringList& buttons) {
    calls_.append({Kind::Choice, caption, text, PromptIcon::Question, {}, buttons});
    if (choices_.empty()) {
        ++unscripted_;
        // -1 is the same answer as a box closed without a button.
        return -1;
    }
    const int choice = choices_.front();
    choices_.pop_front();
    return choice;
}

QString ScriptedPrompts::openFolder(const FileDialogRequest& request) {
    calls_.append({Kind::OpenFolder, request.title, {}, PromptIcon::Question, request});
    return nextPath();
}

bool ScriptedDesktop::openFile(const QString& path) {
    // The path is recorded even when succeeds_ is false, so a failed open still shows up in
    // openedFiles().
    files_.append(path);
    return succeeds_;
}

bool ScriptedDesktop::openAddress(const QString& address) {
    addresses_.append(address);
    return succeeds_;
}

} // namespace ui
