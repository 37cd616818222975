#include "QbProgress.h"

#include "ColorAndRange.h"
#include "FrmAbout.h"

#include "com/Variants.h"

#include "Dialogs.h"

#include <QApplication>
#include <QEvent>

#include <array>
#include <atomic>

namespace qb {
namespace {

std::atomic<int> &objectCount()
{
    static std::atomic<int> count{0};
    return count;
}

bool &commonControlsMissing()
{
    static bool missing = false;
    return missing;
}

constexpr qint32 DefaultAppearance = qb3D;
constexpr quint32 DefaultBackColor = 0x8000000F;
constexpr qint32 DefaultBorderStyle = qbNone;
constexpr quint32 DefaultForeColor = 0x8000000D;
constexpr qint16 DefaultMax = 100;
constexpr qint16 DefaultMin = 0;
constexpr qint32 DefaultOrientation = qbHorizontal;
constexpr qint32 DefaultScrolling = qbStandard;
constexpr qint16 DefaultValue = 0;

struct Member {
    const char *name;
    com::DispId id;
};

// The members of _qbProgress in the order of its dispatch interface.
constexpr std::array<Member, 11> Members{{
    {"BackColor", DispIdBackColor},
    {"ForeColor", DispIdForeColor},
    {"About", DispIdAbout},
    {"Hwnd", DispIdHwnd},
    {"Max", DispIdMax},
    {"Value", DispIdValue},
    {"Min", DispIdMin},
    {"Scrolling", DispIdScrolling},
    {"Orientation", DispIdOrientation},
    {"BorderStyle", DispIdBorderStyle},
    {"Appearance", DispIdAppearance},
}};

void showError(QWidget *parent, const QString &text)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qWarning("Error: %s", qPrintable(text)); // no windows can be shown without a widget application
        return;
    }
    dialogs::showMessage({parent, QStringLiteral("Error"), text, dialogs::Icon::Critical});
}

com::HResult raise(com::ExcepInfo *error, com::HResult hr)
{
    if (error) {
        error->scode = hr;
        error->source.clear();
        error->description.clear();
    }
    return hr;
}

} // namespace

QbProgress::QbProgress()
{
    ++objectCount();
}

void QbProgress::createWindow()
{
    m_window = new QFrame; // the control's until the container reparents it into a form
    m_window->setObjectName(QStringLiteral("qbProgress"));
    m_window->installEventFilter(this);
}

QbProgress::~QbProgress()
{
    UserControl_Terminate();
    m_site = nullptr;
    if (m_window) {
        // Still ours unless the container's form has already destroyed it.
        m_window->removeEventFilter(this);
        delete m_window.data();
    }
    --objectCount();
}

com::HResult QbProgress::create(std::shared_ptr<QbProgress> *control, com::ExcepInfo *error)
{
    std::shared_ptr<QbProgress> instance(new QbProgress);
    const com::HResult hr = instance->UserControl_Initialize();
    if (com::failed(hr))
        return raise(error, hr);
    // Only now: a window cannot even be made when initialising found no widgets.
    instance->createWindow();
    *control = std::move(instance);
    return com::S_OK;
}

com::HResult QbProgress::create(com::ObjectPtr *object, com::ExcepInfo *error)
{
    std::shared_ptr<QbProgress> control;
    const com::HResult hr = create(&control, error);
    if (com::succeeded(hr)) {
        // The object is handed out as its dispatch interface's IUnknown.
        auto *unknown = static_cast<com::IUnknown *>(static_cast<com::IDispatch *>(control.get()));
        *object = com::ObjectPtr(control, unknown);
    }
    return hr;
}

int QbProgress::liveObjects()
{
    return objectCount();
}

void QbProgress::setCommonControlsMissing(bool missing)
{
    commonControlsMissing() = missing;
}

void *QbProgress::queryInterface(const char *iid)
{
    const QByteArray name(iid);
    if (name == com::IDispatch::IID)
        return static_cast<com::IDispatch *>(this);
    if (name == com::IControl::IID)
        return static_cast<com::IControl *>(this);
    return nullptr;
}

// ---- Lifecycle ------------------------------------------------------------

com::HResult QbProgress::UserControl_Initialize()
{
    // Stands in for loading and initialising the common controls: the
    // progress window class is there exactly when widgets can be made.
    const bool available = !commonControlsMissing()
        && qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (!available) {
        showError(nullptr, QStringLiteral("Common Controls Library can not be initialized."));
        return com::E_OBJECT_DEFINED;
    }
    return com::S_OK;
}

com::HResult QbProgress::UserControl_Show()
{
    if (m_barWindow)
        return com::S_OK;
    return CreateBar();
}

void QbProgress::UserControl_Resize()
{
    if (m_barWindow)
        m_barWindow->move(clientRect());
}

void QbProgress::UserControl_Terminate()
{
    DestroyBar();
}

bool QbProgress::eventFilter(QObject *watched, QEvent *event)
{
    // The window still sends events while it is being destroyed, when it is no
    // longer a QFrame; comparing such an object with m_window (a QPointer<QFrame>)
    // would downcast it to one. qobject_cast asks the object what it is now.
    const auto *frame = qobject_cast<const QFrame *>(watched);
    if (frame && frame == m_window) {
        if (event->type() == QEvent::Show)
            UserControl_Show(); // the message has been shown; there is no caller to fail to
        else if (event->type() == QEvent::Resize)
            UserControl_Resize();
    }
    return QObject::eventFilter(watched, event);
}

// ---- Private routines -----------------------------------------------------

void QbProgress::SetRangeAndPosition()
{
    if (static_cast<qint32>(Hwnd()) <= 0)
        return;
    m_barWindow->send(PBM_SETRANGE, 0, MakeRange(m_min, m_max));
    if (userMode()) {
        // The position goes out sign-extended from 16 to 32 bits.
        m_barWindow->send(PBM_SETPOS, static_cast<quint32>(static_cast<qint32>(m_value)), 0);
        if (m_site)
            m_site->fireEvent(DispIdChange, {});
    } else {
        // A designer shows a full bar.
        m_barWindow->send(PBM_SETPOS, static_cast<quint32>(static_cast<qint32>(m_max)), 0);
    }
}

com::HResult QbProgress::CreateBar()
{
    DestroyBar();
    quint32 style = WS_CHILD | WS_VISIBLE;
    if (m_scrolling == qbSmooth)
        style |= PBS_SMOOTH;
    if (m_orientation == qbVertical)
        style |= PBS_VERTICAL;
    m_barWindow = NativeBar::create(m_window, style, clientRect());
    if (!m_barWindow) {
        showError(m_window ? m_window->window() : nullptr, QStringLiteral("ProgressBar could not be created"));
        return com::E_OBJECT_DEFINED;
    }
    m_barWindow->send(PBM_SETBKCOLOR, 0, convert(m_backColor));
    m_barWindow->send(PBM_SETBARCOLOR, 0, convert(m_foreColor));
    SetRangeAndPosition();
    applyFrame();
    return com::S_OK;
}

void QbProgress::DestroyBar()
{
    m_barWindow.reset();
}

quint32 QbProgress::convert(quint32 oleColor) const
{
    return ConvertColor(oleColor, QApplication::palette(m_window));
}

bool QbProgress::userMode() const
{
    const QVariant ambient = m_site ? m_site->ambientProperty(com::DISPID_AMBIENT_USERMODE) : QVariant();
    // A container that does not know the ambient property hosts a running program.
    return ambient.isValid() ? ambient.toBool() : true;
}

void QbProgress::notify(const char *propertyName)
{
    if (m_site)
        m_site->onChanged(QString::fromLatin1(propertyName));
}

QRect QbProgress::clientRect() const
{
    // The control's scale unit is the pixel, so its client size is already whole.
    return m_window ? m_window->contentsRect() : QRect();
}

void QbProgress::applyFrame()
{
    if (!m_window)
        return;
    const QRect before = m_window->contentsRect();
    if (m_borderStyle == qbFixedSingle && m_appearance == qb3D) {
        m_window->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_window->setLineWidth(2);
    } else if (m_borderStyle == qbFixedSingle) {
        m_window->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_window->setLineWidth(1);
    } else {
        m_window->setFrameStyle(QFrame::NoFrame);
    }
    // A changed frame changes the client area, as a resize would.
    if (m_window->contentsRect() != before)
        UserControl_Resize();
}

// ---- Members --------------------------------------------------------------

com::HResult QbProgress::setBackColor(quint32 newColor)
{
    m_backColor = newColor;
    if (m_barWindow)
        m_barWindow->send(PBM_SETBKCOLOR, 0, convert(m_backColor));
    notify("BackColor");
    return com::S_OK;
}

com::HResult QbProgress::setForeColor(quint32 newColor)
{
    m_foreColor = newColor;
    if (m_barWindow)
        m_barWindow->send(PBM_SETBARCOLOR, 0, convert(m_foreColor));
    notify("ForeColor");
    return com::S_OK;
}

com::HResult QbProgress::About()
{
    FrmAbout form(m_window ? m_window->window() : nullptr);
    form.showModal();
    return com::S_OK;
}

// No write compares the new value with the old one: an unchanged Value is
// sent and notified again.
com::HResult QbProgress::writeRangeMember(qint16 *field, qint16 newValue, const char *name)
{
    *field = newValue;
    SetRangeAndPosition();
    notify(name);
    return com::S_OK;
}

com::HResult QbProgress::setMax(qint16 newValue) { return writeRangeMember(&m_max, newValue, "Max"); }
com::HResult QbProgress::setValue(qint16 newValue) { return writeRangeMember(&m_value, newValue, "Value"); }
com::HResult QbProgress::setMin(qint16 newValue) { return writeRangeMember(&m_min, newValue, "Min"); }

// Scrolling and Orientation: the style is fixed when the bar is created, so
// a write makes a new bar. A failed creation keeps the stored value but
// skips the notification.
com::HResult QbProgress::writeStyleMember(qint32 *field, qint32 newValue, const char *name)
{
    *field = newValue;
    const com::HResult hr = CreateBar();
    if (com::failed(hr))
        return hr;
    notify(name);
    return com::S_OK;
}

com::HResult QbProgress::setScrolling(qint32 newValue)
{
    return writeStyleMember(&m_scrolling, newValue, "Scrolling");
}

com::HResult QbProgress::setOrientation(qint32 newValue)
{
    return writeStyleMember(&m_orientation, newValue, "Orientation");
}

// BorderStyle and Appearance belong to the control's own window.
com::HResult QbProgress::writeFrameMember(qint32 *field, qint32 newValue, const char *name)
{
    *field = newValue;
    applyFrame();
    notify(name);
    return com::S_OK;
}

com::HResult QbProgress::setBorderStyle(qint32 newValue)
{
    return writeFrameMember(&m_borderStyle, newValue, "BorderStyle");
}

com::HResult QbProgress::setAppearance(qint32 newValue)
{
    return writeFrameMember(&m_appearance, newValue, "Appearance");
}

// ---- IControl -------------------------------------------------------------

void QbProgress::setClientSite(com::IControlSite *site)
{
    m_site = site;
}

QWidget *QbProgress::window()
{
    return m_window;
}

// Deliberately leaves Orientation and Scrolling alone, unlike the seven
// others: they keep what the instance holds (0, a horizontal segmented bar,
// when new, or a value written before), as the control has always done.
// Not an omission to mend.
com::HResult QbProgress::initProperties()
{
    m_appearance = DefaultAppearance;
    m_backColor = DefaultBackColor;
    m_borderStyle = DefaultBorderStyle;
    m_foreColor = DefaultForeColor;
    m_max = DefaultMax;
    m_min = DefaultMin;
    m_value = DefaultValue;
    return com::S_OK;
}

namespace {

// Reads one entry with its default and converts it to its field's width.
template <class Field, class Convert>
com::HResult readEntry(com::IPropertyBag &bag, const char *name, QVariant defaultValue, Convert convert,
                       Field *field)
{
    QVariant value = std::move(defaultValue);
    com::HResult hr = bag.read(QString::fromLatin1(name), &value);
    if (com::failed(hr))
        return hr;
    Field converted{};
    hr = convert(value, &converted);
    if (com::failed(hr))
        return hr;
    *field = converted;
    return com::S_OK;
}

com::HResult toColor(const QVariant &value, quint32 *out)
{
    return com::toUInt32Bits(value, out);
}

QVariant stored32(qint32 v) { return QVariant::fromValue(v); }
QVariant stored32(quint32 v) { return QVariant::fromValue(static_cast<qint32>(v)); }
QVariant stored16(qint16 v) { return QVariant::fromValue(v); }

} // namespace

com::HResult QbProgress::readProperties(com::IPropertyBag &bag)
{
    // Straight into the fields: nothing is sent, nothing notified, no Change.
    com::HResult hr = com::S_OK;
    if (com::failed(hr = readEntry(bag, "Appearance", stored32(DefaultAppearance), com::toInt32, &m_appearance)))
        return hr;
    if (com::failed(hr = readEntry(bag, "BackColor", stored32(DefaultBackColor), toColor, &m_backColor)))
        return hr;
    if (com::failed(hr = readEntry(bag, "BorderStyle", stored32(DefaultBorderStyle), com::toInt32, &m_borderStyle)))
        return hr;
    if (com::failed(hr = readEntry(bag, "ForeColor", stored32(DefaultForeColor), toColor, &m_foreColor)))
        return hr;
    if (com::failed(hr = readEntry(bag, "Max", stored16(DefaultMax), com::toInt16, &m_max)))
        return hr;
    if (com::failed(hr = readEntry(bag, "Min", stored16(DefaultMin), com::toInt16, &m_min)))
        return hr;
    if (com::failed(hr = readEntry(bag, "Orientation", stored32(DefaultOrientation), com::toInt32, &m_orientation)))
        return hr;
    if (com::failed(hr = readEntry(bag, "Scrolling", stored32(DefaultScrolling), com::toInt32, &m_scrolling)))
        return hr;
    return readEntry(bag, "Value", stored16(DefaultValue), com::toInt16, &m_value);
}

com::HResult QbProgress::writeProperties(com::IPropertyBag &bag)
{
    const std::array<std::tuple<const char *, QVariant, QVariant>, 9> entries{{
        {"Appearance", stored32(m_appearance), stored32(DefaultAppearance)},
        {"BackColor", stored32(m_backColor), stored32(DefaultBackColor)},
        {"BorderStyle", stored32(m_borderStyle), stored32(DefaultBorderStyle)},
        {"ForeColor", stored32(m_foreColor), stored32(DefaultForeColor)},
        {"Max", stored16(m_max), stored16(DefaultMax)},
        {"Min", stored16(m_min), stored16(DefaultMin)},
        {"Orientation", stored32(m_orientation), stored32(DefaultOrientation)},
        {"Scrolling", stored32(m_scrolling), stored32(DefaultScrolling)},
        {"Value", stored16(m_value), stored16(DefaultValue)},
    }};
    for (const auto &[name, value, defaultValue] : entries) {
        const com::HResult hr = bag.write(QString::fromLatin1(name), value, defaultValue);
        if (com::failed(hr))
            return hr;
    }
    return com::S_OK;
}

// ---- IDispatch ------------------------------------------------------------

com::HResult QbProgress::getIdOfName(const QString &name, com::DispId *id)
{
    for (const Member &member : Members) {
        if (name.compare(QLatin1String(member.name), Qt::CaseInsensitive) == 0) {
            *id = member.id;
            return com::S_OK;
        }
    }
    return com::DISP_E_UNKNOWNNAME;
}

com::HResult QbProgress::invoke(com::DispId id, com::InvokeKind kind, QVariantList &args, QVariant *result,
                                com::ExcepInfo *error)
{
    com::HResult hr = com::DISP_E_MEMBERNOTFOUND;
    if (id == DispIdAbout) {
        if (kind != com::InvokeKind::Method)
            return raise(error, com::DISP_E_MEMBERNOTFOUND);
        if (!args.isEmpty())
            return raise(error, com::DISP_E_BADPARAMCOUNT);
        hr = About();
    } else if (kind == com::InvokeKind::PropertyPut) {
        if (args.size() != 1)
            return raise(error, com::DISP_E_BADPARAMCOUNT);
        hr = put(id, args.first());
    } else {
        // A property read may come as a call without arguments.
        if (!args.isEmpty())
            return raise(error, com::DISP_E_BADPARAMCOUNT);
        QVariant value;
        hr = get(id, &value);
        if (com::succeeded(hr) && result)
            *result = value;
    }
    return com::failed(hr) ? raise(error, hr) : hr;
}

com::HResult QbProgress::get(com::DispId id, QVariant *result)
{
    switch (id) {
    case DispIdBackColor: *result = QVariant::fromValue(m_backColor); return com::S_OK;
    case DispIdForeColor: *result = QVariant::fromValue(m_foreColor); return com::S_OK;
    case DispIdHwnd: *result = QVariant::fromValue(static_cast<qint32>(Hwnd())); return com::S_OK;
    case DispIdMax: *result = QVariant::fromValue(m_max); return com::S_OK;
    case DispIdValue: *result = QVariant::fromValue(m_value); return com::S_OK;
    case DispIdMin: *result = QVariant::fromValue(m_min); return com::S_OK;
    case DispIdScrolling: *result = QVariant::fromValue(m_scrolling); return com::S_OK;
    case DispIdOrientation: *result = QVariant::fromValue(m_orientation); return com::S_OK;
    case DispIdBorderStyle: *result = QVariant::fromValue(m_borderStyle); return com::S_OK;
    case DispIdAppearance: *result = QVariant::fromValue(m_appearance); return com::S_OK;
    default: return com::DISP_E_MEMBERNOTFOUND;
    }
}

com::HResult QbProgress::put(com::DispId id, const QVariant &value)
{
    com::HResult hr = com::S_OK;
    switch (id) {
    case DispIdBackColor:
    case DispIdForeColor: {
        quint32 color = 0;
        if (com::failed(hr = com::toUInt32Bits(value, &color)))
            return hr;
        return id == DispIdBackColor ? setBackColor(color) : setForeColor(color);
    }
    case DispIdMax:
    case DispIdValue:
    case DispIdMin: {
        qint16 number = 0;
        if (com::failed(hr = com::toInt16(value, &number)))
            return hr;
        return id == DispIdMax ? setMax(number) : id == DispIdValue ? setValue(number) : setMin(number);
    }
    case DispIdScrolling:
    case DispIdOrientation:
    case DispIdBorderStyle:
    case DispIdAppearance: {
        qint32 number = 0;
        if (com::failed(hr = com::toInt32(value, &number)))
            return hr;
        switch (id) {
        case DispIdScrolling: return setScrolling(number);
        case DispIdOrientation: return setOrientation(number);
        case DispIdBorderStyle: return setBorderStyle(number);
        default: return setAppearance(number);
        }
    }
    default:
        return com::DISP_E_MEMBERNOTFOUND; // Hwnd is read only
    }
}

} // namespace qb
