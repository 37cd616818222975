#include "com/DialogBridge.h"

#include "Dialogs.h"

namespace com {
namespace {

// The two enumerations name the same icons by the same numbers.
static_assert(int(MessageIcon::None) == int(dialogs::Icon::None));
static_assert(int(MessageIcon::Information) == int(dialogs::Icon::Information));
static_assert(int(MessageIcon::Warning) == int(dialogs::Icon::Warning));
static_assert(int(MessageIcon::Critical) == int(dialogs::Icon::Critical));

class DialogSeam : public IHostDialogs {
public:
    void showMessage(QWidget *parent, const QString &title, const QString &text, MessageIcon icon) override
    {
        dialogs::showMessage({parent, title, text, static_cast<dialogs::Icon>(icon)});
    }

    int execModal(QDialog &dialog) override { return dialogs::execModal(dialog); }
};

} // namespace

IHostDialogs &hostDialogs()
{
    static DialogSeam seam;
    return seam;
}

void routeDialogsTo(IHostDialogs *host)
{
    // This module's own seam answers here already; routed to itself, each
    // dialog would call itself without end.
    if (host == &hostDialogs())
        return;
    if (!host) {
        dialogs::setMessageHandler({});
        dialogs::setModalHandler({});
        return;
    }
    dialogs::setMessageHandler([host](const dialogs::Message &message) {
        host->showMessage(message.parent, message.title, message.text, static_cast<MessageIcon>(message.icon));
    });
    dialogs::setModalHandler([host](QDialog &dialog) { return host->execModal(dialog); });
}

} // namespace com
