/*
 * Installs a factory that gives each SkinLabel or PictureBox whose presence is not Text an
 * AccessibleSkinLabel. That interface takes its role from the presence, offers a press action for
 * buttons, and offers a read-only text interface for status lines and fields. showText pairs
 * setting a label's text with the events that let assistive technology notice the change.
 */
#include "SkinAccessibility.h"

#include "SkinWidgets.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace skinaccess {
namespace {

// A skinned label as its presence makes it. Its name is its accessible name
// (the text, for a button without one); a status line or a field also gives
// its text as its description and through the text interface, read only.
class AccessibleSkinLabel : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The role is fixed here from the presence at creation; a button also names clicked() as the
    // signal that controls it.
    explicit AccessibleSkinLabel(SkinLabel *label)
        : QAccessibleWidget(label, roleOf(label->presence()))
    {
        if (label->presence() == SkinLabel::Presence::Button)
            addControllingSignal(QStringLiteral("clicked()"));
    }

    // Only a status line or a field hands out the text interface; other labels get only what
    // QAccessibleWidget offers.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface && hasText())
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            if (!label()->accessibleName().isEmpty())
                return label()->accessibleName();
            // A status line or field without an accessible name has an empty name, because its
            // text already goes out as its description and its text; a button falls back to its
            // text.
            return hasText() ? QString() : label()->text();
        case QAccessible::Description:
            if (hasText())
                return label()->text();
            break;
        default:
            break;
        }
        return QAccessibleWidget::text(kind);
    }

    // Pictures inside a label are its look, nothing to tell apart.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // Because it is prepended, the press action comes first in a button's list.
        if (label()->presence() == SkinLabel::Presence::Button)
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &action) override
    {
        // A disabled button ignores the press action; any other action goes to the base class.
        if (action == pressAction() && label()->presence() == SkinLabel::Presence::Button && label()->isEnabled())
            emit label()->clicked();
        else
            QAccessibleWidget::doAction(action);
    }

    // The text, read only and without a cursor of its own.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // For example, the text "12 files" with the range 0 to 2 gives "12".
    QString text(int start, int end) const override { return label()->text().mid(start, end - start); }
    int characterCount() const override { return int(label()->text().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return QString();
    }

private:
    static QAccessible::Role roleOf(SkinLabel::Presence presence)
    {
        switch (presence) {
        case SkinLabel::Presence::Button: return QAccessible::Button;
        case SkinLabel::Presence::StatusLine: return QAccessible::StatusBar;
        case SkinLabel::Presence::Field:
        case SkinLabel::Presence::Text: break;
        }
        return QAccessible::StaticText;
    }

    // The cast holds because skinFactory creates this interface only for SkinLabel objects.
    SkinLabel *label() const { return static_cast<SkinLabel *>(widget()); }
    bool hasText() const
    {
        return label()->presence() == SkinLabel::Presence::StatusLine
            || label()->presence() == SkinLabel::Presence::Field;
    }
};

QAccessibleInterface *skinFactory(const QString &className, QObject *object)
{
    // Asked for each class from the object's own up; the presence decides, so
    // a plain text keeps Qt's own label interface.
    if (className != QLatin1String("SkinLabel") && className != QLatin1String("PictureBox"))
        return nullptr;
    auto *label = qobject_cast<SkinLabel *>(object);
    // A Text label, or an object that is not a SkinLabel, gets nullptr, so another factory or Qt's
    // default handles it.
    if (!label || label->presence() == SkinLabel::Presence::Text)
        return nullptr;
    return new AccessibleSkinLabel(label);
}

} // namespace

void install()
{
    // The static's initialiser runs once, so the factory is installed once however many labels are
    // built.
    static const bool installed = (QAccessible::installFactory(skinFactory), true);
    Q_UNUSED(installed);
}

void showText(QLabel *label, const QString &text)
{
    const QString before = label->text();
    if (before == text)
        return;
    label->setText(text);
    // The update event starts at offset 0 and carries the old and the new text whole.
    QAccessibleTextUpdateEvent changed(label, 0, before, text);
    QAccessible::updateAccessibility(&changed);
    // A status line or a field reports its text as its description, so that changes too.
    QAccessibleEvent described(label, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

} // namespace skinaccess
