#include "OptionToggle.h"

#include "SkinWidgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// The cell as assistive technology sees it: a radio button or a check box,
// checked while the option is on, pressed by its default action.
class AccessibleOptionToggle : public QAccessibleWidget {
public:
    explicit AccessibleOptionToggle(OptionToggle *toggle)
        : QAccessibleWidget(toggle)
    {
    }

    QAccessible::Role role() const override
    {
        return toggle()->kind() == OptionToggle::Kind::Choice ? QAccessible::RadioButton : QAccessible::CheckBox;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = toggle()->isOn();
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Description && toggle()->detail()) {
            if (QAccessibleInterface *detail = QAccessible::queryAccessibleInterface(toggle()->detail()))
                return detail->text(QAccessible::Description);
        }
        return QAccessibleWidget::text(kind);
    }

    // The three pictures are the cell's look, not parts of it.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString &action) override
    {
        if (action == pressAction())
            toggle()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    OptionToggle *toggle() const { return static_cast<OptionToggle *>(widget()); }
};

QAccessibleInterface *accessibleOptionToggle(const QString &className, QObject *object)
{
    if (className == QLatin1String("OptionToggle") && object && object->isWidgetType())
        return new AccessibleOptionToggle(static_cast<OptionToggle *>(object));
    return nullptr;
}

} // namespace

OptionToggle::OptionToggle(QWidget *parent)
    : QWidget(parent)
{
    static const bool accessibleInstalled = (QAccessible::installFactory(accessibleOptionToggle), true);
    Q_UNUSED(accessibleInstalled);
    setAttribute(Qt::WA_TranslucentBackground);
    // Reached by Tab; a click leaves the focus where it was, as on the picture buttons.
    setFocusPolicy(Qt::TabFocus);
}

PictureBox *OptionToggle::addPicture(const QString &name, const QPixmap &picture, bool visible)
{
    auto *box = new PictureBox(this);
    box->setObjectName(name);
    box->setPicture(picture);
    box->setGeometry(rect());
    // The cell takes the pointer for all its pictures (see the class comment).
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setVisible(visible);
    box->raise();
    return box;
}

void OptionToggle::setHandlers(QWidget *picture, Handler mouseDown, Handler mouseUp)
{
    m_handlers.append({picture, std::move(mouseDown), std::move(mouseUp)});
}

void OptionToggle::setKind(Kind kind, QWidget *yesPicture)
{
    if (m_yesPicture)
        m_yesPicture->removeEventFilter(this);
    m_kind = kind;
    m_yesPicture = yesPicture;
    if (m_yesPicture)
        m_yesPicture->installEventFilter(this);
}

bool OptionToggle::isOn() const
{
    return m_yesPicture && !m_yesPicture->isHidden();
}

QList<QWidget *> OptionToggle::frontToBack() const
{
    QList<QWidget *> pictures;
    const QObjectList &kids = children();
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
        if (auto *widget = qobject_cast<QWidget *>(*it))
            pictures.append(widget);
    }
    return pictures;
}

QWidget *OptionToggle::pictureAtFront() const
{
    for (QWidget *picture : frontToBack()) {
        if (!picture->isHidden())
            return picture;
    }
    return nullptr;
}

const OptionToggle::Handlers *OptionToggle::handlersOf(QWidget *picture) const
{
    for (const Handlers &handlers : m_handlers) {
        if (handlers.picture == picture)
            return &handlers;
    }
    return nullptr;
}

void OptionToggle::pressDown()
{
    m_pressed = pictureAtFront();
    if (const Handlers *handlers = handlersOf(m_pressed); handlers && handlers->mouseDown)
        handlers->mouseDown();
}

void OptionToggle::letUp()
{
    QWidget *pressed = m_pressed;
    m_pressed = nullptr;
    if (const Handlers *handlers = handlersOf(pressed); handlers && handlers->mouseUp)
        handlers->mouseUp();
}

void OptionToggle::click()
{
    if (isHeld())
        return;
    pressDown();
    letUp();
}

bool OptionToggle::eventFilter(QObject *watched, QEvent *event)
{
    // The yes picture shown or hidden is the option switched on or off.
    if (watched == m_yesPicture && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent change(this, changed);
        QAccessible::updateAccessibility(&change);
    }
    return false;
}

void OptionToggle::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (m_buttonsDown & event->button())
        return;
    // While one button (or Space) holds the cell, further buttons belong to the same press.
    const bool wasHeld = isHeld();
    m_buttonsDown |= event->button();
    if (!wasHeld)
        pressDown();
}

void OptionToggle::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    m_buttonsDown &= ~event->button();
    if (!isHeld())
        letUp();
}

void OptionToggle::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void OptionToggle::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt hands the second press of a double click to this handler instead of
    // the press handler; it is a press like the first.
    mousePressEvent(event);
}

void OptionToggle::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        event->accept();
        if (!event->isAutoRepeat() && !m_spaceDown) {
            const bool wasHeld = isHeld();
            m_spaceDown = true;
            if (!wasHeld)
                pressDown();
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (!event->isAutoRepeat())
            click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void OptionToggle::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat() || !m_spaceDown)
        return;
    m_spaceDown = false;
    if (!isHeld())
        letUp();
}

void OptionToggle::focusOutEvent(QFocusEvent *event)
{
    // Space cannot come up on a cell that lost the focus: the press ends here,
    // as a pointer press ends with its release wherever that happens. It ends
    // a turn of the event loop later, because the focus also leaves when the
    // window is torn down, and then the handlers must not run: the queued call
    // goes with the cell.
    if (m_spaceDown) {
        m_spaceDown = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!isHeld())
                    letUp();
            },
            Qt::QueuedConnection);
    }
    QWidget::focusOutEvent(event);
}
