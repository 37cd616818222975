#pragma once
// The control qbProgress: a rectangular child control that shows progress with
// the native progress bar. It keeps every property itself, passes the values
// to the bar as messages, and draws only its own frame.

#include "qbProgressBar/Identity.h"
#include "NativeBar.h"

#include <QFrame>
#include <QObject>
#include <QPointer>

#include <memory>

namespace qb {

class QbProgress : public QObject, public com::IDispatch, public com::IControl {
public:
    // Creates an instance and runs UserControl_Initialize; on failure the
    // message has been shown and *object stays empty.
    static com::HResult create(com::ObjectPtr *object, com::ExcepInfo *error);
    // The same, keeping the concrete type, for code in this library and its tests.
    static com::HResult create(std::shared_ptr<QbProgress> *control, com::ExcepInfo *error);
    ~QbProgress() override;

    // Objects of this library that are alive, for DllCanUnloadNow.
    static int liveObjects();

    // IUnknown
    void *queryInterface(const char *iid) override;

    // IDispatch
    com::HResult getIdOfName(const QString &name, com::DispId *id) override;
    com::HResult invoke(com::DispId id, com::InvokeKind kind, QVariantList &args, QVariant *result,
                        com::ExcepInfo *error) override;

    // IControl
    void setClientSite(com::IControlSite *site) override;
    QWidget *window() override;
    com::HResult initProperties() override;
    com::HResult readProperties(com::IPropertyBag &bag) override;
    com::HResult writeProperties(com::IPropertyBag &bag) override;

    // Members of _qbProgress.
    quint32 BackColor() const { return m_backColor; }
    com::HResult setBackColor(quint32 newColor);
    quint32 ForeColor() const { return m_foreColor; }
    com::HResult setForeColor(quint32 newColor);
    com::HResult About();
    quint32 Hwnd() const { return m_barWindow ? m_barWindow->handle() : 0; }
    qint16 Max() const { return m_max; }
    com::HResult setMax(qint16 newValue);
    qint16 Value() const { return m_value; }
    com::HResult setValue(qint16 newValue);
    qint16 Min() const { return m_min; }
    com::HResult setMin(qint16 newValue);
    qint32 Scrolling() const { return m_scrolling; }
    com::HResult setScrolling(qint32 newValue);
    qint32 Orientation() const { return m_orientation; }
    com::HResult setOrientation(qint32 newValue);
    qint32 BorderStyle() const { return m_borderStyle; }
    com::HResult setBorderStyle(qint32 newValue);
    qint32 Appearance() const { return m_appearance; }
    com::HResult setAppearance(qint32 newValue);

    // Lifecycle handlers the container raises. Show and Resize also follow
    // the control's own window.
    com::HResult UserControl_Show();
    void UserControl_Resize();
    void UserControl_Terminate();

    // The native bar while one exists.
    NativeBar *bar() const { return m_barWindow.get(); }

    // Seam for tests: the common controls count as missing.
    static void setCommonControlsMissing(bool missing);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QbProgress();
    com::HResult UserControl_Initialize();
    void createWindow();

    void SetRangeAndPosition();
    com::HResult CreateBar();
    void DestroyBar();
    quint32 convert(quint32 oleColor) const;
    bool userMode() const;
    void notify(const char *propertyName);
    QRect clientRect() const;
    void applyFrame();

    com::HResult writeRangeMember(qint16 *field, qint16 newValue, const char *name);
    com::HResult writeStyleMember(qint32 *field, qint32 newValue, const char *name);
    com::HResult writeFrameMember(qint32 *field, qint32 newValue, const char *name);

    com::HResult get(com::DispId id, QVariant *result);
    com::HResult put(com::DispId id, const QVariant &value);

    QPointer<QFrame> m_window;
    com::IControlSite *m_site = nullptr;
    std::unique_ptr<NativeBar> m_barWindow;

    qint32 m_appearance = qb3D;
    quint32 m_backColor = 0x8000000F;
    qint32 m_borderStyle = qbNone;
    quint32 m_foreColor = 0x8000000D;
    qint16 m_max = 100;
    qint16 m_min = 0;
    qint32 m_orientation = qbHorizontal;
    qint32 m_scrolling = qbStandard;
    qint16 m_value = 0;
};

} // namespace qb
