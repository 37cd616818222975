#pragma once
// The native progress window the control drives: a QProgressBar reached only
// through the four progress-bar messages, as a window of the common controls
// would be. It reads the range as two 16-bit words, clamps the position to the
// range, and repaints at once so that a caller holding the thread still sees
// the change.

#include <QColor>
#include <QPointer>
#include <QProgressBar>
#include <QRect>

#include <functional>
#include <memory>

class QWidget;

namespace qb {

inline constexpr quint32 PBM_SETRANGE = 0x0401;
inline constexpr quint32 PBM_SETPOS = 0x0402;
inline constexpr quint32 PBM_SETBARCOLOR = 0x0409;
inline constexpr quint32 PBM_SETBKCOLOR = 0x2001;

inline constexpr quint32 WS_CHILD = 0x40000000;
inline constexpr quint32 WS_VISIBLE = 0x10000000;
inline constexpr quint32 PBS_SMOOTH = 0x01;
inline constexpr quint32 PBS_VERTICAL = 0x04;

// A colour reference that asks for the bar's own default colour.
inline constexpr quint32 CLR_DEFAULT = 0xFF000000;

// What happened to a native bar, for observers.
struct BarCall {
    enum Kind { Create, Message, Move, Destroy };
    Kind kind = Message;
    quint32 handle = 0;
    quint32 message = 0; // Message: the message number
    quint32 wParam = 0;
    quint32 lParam = 0;
    quint32 style = 0;   // Create: the window style
    QRect geometry;      // Create and Move

    bool operator==(const BarCall &) const = default;
};

class NativeBar {
public:
    // Creates a visible child bar of parent; null when the window cannot be
    // created, also when there is no parent.
    static std::unique_ptr<NativeBar> create(QWidget *parent, quint32 style, const QRect &geometry);
    ~NativeBar();

    NativeBar(const NativeBar &) = delete;
    NativeBar &operator=(const NativeBar &) = delete;

    // A non-zero number that no other bar of this process had.
    quint32 handle() const { return m_handle; }
    quint32 style() const { return m_style; }
    QProgressBar *widget() const { return m_widget; }

    qint32 send(quint32 message, quint32 wParam, quint32 lParam);
    void move(const QRect &geometry);

    // The state as the bar holds it after clamping.
    qint16 minimum() const { return m_min; }
    qint16 maximum() const { return m_max; }
    qint32 position() const { return m_position; }
    quint32 barColor() const { return m_barColor; }
    quint32 backgroundColor() const { return m_backColor; }

    // Seams for tests: see every call, and make window creation fail.
    using Observer = std::function<void(const BarCall &)>;
    static void setObserver(Observer observer);
    static void setCreationFails(bool fails);

    // A colour reference 0x00BBGGRR as a colour; CLR_DEFAULT and -1 give fallback.
    static QColor toColor(quint32 colorRef, const QColor &fallback);

private:
    NativeBar(QWidget *parent, quint32 style, const QRect &geometry);
    void show();
    void applyLook();

    QPointer<QProgressBar> m_widget;
    quint32 m_handle = 0;
    quint32 m_style = 0;
    qint16 m_min = 0;
    qint16 m_max = 100;
    qint32 m_position = 0;
    quint32 m_barColor = CLR_DEFAULT;
    quint32 m_backColor = CLR_DEFAULT;
};

} // namespace qb
