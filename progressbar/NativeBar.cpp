#include "NativeBar.h"

#include <QApplication>
#include <QPalette>
#include <QProgressBar>

#include <algorithm>

namespace qb {
namespace {

NativeBar::Observer &observer()
{
    static NativeBar::Observer instance;
    return instance;
}

bool &creationFails()
{
    static bool fails = false;
    return fails;
}

quint32 nextHandle()
{
    // Handles of bars that no longer exist are never handed out again.
    static quint32 counter = 0x00010000;
    counter += 4;
    return counter;
}

void notify(const BarCall &call)
{
    if (observer())
        observer()(call);
}

QString cssColor(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

} // namespace

std::unique_ptr<NativeBar> NativeBar::create(QWidget *parent, quint32 style, const QRect &geometry)
{
    // Windows can be created only inside a widget application, and a child
    // window only inside a parent: without one it would become a window of its own.
    if (creationFails() || !parent || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    return std::unique_ptr<NativeBar>(new NativeBar(parent, style, geometry));
}

NativeBar::NativeBar(QWidget *parent, quint32 style, const QRect &geometry)
    : m_widget(new QProgressBar(parent))
    , m_handle(nextHandle())
    , m_style(style)
{
    m_widget->setObjectName(QStringLiteral("msctls_progress32"));
    // Assistive technology knows the bar by the name its container gave the
    // control's window.
    m_widget->setAccessibleName(parent->accessibleName());
    m_widget->setTextVisible(false);
    m_widget->setOrientation((style & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
    m_widget->setGeometry(geometry);
    applyLook();
    show();
    m_widget->setVisible(true); // WS_VISIBLE: shown with its parent, also when that is already visible
    notify(BarCall{BarCall::Create, m_handle, 0, 0, 0, style, geometry});
}

NativeBar::~NativeBar()
{
    notify(BarCall{BarCall::Destroy, m_handle, 0, 0, 0, 0, {}});
    delete m_widget.data();
}

qint32 NativeBar::send(quint32 message, quint32 wParam, quint32 lParam)
{
    notify(BarCall{BarCall::Message, m_handle, message, wParam, lParam, 0, {}});
    qint32 previous = 0;
    switch (message) {
    case PBM_SETRANGE:
        previous = static_cast<qint32>((static_cast<quint32>(static_cast<quint16>(m_max)) << 16)
                                       | static_cast<quint16>(m_min));
        m_min = static_cast<qint16>(lParam & 0xFFFF);
        m_max = static_cast<qint16>(lParam >> 16);
        m_position = std::clamp<qint32>(m_position, m_min, std::max(m_min, m_max));
        break;
    case PBM_SETPOS:
        previous = m_position;
        m_position = std::clamp<qint32>(static_cast<qint32>(wParam), m_min, std::max(m_min, m_max));
        break;
    case PBM_SETBARCOLOR:
        previous = static_cast<qint32>(m_barColor);
        m_barColor = lParam;
        break;
    case PBM_SETBKCOLOR:
        previous = static_cast<qint32>(m_backColor);
        m_backColor = lParam;
        break;
    default:
        return 0;
    }
    if (message == PBM_SETBARCOLOR || message == PBM_SETBKCOLOR)
        applyLook();
    show();
    return previous;
}

void NativeBar::move(const QRect &geometry)
{
    notify(BarCall{BarCall::Move, m_handle, 0, 0, 0, 0, geometry});
    if (m_widget) {
        m_widget->setGeometry(geometry);
        applyLook();
        m_widget->repaint();
    }
}

void NativeBar::setObserver(Observer observer)
{
    qb::observer() = std::move(observer);
}

void NativeBar::setCreationFails(bool fails)
{
    creationFails() = fails;
}

QColor NativeBar::toColor(quint32 colorRef, const QColor &fallback)
{
    if (colorRef == 0xFFFFFFFFu || colorRef == CLR_DEFAULT)
        return fallback;
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

void NativeBar::show()
{
    if (!m_widget)
        return;
    if (m_max > m_min) {
        m_widget->setRange(m_min, m_max);
        m_widget->setValue(m_position);
    } else {
        // An empty range shows an empty bar (a range of 0..0 would make
        // QProgressBar animate as busy).
        m_widget->setRange(0, 1);
        m_widget->setValue(0);
    }
    // The caller may hold the thread (a batch): paint now, not at the next event loop turn.
    m_widget->repaint();
}

void NativeBar::applyLook()
{
    if (!m_widget)
        return;
    const QPalette palette = QApplication::palette(m_widget);
    const QColor fill = toColor(m_barColor, palette.color(QPalette::Highlight));
    const QColor back = toColor(m_backColor, palette.color(QPalette::Button));
    QString chunk = QStringLiteral("background-color: %1;").arg(cssColor(fill));
    if (!(m_style & PBS_SMOOTH)) {
        // Segments as the common controls draw them: blocks about two thirds
        // as long as the bar is thick, with a gap between them.
        const bool vertical = m_style & PBS_VERTICAL;
        const int thickness = vertical ? m_widget->width() : m_widget->height();
        const int block = std::max(2, thickness * 2 / 3);
        chunk += vertical ? QStringLiteral("height: %1px; margin-top: 2px;").arg(block)
                          : QStringLiteral("width: %1px; margin-right: 2px;").arg(block);
    }
    m_widget->setStyleSheet(QStringLiteral("QProgressBar { border: none; background-color: %1; }"
                                           " QProgressBar::chunk { %2 }")
                                .arg(cssColor(back), chunk));
}

} // namespace qb
