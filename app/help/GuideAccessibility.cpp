/*
 * Exposes the help window to assistive technology through a Qt accessibility factory. install()
 * registers guideFactory, which answers for the HelpWindow with a plain window interface and for
 * its viewport with an AccessiblePage. AccessiblePage presents the shown document as read-only
 * text, mapping selection, cursor and character geometry onto the window's text cursor, and lists
 * the document's anchors as children. Those children are AccessibleLink objects built lazily from
 * linksOf and registered with QAccessible. They are cached by index until the document's revision
 * changes, when they are deleted and read again. Each link checks that same revision to know
 * whether it is still current, and is pressed through HelpWindow::openLink.
 */
#include "GuideAccessibility.h"

#include "HelpWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

namespace guideaccess {
namespace {

// A run of document positions carrying one anchor target; start and end are QTextDocument
// character positions, so the link's words are textBetween(start, end).
struct Link {
    int start = 0;
    int end = 0; // one past the last character
    QString target;
};

// The links of the page in reading order; neighbouring pieces that lead to
// the same place are one link.
QList<Link> linksOf(const QTextDocument &document)
{
    QList<Link> links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextFragment fragment = piece.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Fragments without an anchor, or anchors whose href is empty (a name-only anchor),
            // are not links.
            if (!fragment.isValid() || !format.isAnchor() || format.anchorHref().isEmpty())
                continue;
            const int start = fragment.position();
            const int end = start + fragment.length();
            // A link whose formatting changes mid-text comes as several fragments, so a fragment
            // that starts exactly where the last link ended, with the same target, extends it.
            // Example: one href over "see <b>this</b> page" as fragments 10..14, 14..18 and 18..23
            // becomes one Link 10..23. Links in different blocks stay apart, because the block
            // separator lies between them.
            if (!links.isEmpty() && links.last().end == start && links.last().target == format.anchorHref())
                links.last().end = end;
            else
                links.append({start, end, format.anchorHref()});
        }
    }
    return links;
}

QString textBetween(const QTextDocument &document, int start, int end)
{
    // QTextCursor needs a non-const document, but this cursor only selects start..end so that
    // selectedText can return that range.
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // Paragraph ends are line breaks in the text read.
    return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

class AccessiblePage;

// One link of the page, known by its place in the page's text.
class AccessibleLink : public QAccessibleInterface, public QAccessibleActionInterface,
                       public QAccessibleHyperlinkInterface {
public:
    // The guarded pointers turn null if the window or viewport goes away, and the checks below
    // then return empty values. revision is the document revision at which link's positions were
    // read.
    AccessibleLink(HelpWindow *guide, QWidget *page, int revision, Link link)
        : m_guide(guide), m_page(page), m_revision(revision), m_link(std::move(link))
    {
    }

    // A link is current only while the document keeps the revision it was read at; any change to
    // the content moves the revision, after which text, rect and doAction give nothing.
    bool isValid() const override { return m_guide && m_guide->document()->revision() == m_revision; }
    // No QObject backs a link; it exists only as an interface in the QAccessible registry, and the
    // page deletes it there.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_guide ? m_guide->window()->windowHandle() : nullptr; }
    // The page's interface is looked up each time rather than stored, so it resolves to whatever
    // interface the registry holds for the viewport.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_page); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Link; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return QString();
        // Name is the visible link text with whitespace runs collapsed; Value is the href as
        // written, not resolved against the page.
        if (kind == QAccessible::Name)
            return textBetween(*m_guide->document(), m_link.start, m_link.end).simplified();
        if (kind == QAccessible::Value)
            return m_link.target;
        return QString();
    }
    void setText(QAccessible::Text, const QString &) override {}

    // Unites the cursor rectangles at the link's first and one-past-last positions, which are
    // viewport coordinates, then maps the box to screen coordinates. A link wrapping onto a second
    // line gets one box spanning both lines.
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        QTextCursor cursor(m_guide->document());
        cursor.setPosition(m_link.start);
        QRect area = m_guide->cursorRect(cursor);
        cursor.setPosition(m_link.end);
        area = area.united(m_guide->cursorRect(cursor));
        return QRect(m_page->mapToGlobal(area.topLeft()), area.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        // Linked and focusable always hold; invalid is added once the document has changed under
        // the link.
        state.linked = true;
        state.focusable = true;
        if (!isValid())
            state.invalid = true;
        return state;
    }

    // Only the action and hyperlink interfaces are offered; there is no text interface, so readers
    // get the words through Name.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        if (type == QAccessible::HyperlinkInterface)
            return static_cast<QAccessibleHyperlinkInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &action) override
    {
        // Only the press action is honoured, and only while the link is current; the href goes
        // through the window's own link handling, which resolves it against the shown page.
        if (action == pressAction() && isValid())
            m_guide->openLink(QUrl(m_link.target));
    }

    QString anchor() const override { return text(QAccessible::Name); }
    QString anchorTarget() const override { return m_link.target; }
    // These are document positions, the same coordinates as the page's text interface.
    int startIndex() const override { return m_link.start; }
    int endIndex() const override { return m_link.end; }

private:
    QPointer<HelpWindow> m_guide;
    QPointer<QWidget> m_page;
    int m_revision;
    Link m_link;
};

// The page the window shows (the text browser's viewport): a document with
// the guide's text, read only, and its links as children.
class AccessiblePage : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // page is the viewport this interface describes; guide is the HelpWindow whose document,
    // cursor and scrolling supply the text.
    AccessiblePage(QWidget *page, HelpWindow *guide)
        : QAccessibleWidget(page, QAccessible::Document), m_guide(guide)
    {
    }
    // Deletes the link interfaces this page registered, so none stay in the registry after the
    // page interface is gone.
    ~AccessiblePage() override { forgetLinks(); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        // The document's title, which is empty for a page that sets none.
        if (kind == QAccessible::Name)
            return m_guide ? m_guide->documentTitle() : QString();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.focusable = true;
        // Focus is taken from the text browser, which holds the keyboard focus for its viewport.
        state.focused = m_guide && m_guide->hasFocus();
        return state;
    }

    int childCount() const override { return int(links().size()); }
    // links() must run before the cache check, because on a new revision it clears m_linkIds. Each
    // link interface is created and registered on first request and its id is kept per index, so a
    // reader gets the same interface until the page changes.
    QAccessibleInterface *child(int index) const override
    {
        const QList<Link> &all = links();
        if (index < 0 || index >= all.size())
            return nullptr;
        if (!m_linkIds.contains(index)) {
            auto *link = new AccessibleLink(m_guide, widget(), m_revision, all.at(index));
            m_linkIds.insert(index, QAccessible::registerAccessibleInterface(link));
        }
        return QAccessible::accessibleInterface(m_linkIds.value(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Only links already created through child() are searched; any other interface yields -1.
        for (auto it = m_linkIds.cbegin(); it != m_linkIds.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Scans in reading order, creating interfaces as it goes; x and y are screen coordinates,
        // as rect() returns, and the first link containing the point wins.
        for (int index = 0; index < childCount(); ++index) {
            QAccessibleInterface *link = child(index);
            if (link && link->rect().contains(x, y))
                return link;
        }
        return nullptr;
    }

    // The text interface, over the document the window shows.
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        const QTextCursor cursor = m_guide ? m_guide->textCursor() : QTextCursor();
        // The text cursor's selection is the only one, so any other index, or no selection,
        // reports 0..0.
        if (index == 0 && cursor.hasSelection()) {
            *start = cursor.selectionStart();
            *end = cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return m_guide && m_guide->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // Collapses the selection by moving the cursor onto its own position.
    void removeSelection(int) override { setCursorPosition(cursorPosition()); }
    // The index is ignored, since there is one selection. Positions are clamped, so with
    // characterCount 120, setSelection(0, 100, 500) selects 100..120.
    void setSelection(int, int start, int end) override
    {
        if (!m_guide)
            return;
        QTextCursor cursor = m_guide->textCursor();
        cursor.setPosition(clamp(start));
        cursor.setPosition(clamp(end), QTextCursor::KeepAnchor);
        m_guide->setTextCursor(cursor);
    }
    int cursorPosition() const override { return m_guide ? m_guide->textCursor().position() : 0; }
    void setCursorPosition(int position) override
    {
        if (!m_guide)
            return;
        QTextCursor cursor = m_guide->textCursor();
        cursor.setPosition(clamp(position));
        m_guide->setTextCursor(cursor);
    }
    QString text(int start, int end) const override
    {
        return m_guide ? textBetween(*m_guide->document(), clamp(start), clamp(end)) : QString();
    }
    // QTextDocument counts one extra character for the final paragraph separator, which is
    // subtracted; an empty document gives 0.
    int characterCount() const override { return m_guide ? m_guide->document()->characterCount() - 1 : 0; }
    QRect characterRect(int offset) const override
    {
        if (!m_guide)
            return QRect();
        QTextCursor cursor(m_guide->document());
        cursor.setPosition(clamp(offset));
        const QRect area = m_guide->cursorRect(cursor);
        return QRect(widget()->mapToGlobal(area.topLeft()), area.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        // cursorForPosition expects viewport coordinates, so the screen point is mapped back
        // first; with no window the answer is -1.
        return m_guide ? m_guide->cursorForPosition(widget()->mapFromGlobal(point)).position() : -1;
    }
    void scrollToSubstring(int start, int) override
    {
        if (!m_guide)
            return;
        QTextCursor cursor(m_guide->document());
        cursor.setPosition(clamp(start));
        const QRect area = m_guide->cursorRect(cursor);
        // cursorRect is relative to the viewport, so adding its top to the scroll value brings
        // that line to the top edge; value 300 with top 150 gives 450, and the scroll bar bounds
        // it to its range.
        m_guide->verticalScrollBar()->setValue(m_guide->verticalScrollBar()->value() + area.top());
    }
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        // No character formatting is reported; each offset is its own empty range.
        return QString();
    }

private:
    // Bounds offsets to 0..characterCount(), the last being the end position after the last
    // readable character.
    int clamp(int offset) const { return qBound(0, offset, characterCount()); }

    // The links of the page now; those told before go when the page changed.
    const QList<Link> &links() const
    {
        // -1 stands for having no window, so losing the window also forces a read, which gives an
        // empty list.
        const int revision = m_guide ? m_guide->document()->revision() : -1;
        // m_linksRead covers the first call, where the initial -1 would otherwise match a missing
        // window and skip the read.
        if (revision != m_revision || !m_linksRead) {
            // The old interfaces hold positions in the old text, so they are deleted before the
            // list is replaced.
            forgetLinks();
            m_revision = revision;
            m_links = m_guide ? linksOf(*m_guide->document()) : QList<Link>();
            m_linksRead = true;
        }
        return m_links;
    }

    void forgetLinks() const
    {
        for (QAccessible::Id id : std::as_const(m_linkIds))
            QAccessible::deleteAccessibleInterface(id);
        m_linkIds.clear();
    }

    QPointer<HelpWindow> m_guide;
    // Mutable because links() fills these lazily from const methods.
    mutable int m_revision = -1;
    mutable bool m_linksRead = false;
    mutable QList<Link> m_links;
    // Registry ids of the link interfaces created so far, keyed by child index.
    mutable QHash<int, QAccessible::Id> m_linkIds;
};

// The window itself: a frame named by its title, holding the page and its
// scroll bars.
class AccessibleGuideWindow : public QAccessibleWidget {
public:
    explicit AccessibleGuideWindow(HelpWindow *guide)
        : QAccessibleWidget(guide, QAccessible::Window)
    {
    }
};

// Qt asks each installed factory for an object's interface. Only the HelpWindow and the plain
// QWidget that is a HelpWindow's viewport are answered here; nullptr leaves every other object to
// Qt's own interfaces.
QAccessibleInterface *guideFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("HelpWindow"))
        return new AccessibleGuideWindow(static_cast<HelpWindow *>(object));
    if (className == QLatin1String("QWidget")) {
        auto *guide = qobject_cast<HelpWindow *>(object->parent());
        if (guide && object == guide->viewport())
            return new AccessiblePage(guide->viewport(), guide);
    }
    return nullptr;
}

} // namespace

void install()
{
    // A function-local static is initialised once, so the factory is installed once however many
    // help windows call this.
    static const bool installed = (QAccessible::installFactory(guideFactory), true);
    Q_UNUSED(installed);
}

} // namespace guideaccess
