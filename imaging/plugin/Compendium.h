#pragma once
// The component's one class, reached late bound: the method ConvertEx.

#include "com/Component.h"
#include "MemoryBudget.h"

namespace jangraphics {

class Compendium : public com::IDispatch {
public:
    Compendium();
    ~Compendium() override;

    void *queryInterface(const char *iid) override;
    com::HResult getIdOfName(const QString &name, com::DispId *id) override;
    // ConvertEx(source text, destination text, width, height, reserved
    // boolean, quality 16-bit) returns the empty text on success or a
    // sentence saying what went wrong.
    com::HResult invoke(com::DispId id, com::InvokeKind kind, QVariantList &args, QVariant *result,
                        com::ExcepInfo *error) override;

    // Objects alive in this library, for DllCanUnloadNow.
    static int liveObjects();

private:
    // invoke() may run on several threads at once: the batch keeps a picture
    // per core in flight on one instance. This budget is the instance's only
    // state; it keeps two large decodes from holding memory at the same time.
    imaging::MemoryBudget m_decodeBudget;
};

} // namespace jangraphics
