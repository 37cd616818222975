#pragma once
// The component's one class, reached late bound: the methods ConvertEx and
// CheckEx and the property Metadata.

#include "com/Component.h"
#include "janGraphics/Identity.h"
#include "MemoryBudget.h"

#include <atomic>

namespace jangraphics {

class Compendium : public com::IDispatch {
public:
    Compendium();
    ~Compendium() override;

    void *queryInterface(const char *iid) override;
    com::HResult getIdOfName(const QString &name, com::DispId *id) override;
    // ConvertEx(source text, destination text, width, height, reserved
    // boolean, quality 16-bit) returns the empty text on success or a
    // sentence saying what went wrong. CheckEx, with the same arguments (read
    // alike, refused alike), answers what ConvertEx would answer without
    // decoding or writing: "" when it would go on to decode. Metadata (read and write, a
    // jangraphics::Metadata value) chooses what the written JPEGs keep of
    // their source's metadata. ConvertWithinEx takes ConvertEx's arguments
    // and two more (see janGraphics/Identity.h); KeepTimes (a boolean) gives the written
    // JPEGs their sources' times.
    com::HResult invoke(com::DispId id, com::InvokeKind kind, QVariantList &args, QVariant *result,
                        com::ExcepInfo *error) override;

    // Objects alive in this library, for DllCanUnloadNow.
    static int liveObjects();

private:
    com::HResult convert(QVariantList &args, QVariant *result, com::ExcepInfo *error);
    com::HResult check(QVariantList &args, QVariant *result, com::ExcepInfo *error);
    com::HResult convertWithin(QVariantList &args, QVariant *result, com::ExcepInfo *error);
    com::HResult keepTimesProperty(com::InvokeKind kind, QVariantList &args, QVariant *result, com::ExcepInfo *error);
    com::HResult metadataProperty(com::InvokeKind kind, QVariantList &args, QVariant *result,
                                  com::ExcepInfo *error);

    // invoke() may run on several threads at once: the batch keeps a picture
    // per core in flight on one instance. The budget keeps two large
    // conversions from holding memory at the same time (from decode to
    // encode); each conversion takes the metadata choice as it stands when
    // the conversion starts. CheckEx reserves nothing and never waits.
    imaging::MemoryBudget m_budget;
    std::atomic<qint32> m_metadata{KeepMetadata};
    std::atomic<bool> m_keepTimes{false};
};

} // namespace jangraphics
