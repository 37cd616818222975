/*
 * Gives the main window and its options button their own accessibility interfaces, through a
 * factory Qt asks for each widget it describes. The window's interface rebuilds its list of
 * children from the form's children on every query, so it follows the panel opening or folding
 * without keeping any state. The options button reports itself expandable, and expanded or
 * collapsed, from the form's optionsOpen. tellOptionsPanel reads that same state, so it belongs
 * after the panel has opened or folded.
 */
#include "WindowAccessibility.h"

#include "ControlLayout.h"
#include "Form1.h"
#include "SkinWidgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPushButton>

namespace windowaccess {
namespace {

// The controls that lie wholly below the height the window has with the
// panel folded: the options panel's.
bool onOptionsPanel(const QWidget *control)
{
    // Twips are turned into pixels and rounded; a control whose top lies exactly on the folded
    // height already counts as the panel's.
    return control->geometry().top() >= qRound(options::CollapsedTwips / layout::TwipsPerPixel);
}

// The window's controls that assistive technology is told of: its shown
// children, less the focus ring (a look of the focused control) and the
// decorative pictures.
QList<QWidget *> toldControls(const Form1 &form)
{
    QList<QWidget *> told;
    for (QObject *object : form.children()) {
        auto *control = qobject_cast<QWidget *>(object);
        // Separate windows, controls whose own flag hides them, and the focus ring are left out.
        if (!control || control->isWindow() || control->isHidden() || qobject_cast<FocusMark *>(control))
            continue;
        if (auto *picture = qobject_cast<PictureBox *>(control); picture && picture->presence() == SkinLabel::Presence::Text)
            continue;
        told.append(control);
    }
    return told;
}

// What the window shows as its children: the controls told of, less the
// panel's while the panel is folded.
QList<QWidget *> shownControls(const Form1 &form)
{
    QList<QWidget *> shown = toldControls(form);
    if (!form.optionsOpen())
        shown.removeIf(onOptionsPanel);
    return shown;
}

class AccessibleForm : public QAccessibleWidget {
public:
    explicit AccessibleForm(Form1 *form)
        : QAccessibleWidget(form, QAccessible::Window)
    {
    }

    // The count is recomputed on each call, so it matches child() only while the panel's state
    // stays the same between the two calls.
    int childCount() const override { return int(shownControls(*form()).size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> shown = shownControls(*form());
        // An index outside the current list, negative or too large, gives nullptr.
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // An interface with no widget behind it cannot be one of the window's children.
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(shownControls(*form()).indexOf(static_cast<QWidget *>(child->object())));
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The first control in child order whose rectangle holds the point wins.
        for (QWidget *control : shownControls(*form())) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
            if (accessible && accessible->rect().contains(x, y))
                return accessible;
        }
        return nullptr;
    }

private:
    Form1 *form() const { return static_cast<Form1 *>(widget()); }
};

// The options button: a button that opens and folds the panel below.
class AccessibleOptionsButton : public QAccessibleWidget {
public:
    AccessibleOptionsButton(QPushButton *button, Form1 *form)
        : QAccessibleWidget(button, QAccessible::Button)
        , m_form(form)
    {
        addControllingSignal(QStringLiteral("clicked()"));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = m_form->optionsOpen();
        // Collapsed is always the opposite of expanded, so exactly one of the two is set.
        state.collapsed = !state.expanded;
        return state;
    }

    // The press action comes first, so that it is the default action.
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QPushButton *button() const { return static_cast<QPushButton *>(widget()); }
    Form1 *m_form;
};

QAccessibleInterface *windowFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("Form1"))
        return new AccessibleForm(static_cast<Form1 *>(object));
    if (className == QLatin1String("PictureButton")) {
        auto *form = qobject_cast<Form1 *>(object->parent());
        // Only the options button gets this interface; for any other picture button the factory
        // returns nullptr and Qt's default applies.
        if (form && object == form->optionen)
            return new AccessibleOptionsButton(form->optionen, form);
    }
    return nullptr;
}

} // namespace

void install()
{
    // The static is initialised once, so repeated calls install the factory only once.
    static const bool installed = (QAccessible::installFactory(windowFactory), true);
    Q_UNUSED(installed);
}

void tellOptionsPanel(Form1 &form)
{
    QAccessible::State changed;
    changed.expanded = true;
    // Both flags are marked as changed, since one of them turns on while the other turns off.
    changed.collapsed = true;
    QAccessibleStateChangeEvent folded(form.optionen, changed);
    QAccessible::updateAccessibility(&folded);
    // Show or hide is chosen from the panel's state as it is now.
    const QAccessible::Event shownOrHidden = form.optionsOpen() ? QAccessible::ObjectShow : QAccessible::ObjectHide;
    for (QWidget *control : toldControls(form)) {
        if (onOptionsPanel(control)) {
            QAccessibleEvent event(control, shownOrHidden);
            QAccessible::updateAccessibility(&event);
        }
    }
    // The reorder event tells clients to read the window's children again, because the panel's
    // controls have joined or left that list.
    QAccessibleEvent reordered(&form, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
}

} // namespace windowaccess
