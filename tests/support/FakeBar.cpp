/*
 * Implements the fake bar's dispatch. It answers only the dispatch interface, records every
 * property write, and copies writes to Value into values and to the onValue hook.
 */
#include "FakeBar.h"

#include "qbProgressBar/Identity.h"

void *FakeBar::queryInterface(const char *iid)
{
    // Any other interface id gives null.
    return qstrcmp(iid, com::IDispatch::IID) == 0 ? static_cast<com::IDispatch *>(this) : nullptr;
}

com::HResult FakeBar::invoke(com::DispId id, com::InvokeKind kind, QVariantList &args, QVariant *, com::ExcepInfo *)
{
    // Other invoke kinds succeed without being recorded.
    if (kind != com::InvokeKind::PropertyPut)
        return com::S_OK;
    // A property write carries exactly one argument; any other count is refused and not recorded.
    if (args.size() != 1)
        return com::DISP_E_BADPARAMCOUNT;
    puts.append({id, args.first()});
    if (id == qb::DispIdValue) {
        values << args.first();
        if (onValue)
            onValue(args.first());
    }
    return com::S_OK;
}
