#pragma once
// Every modal thing the program shows goes through here, so that tests can
// answer it instead of a person and never block on a dialog.

#include <QString>
#include <QUrl>
#include <functional>

class QDialog;
class QWidget;

namespace dialogs {

enum class Icon { None, Information, Warning, Critical };

struct Message {
    QWidget *parent = nullptr;
    QString title;
    QString text;
    Icon icon = Icon::None;
};

// A modal message box with one OK button.
void showMessage(const Message &message);

// The system's folder browser, modal to parent, folders of the file system
// only. Returns the chosen folder, or the empty text when cancelled.
QString browseForFolder(QWidget *parent, const QString &instruction);

// Runs a dialog modally (QDialog::exec) and returns its result code.
int execModal(QDialog &dialog);

// Opens an address with the user's default handler. Returns whether the
// system accepted it.
bool openUrl(const QUrl &url);

// Seams for tests. Passing an empty function restores the real dialog.
using MessageHandler = std::function<void(const Message &)>;
using FolderBrowserHandler = std::function<QString(QWidget *parent, const QString &instruction)>;
using ModalHandler = std::function<int(QDialog &)>;
using UrlHandler = std::function<bool(const QUrl &)>;

void setMessageHandler(MessageHandler handler);
void setFolderBrowserHandler(FolderBrowserHandler handler);
void setModalHandler(ModalHandler handler);
void setUrlHandler(UrlHandler handler);

} // namespace dialogs
