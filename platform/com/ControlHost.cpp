#include "com/ControlHost.h"

#include "com/Automation.h"

#include <QWidget>

namespace com {

ControlHost::ControlHost(const QString &progId, QWidget *form, const QRect &geometry, bool userMode)
    : m_userMode(userMode)
{
    Created created = createObject(progId);
    if (!created) {
        m_error = created.error;
        return;
    }
    IControl *control = query<IControl>(created.object);
    if (!control) {
        m_error = QStringLiteral("The component \"%1\" is not a control.").arg(progId);
        return;
    }
    m_control = std::move(created.object);
    control->setClientSite(this);
    if (QWidget *own = control->window()) {
        own->setParent(form);
        own->setGeometry(geometry);
        // Hidden until loaded, so that the first show follows the loading
        // even when the form is shown first.
        own->hide();
        m_window = own;
    }
}

ControlHost::~ControlHost()
{
    release();
}

void ControlHost::release()
{
    if (IControl *control = query<IControl>(m_control))
        control->setClientSite(nullptr);
    m_window = nullptr;
    m_control.reset(); // the last holder lets go: the control terminates
}

HResult ControlHost::load(IPropertyBag *bag)
{
    IControl *control = query<IControl>(m_control);
    if (!control)
        return E_FAIL;
    const HResult hr = bag ? control->readProperties(*bag) : control->initProperties();
    if (failed(hr))
        return hr;
    // The control's window is shown once it is loaded: at once when the form
    // is visible, else with the form.
    if (m_window)
        m_window->show();
    return hr;
}

HResult ControlHost::save(IPropertyBag &bag)
{
    IControl *control = query<IControl>(m_control);
    if (!control)
        return E_FAIL;
    return control->writeProperties(bag);
}

QWidget *ControlHost::window() const
{
    return m_window;
}

HResult ControlHost::put(DispId id, const QVariant &value, ExcepInfo *error)
{
    if (!m_control) {
        if (error) {
            error->scode = E_FAIL;
            error->description = m_error;
        }
        return E_FAIL;
    }
    return putProperty(m_control, id, value, error);
}

QVariant ControlHost::ambientProperty(DispId id)
{
    if (id == DISPID_AMBIENT_USERMODE)
        return m_userMode;
    return {};
}

void ControlHost::onChanged(const QString &propertyName)
{
    emit propertyChanged(propertyName);
}

void ControlHost::fireEvent(DispId id, const QVariantList &args)
{
    emit eventFired(id, args);
}

} // namespace com
