/*
 * Gives assistive technology its own interfaces for the picture browser's three controls. A
 * factory, installed with Qt once, maps the class names DriveListBox, DirListBox and FileListBox
 * to a combo-box interface or a list interface. The list interface makes one entry interface per
 * row when that row is first asked for. It registers the entry with QAccessible, so Qt holds it by
 * id, and hands the same entry back for that row later. Entries whose list or row has gone are
 * unregistered before each lookup, and the list's destructor unregisters the rest.
 */
#include "BrowserAccessibility.h"

#include "PictureBrowser.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QPointer>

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
        // Only the Value text is replaced, by the chosen volume's root; Name and the other texts
        // come from the widget, so the accessible name set on the box is what gets read.
        if (kind == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(kind);
    }

    // Exactly one child at index 0, the popup view; indexOfChild answers 0 only for that view's
    // interface and -1 for anything else, null included.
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
        // Both added names come first and both open the popup; the widget's own actions follow
        // them.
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
    // The cast holds because browserFactory makes this interface only for objects of class
    // DriveListBox.
    DriveListBox *box() const { return static_cast<DriveListBox *>(widget()); }
};

// One entry of the folder or the picture list. It reports the focus only
// while its list has it (Qt's own entries report the current entry focused
// whatever has the focus, so two controls would seem focused at once).
class AccessibleListEntry : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The persistent index follows its row when rows move and turns invalid when the row is
    // removed or the list is cleared.
    AccessibleListEntry(QListWidget *list, const QModelIndex &index) : m_list(list), m_index(index) {}

    QPersistentModelIndex index() const { return m_index; }

    // Valid only while the list still exists (the QPointer goes null when it is destroyed) and its
    // row still exists; the queries below check this first.
    bool isValid() const override { return m_list && m_index.isValid(); }
    // It has no QObject of its own, so nothing in Qt ties its lifetime to an object; the owning
    // AccessibleList deletes it by id.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_list); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return QString();
        switch (kind) {
        case QAccessible::Name: {
            // The accessible text role is preferred, so folder entries read as the bare folder
            // name without the depth spaces; entries without that role, such as the picture
            // list's, fall back to their shown text.
            const QString name = m_index.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description: return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default: return QString();
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        // visualRect is in viewport coordinates; mapping its top-left through the viewport gives
        // the screen position assistive technology expects.
        const QRect place = m_list->visualRect(m_index);
        return QRect(m_list->viewport()->mapToGlobal(place.topLeft()), place.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = m_list->selectionModel()->isSelected(m_index);
        state.focused = m_list->hasFocus() && m_list->currentIndex() == m_index;
        state.extSelectable = m_list->selectionMode() == QAbstractItemView::ExtendedSelection;
        // Invisible when the row is scrolled outside the viewport or when the whole list is
        // hidden.
        if (!m_list->viewport()->rect().intersects(m_list->visualRect(m_index)) || !m_list->isVisible())
            state.invisible = true;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is offered; Qt reaches actionNames and doAction through this
        // cast.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    // Setting the focus on an entry makes it the current one, chosen as a
    // click chooses it; toggling adds it to a selection of several or takes
    // it out.
    QStringList actionNames() const override
    {
        QStringList names{setFocusAction()};
        // Toggle is offered only under extended selection; a single-selection list such as the
        // folder list gets setFocus alone.
        if (m_list && m_list->selectionMode() == QAbstractItemView::ExtendedSelection)
            names << toggleAction();
        return names;
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &action) override
    {
        if (!isValid())
            return;
        if (action == setFocusAction()) {
            // Focus goes to the list before the current index moves, so the entry reports itself
            // focused as soon as it becomes current.
            m_list->setFocus(Qt::OtherFocusReason);
            m_list->setCurrentIndex(m_index);
        } else if (action == toggleAction() && m_list->selectionMode() == QAbstractItemView::ExtendedSelection) {
            // Toggle flips this row's selection and makes it current without clearing the other
            // selected rows.
            m_list->selectionModel()->setCurrentIndex(m_index, QItemSelectionModel::Toggle);
        }
    }

private:
    QPointer<QListWidget> m_list;
    QPersistentModelIndex m_index;
};

// The folder or the picture list: a list named by its accessible name whose
// children are its entries, made as they are asked for and dropped when the
// list has changed under them.
class AccessibleList : public QAccessibleWidget {
public:
    explicit AccessibleList(QListWidget *list) : QAccessibleWidget(list, QAccessible::List) {}
    ~AccessibleList() override
    {
        // The entries that child() registered are deleted here, since Qt holds them only by id and
        // nothing else releases them.
        for (QAccessible::Id id : std::as_const(m_entries))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiSelectable = list()->selectionMode() == QAbstractItemView::ExtendedSelection;
        // The focus is its current entry's while it has one.
        if (focusChild())
            state.focused = false;
        return state;
    }

    int childCount() const override { return list()->count(); }
    QAccessibleInterface *child(int row) const override
    {
        // Rows out of range give null. Stale entries are dropped first, so a row number cannot
        // match a dead entry; an existing entry for the row is reused and a new one is made only
        // when none matches. Example: asking twice for row 3 returns the same interface, but after
        // the list is refilled the old row-3 entry is invalid, gets dropped, and a fresh one is
        // made.
        if (row < 0 || row >= list()->count())
            return nullptr;
        dropStale();
        for (QAccessible::Id id : std::as_const(m_entries)) {
            auto *entry = static_cast<AccessibleListEntry *>(QAccessible::accessibleInterface(id));
            if (entry->index().row() == row)
                return entry;
        }
        auto *entry = new AccessibleListEntry(list(), list()->model()->index(row, 0));
        m_entries.append(QAccessible::registerAccessibleInterface(entry));
        return entry;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Only entries this list registered are recognised; the row comes from the entry's
        // persistent index, which gives -1 once that row is gone.
        for (QAccessible::Id id : std::as_const(m_entries)) {
            if (QAccessible::accessibleInterface(id) == child)
                return static_cast<const AccessibleListEntry *>(child)->index().row();
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // x and y are screen coordinates, mapped into the viewport before the hit test; a point on
        // no row gives null.
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = list()->currentIndex();
        // There is no focus child unless the list itself has the focus and a current row exists;
        // child() may then create that entry.
        return list()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    QListWidget *list() const { return static_cast<QListWidget *>(widget()); }

    // Entries of rows that are gone (the list is filled anew when its folder
    // is read) go too.
    void dropStale() const
    {
        // Walks backwards so that removeAt does not shift entries not yet visited; an id whose
        // interface is already gone counts as stale too.
        for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
            auto *entry = static_cast<AccessibleListEntry *>(QAccessible::accessibleInterface(m_entries.at(i)));
            if (!entry || !entry->isValid()) {
                QAccessible::deleteAccessibleInterface(m_entries.at(i));
                m_entries.removeAt(i);
            }
        }
    }

    // Mutable because the const queries create and drop entries as they are asked for.
    mutable QList<QAccessible::Id> m_entries;
};

// Returning null leaves the object to Qt's own interfaces. Non-widgets are refused before the
// static casts, which rely on the class name alone.
QAccessibleInterface *browserFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("DriveListBox"))
        return new AccessibleDriveBox(static_cast<DriveListBox *>(object));
    if (className == QLatin1String("DirListBox") || className == QLatin1String("FileListBox"))
        return new AccessibleList(static_cast<QListWidget *>(object));
    return nullptr;
}

} // namespace

void install()
{
    // The function-local static makes installFactory run only on the first call, however many
    // lists are made; the comma expression yields true to initialise it.
    static const bool installed = (QAccessible::installFactory(browserFactory), true);
    Q_UNUSED(installed);
}

} // namespace browseraccess
