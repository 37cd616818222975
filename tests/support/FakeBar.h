#pragma once
// A progress bar control that records every property written into it, for
// the window and the batch without the real control library.

#include "com/Component.h"

#include <QList>
#include <QPair>
#include <QVariant>

#include <functional>

class FakeBar : public com::IDispatch {
public:
    // Every property written, in order.
    QList<QPair<com::DispId, QVariant>> puts;
    // The values written to the bar's Value property.
    QVariantList values;
    // Runs on every value written to Value, after it is kept.
    std::function<void(const QVariant &)> onValue;

    void *queryInterface(const char *iid) override;
    com::HResult getIdOfName(const QString &, com::DispId *) override { return com::DISP_E_UNKNOWNNAME; }
    com::HResult invoke(com::DispId id, com::InvokeKind kind, QVariantList &args, QVariant *result,
                        com::ExcepInfo *error) override;
};
