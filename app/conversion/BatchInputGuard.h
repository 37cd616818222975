#pragma once
// While a batch runs, the window's event loop goes on (the batch is told from
// it); this filter lets the window repaint but drops every click and key meant
// for the application's windows, so the options, the width and the lists
// cannot change under the batch and nothing is queued for after it.
// Escape is the one key that counts: it asks the batch to stop. Message boxes
// that the batch itself opens take their input as usual.
// When it ends, the focus is given back to the control that held it when the
// batch began: a message box closing in between must not leave it elsewhere.

#include <QObject>
#include <QPointer>

class QWidget;

namespace conversion {

class BatchInputGuard : public QObject {
    Q_OBJECT
public:
    // Filters the whole application for as long as it lives.
    BatchInputGuard();
    ~BatchInputGuard() override;

signals:
    void escapePressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_stopRequested = false;
    QPointer<QWidget> m_focusAtStart;
};

} // namespace conversion
