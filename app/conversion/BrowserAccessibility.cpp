#include "BrowserAccessibility.h"

#include "PictureBrowser.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>

namespace browseraccess {
namespace {

// The drive box: a combo box named "Drive" (its accessible name) whose value
// is the chosen volume; its one child is the list it drops down.
class AccessibleDriveBox : public QAccessibleWidget {
public:
    explicit AccessibleDriveBox(DriveListBox *box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    DriveListBox *box() const { return static_cast<DriveListBox *>(widget()); }
};

QAccessibleInterface *browserFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("DriveListBox") && object && object->isWidgetType())
        return new AccessibleDriveBox(static_cast<DriveListBox *>(object));
    return nullptr;
}

} // namespace

void install()
{
    static const bool installed = (QAccessible::installFactory(browserFactory), true);
    Q_UNUSED(installed);
}

} // namespace browseraccess
