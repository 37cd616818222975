/*
 * Routes each modal interaction through a replaceable handler held in a function-local static, and
 * falls back to the real Qt dialog or desktop service when the handler is empty. The set functions
 * overwrite those statics, so a handler stays in force for the whole process until it is replaced,
 * and an empty function brings back the real behaviour.
 */
#include "Dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace dialogs {
namespace {

MessageHandler &messageHandler()
{
    // A function-local static is built on first use, so a handler can be set before any other code
    // here runs.
    static MessageHandler handler;
    return handler;
}

FolderBrowserHandler &folderBrowserHandler()
{
    static FolderBrowserHandler handler;
    return handler;
}

ModalHandler &modalHandler()
{
    static ModalHandler handler;
    return handler;
}

UrlHandler &urlHandler()
{
    static UrlHandler handler;
    return handler;
}

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::None: break;
    }
    // Icon::None and any value outside the enumeration show no icon.
    return QMessageBox::NoIcon;
}

} // namespace

void showMessage(const Message &message)
{
    if (messageHandler()) {
        messageHandler()(message);
        return;
    }
    QMessageBox box(toQt(message.icon), message.title, message.text, QMessageBox::Ok, message.parent);
    // exec() blocks until the box is closed; its result is not used because the box has only OK.
    box.exec();
}

QString browseForFolder(QWidget *parent, const QString &instruction)
{
    if (folderBrowserHandler())
        return folderBrowserHandler()(parent, instruction);
    // Opens at the top of the file system with nothing preselected: the folder chosen before is
    // shown only as the instruction.
    return QFileDialog::getExistingDirectory(parent, instruction, QDir::rootPath(),
                                             QFileDialog::ShowDirsOnly);
}

int execModal(QDialog &dialog)
{
    if (modalHandler())
        return modalHandler()(dialog);
    return dialog.exec();
}

bool openUrl(const QUrl &url)
{
    if (urlHandler())
        return urlHandler()(url);
    return QDesktopServices::openUrl(url);
}

void setMessageHandler(MessageHandler handler) { messageHandler() = std::move(handler); }
void setFolderBrowserHandler(FolderBrowserHandler handler) { folderBrowserHandler() = std::move(handler); }
void setModalHandler(ModalHandler handler) { modalHandler() = std::move(handler); }
void setUrlHandler(UrlHandler handler) { urlHandler() = std::move(handler); }

} // namespace dialogs
